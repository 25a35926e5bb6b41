// Spawning, joining, sleeping, parking, spawn hooks and scopes as a
// compiled program uses them.
//   spawn ACTION
// long-name      a thread named with 20 bytes: its OS name and its record
// stack-zero     a requested stack of 0 bytes gives the platform minimum
// join-value     join hands back the child's value
// join-panic     join of a panicking child hands back its payload
// sleep-signal   sleep(1.5 s) interrupted by a signal handler (no SA_RESTART)
// sleep-zero     zero sleeps make no system call; sleep_ms(999) asks 999 ms
// park-timeout   park_timeout(200 ms) without a token waits its time
// hooks          hooks A then B run in a child and again in a grandchild
// scope          a scope waits for all its threads and learns of a panic
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <kelm_main.hpp>
#include <kelm_spawn.hpp>
#include <vesk/sys/pal/unix/stack_overflow.hpp>

// Counts the library's clock_nanosleep calls and records the last relative
// request, then forwards to the C library's.
namespace {
std::atomic<int> NANOSLEEP_CALLS{0};
long LAST_REQ_SEC = -1, LAST_REQ_NSEC = -1;
}  // namespace

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec* req, struct timespec* rem) {
    using Fn = int (*)(clockid_t, int, const struct timespec*, struct timespec*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    NANOSLEEP_CALLS.fetch_add(1);
    if (flags == 0) {
        LAST_REQ_SEC = req->tv_sec;
        LAST_REQ_NSEC = req->tv_nsec;
    }
    return real(clock, flags, req, rem);
}

namespace {

using kelm_test::spawn;

void print(const alloc::string::String& s) {
    fwrite(s.as_str().ptr, 1, s.len(), stdout);
    fflush(stdout);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void on_alarm(int) {}

void long_name() {
    auto h = spawn(
        [] {
            char path[64];
            snprintf(path, sizeof path, "/proc/self/task/%ld/comm", static_cast<long>(gettid()));
            char comm[32] = {};
            FILE* f = fopen(path, "r");
            if (f != nullptr) {
                if (fgets(comm, sizeof comm, f) == nullptr) comm[0] = 0;
                fclose(f);
            }
            comm[strcspn(comm, "\n")] = 0;
            auto n = vesk::thread::current::current().name();
            printf("comm: %s\n", comm);
            printf("record: %.*s\n", n ? static_cast<int>(n->len) : 0, n ? reinterpret_cast<const char*>(n->ptr) : "");
        },
        "abcdefghijklmnopqrst");
    h.value().join();
}

void stack_zero() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    usize min = vesk::sys::thread::unix::min_stack_size(&attr);
    pthread_attr_destroy(&attr);
    usize page = static_cast<usize>(sysconf(_SC_PAGESIZE));
    usize want = (min + page - 1) / page * page;
    auto h = spawn(
        [min, want] {
            pthread_attr_t a;
            pthread_getattr_np(pthread_self(), &a);
            size_t size = 0;
            pthread_attr_getstacksize(&a, &size);
            pthread_attr_destroy(&a);
            // The C library may report the size as asked or rounded to pages.
            bool is_min = size == min || size == want;
            printf("stack is the minimum: %s\n", is_min ? "yes" : "no");
            if (!is_min) printf("stack %zu, minimum %zu\n", size, min);
        },
        nullptr, 0);
    h.value().join();
    printf("minimum is at least 16384: %s\n", min >= 16384 ? "yes" : "no");
}

void join_value() {
    auto h = spawn([] { return 42; }, "valued");
    auto r = h.value().join();
    printf("joined: %d\n", r.is_ok() ? r.value() : -1);
}

void join_panic() {
    auto h = spawn(
        []() -> int {
            core::panicking::panic(reinterpret_cast<const u8*>("child failed"), 12, KELM_HERE());
        },
        "boom-thread");
    auto r = h.value().join();
    if (r.is_err()) {
        core::Str msg = kelm_test::payload_text(r.error());
        printf("join error: %.*s\n", static_cast<int>(msg.len), reinterpret_cast<const char*>(msg.ptr));
    }
}

void sleep_signal() {
    struct sigaction a;
    memset(&a, 0, sizeof a);
    a.sa_handler = &on_alarm;  // no SA_RESTART: the sleep sees EINTR
    sigaction(SIGALRM, &a, nullptr);
    struct itimerval it = {{0, 0}, {0, 300000}};
    setitimer(ITIMER_REAL, &it, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    NANOSLEEP_CALLS = 0;
    vesk::thread::functions::sleep(core::time::Duration{1, 500000000});
    double s = seconds_since(t0);
    printf("slept at least 1.5 s: %s\n", s >= 1.5 ? "yes" : "no");
    printf("not restarted from the full time: %s\n", s < 2.5 ? "yes" : "no");
    printf("interrupted and resumed: %s\n", NANOSLEEP_CALLS.load() >= 2 ? "yes" : "no");
}

void sleep_zero() {
    NANOSLEEP_CALLS = 0;
    vesk::thread::functions::sleep(core::time::Duration::zero());
    vesk::thread::functions::sleep_ms(0);
    printf("calls for zero sleeps: %d\n", NANOSLEEP_CALLS.load());
    vesk::thread::functions::sleep_ms(999);
    printf("sleep_ms(999): %d call, request %ld s %ld ns\n", NANOSLEEP_CALLS.load(), LAST_REQ_SEC, LAST_REQ_NSEC);
    vesk::thread::functions::sleep_until(vesk::time::Instant::now());
    printf("sleep_until(now) returns\n");
}

void park_timeout() {
    auto t0 = std::chrono::steady_clock::now();
    vesk::thread::functions::park_timeout(core::time::Duration{0, 200000000});
    printf("park_timeout waited 200 ms: %s\n", seconds_since(t0) >= 0.2 ? "yes" : "no");
}

void hooks() {
    // Added B first, then A: A is at the head, so it runs first.
    kelm_test::add_spawn_hook([](const vesk::thread::thread::Thread&) { return [] { printf("hook B\n"); }; });
    kelm_test::add_spawn_hook([](const vesk::thread::thread::Thread& t) {
        bool named = t.name().is_some();
        return [named] { printf("hook A (named child: %s)\n", named ? "yes" : "no"); };
    });
    auto h = spawn(
        [] {
            printf("child\n");
            auto g = spawn([] { printf("grandchild\n"); }, "grandchild");
            g.value().join();
        },
        "child");
    h.value().join();
}

void scope() {
    std::atomic<int> finished{0};
    bool panicked = kelm_test::scope([&](const vesk::thread::scoped::ScopeData& s) {
        for (int i = 0; i < 3; i++) {
            auto h = spawn(
                [&finished, i] {
                    vesk::thread::functions::sleep_ms(static_cast<u32>(50 * (3 - i)));
                    finished.fetch_add(1);
                    if (i == 1) core::panicking::panic(reinterpret_cast<const u8*>("scoped"), 6, KELM_HERE());
                },
                "scoped", 0, &s);
            // Detached: the scope's count is what the owner waits on.
        }
    });
    printf("finished: %d, a thread panicked: %s\n", finished.load(), panicked ? "true" : "false");
    vesk::thread::scoped::Scope idle{
        alloc::sync::Arc<vesk::thread::scoped::ScopeData>::new_(vesk::thread::current::current())};
    print(alloc::fmt::format::format_inner(core::fmt::format_args<"{:?}\n">(idle)));
}

}  // namespace

KELM_PROGRAM_MAIN()

int kelm_main(int argc, char** argv) {
    const char* action = argc > 1 ? argv[1] : "";
    struct {
        const char* name;
        void (*run)();
    } const actions[] = {
        {"long-name", &long_name},   {"stack-zero", &stack_zero},     {"join-value", &join_value},
        {"join-panic", &join_panic}, {"sleep-signal", &sleep_signal}, {"sleep-zero", &sleep_zero},
        {"park-timeout", &park_timeout}, {"hooks", &hooks},           {"scope", &scope},
    };
    for (const auto& a : actions)
        if (!strcmp(action, a.name)) a.run();
    fflush(stdout);
    return 0;
}
