// Starting and waiting for a child: /bin/true spawned and reaped 2,000
// times through the library against posix_spawnp + waitpid in C.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <vesk/process.hpp>
#include <vesk/sys/process/unix/unix/spawn.hpp>

// Both benchmarks start a child and wait for it before starting the next, so one child is alive at
// a time and an iteration covers ROUNDS full cycles. The library version calls the layers beneath
// Command directly: stream set-up, spawn from a prepared plan, then a Child for the wait.
extern "C" char** environ;

#pragma push_macro("unix")
#undef unix

namespace {

namespace up = vesk::sys::process::unix::unix;

constexpr int ROUNDS = 2000;
char* const TRUE_ARGV[] = {const_cast<char*>("/bin/true"), nullptr};

void BM_SpawnWait_C(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < ROUNDS; i++) {
            pid_t pid;
            if (posix_spawnp(&pid, TRUE_ARGV[0], nullptr, nullptr, TRUE_ARGV, environ) != 0) abort();
            int st;
            // A zero status means a normal exit with code 0.
            if (waitpid(pid, &st, 0) != pid || st != 0) abort();
        }
    }
}

void BM_SpawnWait_Library(benchmark::State& state) {
    const up::child_io::Setting inherit{up::child_io::SettingKind::Inherit, -1};
    // The plan is filled once, outside the timing, and points at the static argument array.
    up::do_exec::ExecPlan plan;
    plan.program = TRUE_ARGV[0];
    plan.argv = TRUE_ARGV;
    for (auto _ : state) {
        for (int i = 0; i < ROUNDS; i++) {
            auto io = up::child_io::setup_io(inherit, inherit, inherit);
            if (io.is_err()) abort();
            auto p = up::spawn::spawn_child(plan, io.value().child);
            if (p.is_err()) abort();
            // The process handle moves into the Child; the three None values stand for absent pipe
            // ends.
            vesk::process::Child c(static_cast<up::Process&&>(p.value()), core::option::None, core::option::None,
                                   core::option::None);
            auto st = c.wait();
            if (st.is_err() || !st.value().success()) abort();
        }
    }
}

// Three iterations of 2,000 rounds start 6,000 children, and the time shown is per 2,000.
BENCHMARK(BM_SpawnWait_C)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpawnWait_Library)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

#pragma pop_macro("unix")
