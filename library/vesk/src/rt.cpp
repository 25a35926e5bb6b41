#include <vesk/rt.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

#include <unistd.h>

#include <alloc/alloc.hpp>
#include <vesk/panicking.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/process/exit.hpp>
#include <vesk/sys/args/unix.hpp>
#include <vesk/sys/exit.hpp>
#include <vesk/sys/pal/unix/init.hpp>
#include <vesk/sys/pal/unix/stack_overflow.hpp>
#include <vesk/sys/sync/once/futex.hpp>
#include <vesk/thread/current.hpp>

namespace vesk::rt {

u64 STARTUP_THREAD_ID = 0;

void handle_rt_panic() {
::vesk::sys::pal::unix::fatal("initialization or cleanup bug");
}

namespace {

// Everything before main. Start-up expects no other thread to use the
// runtime yet, so its stores are plain.
void init(isize argc, const u8* const* argv, u8 sigpipe) {
    namespace pal = ::vesk::sys::pal::unix;
    STARTUP_THREAD_ID = ::vesk::thread::current::id::get_or_init().as_u64();
    pal::sanitize_standard_fds();
    pal::reset_sigpipe(sigpipe);
    pal::CACHED_PAGE_SIZE = static_cast<usize>(sysconf(_SC_PAGESIZE));
    pal::stack_overflow::imp::init();
    ::vesk::sys::args::unix::imp::RECORDED_ARGC = argc;
    ::vesk::sys::args::unix::imp::RECORDED_ARGV = argv;
}

namespace once = ::vesk::sys::sync::once::futex;

// Guards the one-time cleanup: whoever comes first (the end of start-up or
// vesk::process::exit on any thread) runs it; the others wait for it.
once::Once RUNTIME_CLEANUP_ONCE;

void cleanup_body() {
    // The alternate stack goes even when the flush panics.
    struct ReleaseAltstack {
        ~ReleaseAltstack() noexcept(false) { ::vesk::sys::pal::unix::stack_overflow::imp::cleanup(); }
    } release;
    ::vesk::io::stdio::cleanup();
}

}  // namespace

void cleanup() {
    // Acquire pairs with the release that completes the Once, so a caller
    // that skips the call still sees everything the cleanup did.
    if (RUNTIME_CLEANUP_ONCE.state.load(std::memory_order_acquire) == once::ONCE_DONE) return;
    auto run = [](::vesk::sync::once::OnceState&) { cleanup_body(); };
    RUNTIME_CLEANUP_ONCE.call(false, once::init_fn(run), KELM_HERE());
}

namespace {

using ::vesk::panicking::RawBoxAny;
using ::vesk::panicking::catch_unwind::try_;

// A panic in start-up or in the cleanup run by start-up: the hook has
// reported it and the catch has taken the payload (left undropped) and
// lowered the counts.
template <class F>
void run_or_abort(F f) {
    RawBoxAny payload;
    if (try_(f, &payload)) handle_rt_panic();
}

// Drops the payload of a panic that escaped main: destructor, then memory.
// A panic in the destructor still frees the memory; its own payload is
// taken (counts lowered) but not dropped, and the process aborts.
void drop_main_payload(RawBoxAny p) {
    auto destroy = [p] {
        if (p.vtable->drop != nullptr) p.vtable->drop(p.data);
    };
    RawBoxAny second;
    bool panicked = try_(destroy, &second);
    if (p.vtable->size != 0) __kelmc::__kelm_dealloc(static_cast<u8*>(p.data), p.vtable->size, p.vtable->align);
    if (panicked) {
        ::vesk::sys::pal::unix::fatal("drop of the panic payload panicked");
    }
}

}  // namespace

isize lang_start_internal(const void* main_data, const MainVTable* main_vtable, isize argc,
                          const u8* const* argv, u8 sigpipe) {
    run_or_abort([&] { init(argc, argv, sigpipe); });
    isize code = 0;
    auto run_main = [&] { code = main_vtable->call(main_data); };
    RawBoxAny payload;
    if (try_(run_main, &payload)) {
        drop_main_payload(payload);
        code = 101;
    }
    run_or_abort([] { cleanup(); });
    ::vesk::sys::exit::unique_thread_exit();
    return code;
}

}  // namespace vesk::rt
