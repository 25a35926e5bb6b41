// Raising a panic and catching it through 10 frames, against a C++
// throw/catch of the same depth. Every frame holds an object with a
// destructor, so both unwinds run ten cleanup landing pads. The panic
// hook is a no-op (the default one would print a report each time).
#include <benchmark/benchmark.h>

#include <core/panicking.hpp>
#include <vesk/panicking.hpp>

#include "peers.hpp"

namespace {

const core::panic::location::Location LOC{core::Str("bench.kelm"), 1, 1};

struct Silent {
    static void call(const void*, const vesk::panic::PanicHookInfo*) {}
    static void call_mut(void*, const vesk::panic::PanicHookInfo*) {}
    static constexpr vesk::panicking::HookVTable VTABLE{nullptr, 0, 1, &call_mut, &call_mut, &call};
};

struct Frame {
    int* counter;
    ~Frame() { ++*counter; }
};

__attribute__((noinline)) void panic_down(int depth, int* counter) {
    Frame f{counter};
    if (depth == 0) core::panicking::panic(reinterpret_cast<const u8*>("bench"), 5, &LOC);
    panic_down(depth - 1, counter);
    benchmark::DoNotOptimize(f);
}

// The catch compiled code emits: the trampoline, then the payload dropped.
bool catch_panic(int* counter) {
    struct Data {
        int* counter;
        vesk::panicking::RawBoxAny payload;
    } d{counter, {}};
    bool caught = core::panicking::trampoline::do_try(
        [](void* p) { panic_down(9, static_cast<Data*>(p)->counter); }, &d,
        [](void* p, void* exception) {
            static_cast<Data*>(p)->payload = vesk::panicking::catch_unwind::cleanup(exception);
        });
    if (caught) vesk::panicking::drop_payload(d.payload);
    return caught;
}

__attribute__((noinline)) void throw_down(int depth, int* counter) {
    Frame f{counter};
    if (depth == 0) throw 42;
    throw_down(depth - 1, counter);
    benchmark::DoNotOptimize(f);
}

void BM_PanicCatch10(benchmark::State& state) {
    vesk::panicking::set_hook(vesk::panicking::RawHook{reinterpret_cast<void*>(1), &Silent::VTABLE}, KELM_HERE());
    int counter = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(catch_panic(&counter));
    }
    (void)vesk::panicking::take_hook(KELM_HERE());
    if (counter != 10 * static_cast<int>(state.iterations())) state.SkipWithError("cleanups did not run");
}
BENCHMARK(BM_PanicCatch10);

void BM_CxxThrowCatch10(benchmark::State& state) {
    int counter = 0;
    for (auto _ : state) {
        try {
            throw_down(9, &counter);
        } catch (int v) {
            benchmark::DoNotOptimize(v);
        }
    }
    if (counter != 10 * static_cast<int>(state.iterations())) state.SkipWithError("cleanups did not run");
}
BENCHMARK(BM_CxxThrowCatch10);

}  // namespace

const bench_peers::Pairs PEERS{
    {"BM_PanicCatch10", "BM_CxxThrowCatch10"},
};
