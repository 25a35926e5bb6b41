// Spawning and joining threads through the library's native handle and
// start routine, against pthread_create/pthread_join of an empty routine
// (with the default stack and with the library's minimum one);
// the same with the stack-overflow set-up on (the alternate stack and the
// guard record each thread gets after start-up); and available_parallelism
// against std::thread::hardware_concurrency.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <unistd.h>

#include <thread>

#include <kelm_spawn.hpp>
#include <vesk/sys/pal/unix/init.hpp>
#include <vesk/sys/pal/unix/stack_overflow.hpp>
#include <vesk/thread/functions.hpp>

#include "peers.hpp"

namespace {

constexpr int THREADS = 10000;

void* empty(void*) { return nullptr; }

void BM_PthreadCreateJoin(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < THREADS; i++) {
            pthread_t t;
            pthread_create(&t, nullptr, &empty, nullptr);
            pthread_join(t, nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * THREADS);
}

// The same with the stack size the library gives a thread that asks for 0
// bytes (the C library's minimum), so that only the start-up work differs.
void BM_PthreadCreateJoinMinStack(benchmark::State& state) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, vesk::sys::thread::unix::min_stack_size(&attr));
    for (auto _ : state) {
        for (int i = 0; i < THREADS; i++) {
            pthread_t t;
            pthread_create(&t, &attr, &empty, nullptr);
            pthread_join(t, nullptr);
        }
    }
    pthread_attr_destroy(&attr);
    state.SetItemsProcessed(state.iterations() * THREADS);
}

// What compiled spawning code does at the least: a record, a start record
// with a closure, the native thread, the join.
void spawn_join_library(benchmark::State& state, bool overflow_setup) {
    vesk::sys::pal::unix::CACHED_PAGE_SIZE = static_cast<usize>(sysconf(_SC_PAGESIZE));
    vesk::sys::pal::unix::stack_overflow::ALTSTACK_NEEDED.store(overflow_setup);
    for (auto _ : state) {
        for (int i = 0; i < THREADS; i++) {
            auto rec = vesk::thread::thread::Thread::new_unnamed(vesk::thread::id::ThreadId::new_());
            auto* init = vesk::thread::lifecycle::ThreadInit::box_new(rec, kelm_test::box_start([] {}));
            auto h = vesk::sys::thread::unix::Thread::new_(0, init);
            h.value().join();
        }
    }
    vesk::sys::pal::unix::stack_overflow::ALTSTACK_NEEDED.store(false);
    state.SetItemsProcessed(state.iterations() * THREADS);
}

void BM_LibrarySpawnJoin(benchmark::State& state) { spawn_join_library(state, false); }
void BM_LibrarySpawnJoinWithOverflowSetup(benchmark::State& state) { spawn_join_library(state, true); }

void BM_HardwareConcurrency(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::thread::hardware_concurrency());
}

void BM_AvailableParallelism(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vesk::thread::functions::available_parallelism().is_ok());
}

}  // namespace

BENCHMARK(BM_PthreadCreateJoin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PthreadCreateJoinMinStack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibrarySpawnJoin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibrarySpawnJoinWithOverflowSetup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HardwareConcurrency)->Iterations(100000);
BENCHMARK(BM_AvailableParallelism)->Iterations(100000);

const bench_peers::Pairs PEERS{
    {"BM_LibrarySpawnJoin", "BM_PthreadCreateJoin"},
    {"BM_LibrarySpawnJoinWithOverflowSetup", "BM_PthreadCreateJoinMinStack"},
    {"BM_AvailableParallelism", "BM_HardwareConcurrency"},
};
