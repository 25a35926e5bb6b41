/*
 * Reports a thread running off its stack as a fatal error instead of a bare SIGSEGV or SIGBUS.
 * init takes over whichever of the two signals still has its default action; make_handler gives a
 * thread an alternate signal stack, and guard ranges are recorded in thread_info. On a fault,
 * signal_handler compares the address with the current thread's record: a hit prints the thread's
 * name and aborts, a miss restores the default action. drop_handler undoes the setup, through
 * Handler's destructor or, for the start-up thread, cleanup. CACHED_PAGE_SIZE must be set before
 * init runs.
 */
#include <vesk/sys/pal/unix/stack_overflow.hpp>

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <vesk/io/error.hpp>
#include <vesk/process/exit.hpp>
#include <vesk/sys/pal/unix/abort.hpp>
#include <vesk/sys/pal/unix/init.hpp>
#include <vesk/sys/pal/unix/stack_overflow/thread_info.hpp>
#include <vesk/sys/stdio/unix.hpp>

namespace vesk::sys::pal::unix::stack_overflow {

// Stays false until init takes over a signal; while it is false, make_handler does nothing and
// returns null.
std::atomic<bool> ALTSTACK_NEEDED{false};
void* STARTUP_ALTSTACK = nullptr;

Handler::~Handler() { imp::drop_handler(data); }

namespace imp {

namespace ti = thread_info;
using ::core::panicking::AssertionKind;

namespace {

// The start-up thread's identity, so that the cleanup can tell whether it
// runs there.
usize STARTUP_IDENTITY = 0;

constexpr usize MIN_SIGSTACK = 0x4000;

[[noreturn]] void assert_zero_failed(int r, const ::core::panic::location::Location* loc) {
    ::core::panicking::assert_failed(AssertionKind::Equal, r, 0, ::core::option::None, loc);
}

// The fatal lines that bypass formatting: a plain write loop on fd 2.
void write_raw(const char* text, usize len) {
    // A short write advances the text and goes round again; an error other than EINTR, or a zero
    // count, gives up silently.
    while (len > 0) {
        ssize_t n = ::write(2, text, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (n == 0) return;
        text += n;
        len -= static_cast<usize>(n);
    }
}

void restore_default(int signum) {
    struct sigaction a;
    __builtin_memset(&a, 0, sizeof a);
    a.sa_handler = SIG_DFL;
    sigemptyset(&a.sa_mask);
    sigaction(signum, &a, nullptr);
}

}  // namespace

// getauxval gives 0 when the kernel supplies no such entry, so the floor applies. make_handler and
// drop_handler each call this, and the results must agree or the unmapped length would be wrong.
usize sigstack_size() {
    usize dynamic = static_cast<usize>(getauxval(AT_MINSIGSTKSZ));
    return dynamic > MIN_SIGSTACK ? dynamic : MIN_SIGSTACK;
}

// Returns the usable base of a new alternate stack, or null when none was made. Null does not mean
// nothing was recorded: the guard range is stored before the check for an existing stack.
void* make_handler(bool main_thread) {
    if (!ALTSTACK_NEEDED.load(std::memory_order_acquire)) return nullptr;
    if (!main_thread) {
        pthread_attr_t attr;
        __builtin_memset(&attr, 0, sizeof attr);
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            usize guard = 0;
            int r = pthread_attr_getguardsize(&attr, &guard);
            if (r != 0) assert_zero_failed(r, KELM_HERE());
            if (guard == 0) {
                ::core::panicking::panic("there is no guard page", KELM_HERE());
            }
            void* addr = nullptr;
            usize size = 0;
            r = pthread_attr_getstack(&attr, &addr, &size);
            if (r != 0) assert_zero_failed(r, KELM_HERE());
            r = pthread_attr_destroy(&attr);
            if (r != 0) assert_zero_failed(r, KELM_HERE());
            usize a = reinterpret_cast<usize>(addr);
            // The range reaches one guard size to either side of the reported start, so it holds
            // whether the guard is counted inside the stack or lies below it. A start of 0x10000
            // with a guard of 0x1000 gives 0xF000 to 0x11000.
            ti::set_current_info(a - guard, a + guard);
        }
    }
    stack_t cur;
    sigaltstack(nullptr, &cur);
    if ((cur.ss_flags & SS_DISABLE) == 0) return nullptr;  // foreign code made one: keep it

    usize page = CACHED_PAGE_SIZE;
    usize size = sigstack_size();
    void* map = mmap64(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) {
        ::vesk::io::error::Error e = ::vesk::io::error::Error::last_os_error();
        ::core::panicking::panic_fmt(::core::fmt::format_args<"failed to allocate an alternative stack: {}">(e),
                                     KELM_HERE());
    }
    // Stacks grow downwards, so the lowest page is made inaccessible and a handler that overruns
    // its own stack faults instead of overwriting other memory.
    if (mprotect(map, page, PROT_NONE) != 0) {
        ::vesk::io::error::Error e = ::vesk::io::error::Error::last_os_error();
        ::core::panicking::panic_fmt(
            ::core::fmt::format_args<"failed to set up alternative stack guard page: {}">(e), KELM_HERE());
    }
    // The pointer handed out lies one page above the start of the mapping; drop_handler subtracts
    // that page again.
    void* stack = static_cast<u8*>(map) + page;
    stack_t s;
    s.ss_sp = stack;
    s.ss_flags = 0;
    s.ss_size = size;
    sigaltstack(&s, nullptr);
    return stack;
}

void drop_handler(void* data) {
    if (data != nullptr) {
        usize page = CACHED_PAGE_SIZE;
        usize size = sigstack_size();
        stack_t s;
        s.ss_sp = nullptr;
        s.ss_flags = SS_DISABLE;
        s.ss_size = size;
        // Disabled before the unmapping, or a signal arriving in between would be delivered onto
        // memory that is gone.
        sigaltstack(&s, nullptr);
        munmap(static_cast<u8*>(data) - page, size + page);
    }
    // Runs for null data too, because a thread that kept a foreign stack still has a record.
    ti::remove_current_info();
}

void signal_handler(int signum, void* raw_info, void*) {
    auto* info = static_cast<siginfo_t*>(raw_info);
    // A signal no fault raised (kill, sigqueue, tgkill: si_code <= 0) is
    // not an overflow. Give it the default action it would have had: the
    // re-raised signal stays blocked until this handler returns.
    if (info->si_code <= 0) {
        restore_default(signum);
        raise(signum);
        return;
    }
    usize addr = reinterpret_cast<usize>(info->si_addr);
    if (addr != 0) {
        // The spin word holds 0 when free and the owner's identity when taken, which is how the
        // loop below recognises its own thread.
        usize me = ti::current_identity();
        bool held = false;
        // Bounded at 1,000,000 rounds of 10 tries, so a lock that is never released ends in a
        // message and the default action instead of a hang.
        for (u32 round = 0; round < 1000000 && !held; round++) {
            for (u32 i = 0; i < 10; i++) {
                usize expected = 0;
                if (ti::OVERFLOW_INFO_SPIN.compare_exchange_strong(expected, me, std::memory_order_acquire,
                                                                   std::memory_order_relaxed)) {
                    held = true;
                    break;
                }
                // Checked on every failure: this thread faulted while it
                // was changing the map itself.
                if (expected == me) {
                    ::vesk::sys::pal::unix::fatal(
                        "a thread received SIGSEGV while modifying its stack overflow information");
                }
            }
        }
        if (!held) {
            static constexpr char line[] = "deadlock in SIGSEGV handler";
            write_raw(line, sizeof(line) - 1);
        } else {
            const ti::ThreadInfo* t = ti::lookup_locked(me);
            // The range is half-open: an address equal to its end belongs to the stack proper and
            // is not reported as an overflow.
            if (t != nullptr && t->guard_range.start <= addr && addr < t->guard_range.end) {
                ::core::option::Option<::core::Str> n = t->name();
                ::core::Str name = n ? *n : ::core::Str("<unknown>");
                ::vesk::sys::stdio::unix::Stderr err;
                (void)err.write_fmt(
                    ::core::fmt::format_args<"\nthread '{}' ({}) has overflowed its stack\n">(name, t->os_tid));
                ::vesk::sys::pal::unix::fatal("stack overflow");  // the word is never released
            }
            ti::OVERFLOW_INFO_SPIN.store(0, std::memory_order_release);
        }
    }
    // Not ours: the faulting instruction runs again under the default action.
    restore_default(signum);
}

namespace {
void signal_handler_c(int signum, siginfo_t* info, void* context) { signal_handler(signum, info, context); }
}  // namespace

// Records the start-up thread and installs the handler. An existing handler for either signal is
// left alone, and if both are taken, no alternate stack is made.
void init() {
    STARTUP_IDENTITY = ti::current_identity();
    // The start-up thread's guard range: the page below the stack's
    // reported start, rounded to a page boundary.
    bool have_range = false;
    usize start = 0, end = 0;
    pthread_attr_t attr;
    __builtin_memset(&attr, 0, sizeof attr);
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        usize size = 0;
        int r = pthread_attr_getstack(&attr, &addr, &size);
        if (r != 0) assert_zero_failed(r, KELM_HERE());
        r = pthread_attr_destroy(&attr);
        if (r != 0) assert_zero_failed(r, KELM_HERE());
        usize page = CACHED_PAGE_SIZE;
        if (page == 0) ::core::panicking::panic_const::panic_const_rem_by_zero(KELM_HERE());
        usize a = reinterpret_cast<usize>(addr);
        // Rounds up to a page boundary. With 4096-byte pages, a start of 10000 has remainder 1808,
        // so the end becomes 12288 and the guard range starts at 8192.
        end = a % page == 0 ? a : a + (page - a % page);
        start = end - page;
        have_range = true;
    }
    struct sigaction action;
    __builtin_memset(&action, 0, sizeof action);
    bool recorded = false;
    for (int sig : {SIGSEGV, SIGBUS}) {
        sigaction(sig, nullptr, &action);
        if ((action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_DFL) continue;
        if (!ALTSTACK_NEEDED.load(std::memory_order_relaxed)) {
            // Release: threads that read the flag later see the state made
            // before it.
            ALTSTACK_NEEDED.store(true, std::memory_order_release);
            // Done before the handler is installed below, so that the stack is ready when the
            // first fault arrives. The flag set above keeps the second signal from making another
            // one.
            STARTUP_ALTSTACK = make_handler(true);
            if (have_range && !recorded) {
                ti::set_current_info(start, end);
                recorded = true;
            }
        }
        action.sa_sigaction = &signal_handler_c;
        // SA_ONSTACK is essential: after an overflow, the thread's own stack has no room left to
        // run the handler.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(sig, &action, nullptr);
    }
}

void cleanup() {
    // On another thread (vesk::process::exit) the stack is still installed
    // on the start-up thread, and drop_handler would disable the caller's
    // own stack and remove the caller's record: leave it.
    if (ti::current_identity() != STARTUP_IDENTITY) return;
    void* data = STARTUP_ALTSTACK;
    // Cleared so that a second call passes null and does not unmap the same stack twice.
    STARTUP_ALTSTACK = nullptr;
    drop_handler(data);
}

}  // namespace imp

}  // namespace vesk::sys::pal::unix::stack_overflow
