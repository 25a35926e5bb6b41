// Stack-overflow detection and the fault signals as a compiled program
// meets them.
//   overflow ACTION
// thread-overflow  a thread named "deep-recursion" recurses without end
// main-overflow    the main thread recurses without end
// null-deref       a null-pointer store on the main thread
// thread-null      a null-pointer store on a spawned thread
// kill-segv        SIGSEGV sent with kill(2) to the healthy program
// disposition      SIGSEGV/SIGBUS dispositions and the alternate stacks
// own-handler      a SIGSEGV handler installed before start-up (by the C
//                  main) survives it; a null store reaches that handler
// fault-recording  a fault while the thread itself holds the record map
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <kelm_main.hpp>
#include <kelm_spawn.hpp>
#include <vesk/sys/pal/unix/stack_overflow/thread_info.hpp>

namespace {

// Each frame touches its own bytes, so the stack grows page by page.
__attribute__((noinline)) u64 recurse(volatile u64 depth) {
    volatile u8 pad[256];
    pad[0] = static_cast<u8>(depth);
    return recurse(depth + 1) + pad[0];
}

void null_store() {
    volatile int* volatile p = nullptr;
    *p = 1;
}

void print_disposition(const char* name, int sig) {
    struct sigaction a;
    sigaction(sig, nullptr, &a);
    unsigned long flags = static_cast<unsigned long>(a.sa_flags);
#if defined(__x86_64__)
    flags &= ~0x04000000ul;  // the kernel's SA_RESTORER, which the C library adds on this target
#endif
    bool exact = flags == static_cast<unsigned long>(SA_SIGINFO | SA_ONSTACK);
    if (!exact) printf("%s: flags %#lx\n", name, flags);
    printf("%s: flags SA_SIGINFO|SA_ONSTACK exactly: %s\n", name, exact ? "yes" : "no");
}

void print_altstack(const char* who) {
    stack_t s;
    sigaltstack(nullptr, &s);
    unsigned long want = getauxval(AT_MINSIGSTKSZ);
    if (want < 0x4000) want = 0x4000;
    bool enabled = (s.ss_flags & SS_DISABLE) == 0;
    printf("%s: alternate stack %s, size as expected: %s\n", who, enabled ? "on" : "off",
           enabled && s.ss_size == want ? "yes" : "no");
}

void own_handler(int, siginfo_t*, void*) {
    static const char line[] = "own handler\n";
    write(1, line, sizeof line - 1);
    _exit(3);
}

template <class F>
void in_thread(F f, const char* name) {
    auto h = kelm_test::spawn(std::move(f), name);
    if (h.is_err()) return;
    h.value().join();
}

}  // namespace

int kelm_main(int argc, char** argv) {
    const char* action = argc > 1 ? argv[1] : "";
    if (!strcmp(action, "thread-overflow")) {
        in_thread([] { recurse(0); }, "deep-recursion");
    } else if (!strcmp(action, "main-overflow")) {
        recurse(0);
    } else if (!strcmp(action, "null-deref")) {
        null_store();
    } else if (!strcmp(action, "thread-null")) {
        in_thread([] { null_store(); }, "nulls");
    } else if (!strcmp(action, "kill-segv")) {
        kill(getpid(), SIGSEGV);
        printf("survived\n");
    } else if (!strcmp(action, "disposition")) {
        print_disposition("SIGSEGV", SIGSEGV);
        print_disposition("SIGBUS", SIGBUS);
        print_altstack("main");
        in_thread([] { print_altstack("spawned"); }, nullptr);
    } else if (!strcmp(action, "own-handler")) {
        struct sigaction a;
        sigaction(SIGSEGV, nullptr, &a);
        printf("SIGSEGV handler kept: %s\n", a.sa_sigaction == &own_handler ? "yes" : "no");
        print_disposition("SIGBUS", SIGBUS);
        in_thread([] { print_altstack("spawned"); }, nullptr);
        fflush(stdout);
        null_store();
    } else if (!strcmp(action, "fault-recording")) {
        // As if the fault struck while this thread was changing the map:
        // the handler must not wait for the word it holds itself.
        namespace ti = vesk::sys::pal::unix::stack_overflow::thread_info;
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return 2;
        ti::OVERFLOW_INFO_SPIN.store(ti::current_identity());
        *static_cast<volatile int*>(page) = 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && !strcmp(argv[1], "own-handler")) {
        struct sigaction a;
        memset(&a, 0, sizeof a);
        a.sa_sigaction = &own_handler;
        a.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &a, nullptr);
    }
    return static_cast<int>(kelm_test::lang_start([&] { return kelm_main(argc, argv); }, argc, argv));
}
