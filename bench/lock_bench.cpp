// The futex mutex and reader-writer lock beside pthread's, uncontended and
// contended. Our locks' futex system calls are counted (the counter below
// intercepts the C library's syscall(); pthread makes its calls inside the
// C library and is not counted).
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <vesk/sys/sync/mutex/futex.hpp>
#include <vesk/sys/sync/rwlock/futex.hpp>

#include "futex_count.hpp"
#include "peers.hpp"

namespace {

// Each on a cache line of its own, so that neither side shares a line with
// the counter or with the other's lock.
alignas(64) vesk::sys::sync::mutex::futex::Mutex g_mutex;
alignas(64) vesk::sys::sync::rwlock::futex::RwLock g_rwlock;
alignas(64) pthread_mutex_t g_pmutex = PTHREAD_MUTEX_INITIALIZER;
alignas(64) pthread_rwlock_t g_prwlock = PTHREAD_RWLOCK_INITIALIZER;
alignas(64) long g_counter = 0;

// A short critical section, the same for every lock.
inline void work() {
    g_counter++;
    benchmark::ClobberMemory();
}

void report_calls(benchmark::State& state) {
    if (state.thread_index() == 0) {
        state.counters["futex_calls/op"] = benchmark::Counter(
            static_cast<double>(futex_count::waits.load() + futex_count::wakes.load()),
            benchmark::Counter::kAvgIterations);
    }
}

void start(benchmark::State& state) {
    if (state.thread_index() == 0) futex_count::watch(nullptr);
}

void BM_Mutex(benchmark::State& state) {
    start(state);
    for (auto _ : state) {
        g_mutex.lock();
        work();
        g_mutex.unlock();
    }
    report_calls(state);
}

void BM_PthreadMutex(benchmark::State& state) {
    for (auto _ : state) {
        pthread_mutex_lock(&g_pmutex);
        work();
        pthread_mutex_unlock(&g_pmutex);
    }
}

void BM_RwLockWrite(benchmark::State& state) {
    start(state);
    for (auto _ : state) {
        g_rwlock.write();
        work();
        g_rwlock.write_unlock();
    }
    report_calls(state);
}

void BM_PthreadRwLockWrite(benchmark::State& state) {
    for (auto _ : state) {
        pthread_rwlock_wrlock(&g_prwlock);
        work();
        pthread_rwlock_unlock(&g_prwlock);
    }
}

void BM_RwLockRead(benchmark::State& state) {
    start(state);
    for (auto _ : state) {
        g_rwlock.read();
        benchmark::DoNotOptimize(g_counter);
        g_rwlock.read_unlock();
    }
    report_calls(state);
}

void BM_PthreadRwLockRead(benchmark::State& state) {
    for (auto _ : state) {
        pthread_rwlock_rdlock(&g_prwlock);
        benchmark::DoNotOptimize(g_counter);
        pthread_rwlock_unlock(&g_prwlock);
    }
}

// One writer in four iterations, the rest readers.
void BM_RwLockMixed(benchmark::State& state) {
    start(state);
    unsigned i = static_cast<unsigned>(state.thread_index());
    for (auto _ : state) {
        if (++i % 4 == 0) {
            g_rwlock.write();
            work();
            g_rwlock.write_unlock();
        } else {
            g_rwlock.read();
            benchmark::DoNotOptimize(g_counter);
            g_rwlock.read_unlock();
        }
    }
    report_calls(state);
}

void BM_PthreadRwLockMixed(benchmark::State& state) {
    unsigned i = static_cast<unsigned>(state.thread_index());
    for (auto _ : state) {
        if (++i % 4 == 0) {
            pthread_rwlock_wrlock(&g_prwlock);
            work();
            pthread_rwlock_unlock(&g_prwlock);
        } else {
            pthread_rwlock_rdlock(&g_prwlock);
            benchmark::DoNotOptimize(g_counter);
            pthread_rwlock_unlock(&g_prwlock);
        }
    }
}

}  // namespace

BENCHMARK(BM_Mutex)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_PthreadMutex)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_RwLockWrite)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PthreadRwLockWrite)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RwLockRead)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PthreadRwLockRead)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RwLockMixed)->Threads(4)->UseRealTime();
BENCHMARK(BM_PthreadRwLockMixed)->Threads(4)->UseRealTime();

const bench_peers::Pairs PEERS{
    {"BM_Mutex", "BM_PthreadMutex"},
    {"BM_RwLockWrite", "BM_PthreadRwLockWrite"},
    {"BM_RwLockRead", "BM_PthreadRwLockRead"},
    {"BM_RwLockMixed", "BM_PthreadRwLockMixed"},
};
