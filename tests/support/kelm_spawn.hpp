// Plays the compiler's generic spawning code: the builder's name and stack
// size, the new thread's record, the spawn hooks, the boxed start closure
// (which catches the main closure's panic into the result packet, and
// hands the child the parent's output capture) and the
// join handle; adding spawn hooks; and a thread scope's spawn and wait.
//
//     auto h = kelm_test::spawn([] { return 7; }, "worker");
//     auto r = h.value().join();          // Result<int, PanicBox>
#pragma once

#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include <alloc/alloc.hpp>
#include <alloc/string.hpp>
#include <catch_unwind.hpp>
#include <core/result.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/sys/thread/unix.hpp>
#include <vesk/thread/current.hpp>
#include <vesk/thread/functions.hpp>
#include <vesk/thread/lifecycle.hpp>
#include <vesk/thread/scoped.hpp>
#include <vesk/thread/spawnhook.hpp>

namespace kelm_test {

namespace lc = ::vesk::thread::lifecycle;
namespace sh = ::vesk::thread::spawnhook;

template <class T>
using ThreadResult = ::core::result::Result<T, PanicBox>;

// A closure moved into a box from the allocation entry points, called once.
template <class F>
struct StartBox {
    static void drop(void* p) { static_cast<F*>(p)->~F(); }
    static void call_once(void* p) {
        F f(std::move(*static_cast<F*>(p)));
        static_cast<F*>(p)->~F();
        f();
    }
    static constexpr lc::StartVTable vtable{&drop, sizeof(F), alignof(F), &call_once};

    static lc::BoxedStart make(F f) {
        void* m = __kelmc::__kelm_alloc(sizeof(F), alignof(F));
        ::new (m) F(std::move(f));
        return lc::BoxedStart{m, &vtable};
    }
};

template <class F>
lc::BoxedStart box_start(F f) {
    return StartBox<F>::make(std::move(f));
}

template <class T>
struct JoinHandle {
    ::vesk::sys::thread::unix::Thread native;
    ::vesk::thread::thread::Thread thread;
    std::shared_ptr<std::optional<ThreadResult<T>>> packet;

    ThreadResult<T> join() {
        native.join();
        return std::move(**packet);
    }
};

// Spawns `f` on a new thread named `name` (none when null) with at least
// `stack` bytes of stack; a scope, when given, counts the thread.
template <class F>
auto spawn(F f, const char* name = nullptr, usize stack = 0, const ::vesk::thread::scoped::ScopeData* scope = nullptr)
    -> ::core::result::Result<JoinHandle<std::remove_cvref_t<decltype(catch_unwind(f).value())>>,
                              ::vesk::io::error::Error> {
    using T = std::remove_cvref_t<decltype(catch_unwind(f).value())>;
    using Out = ::core::result::Result<JoinHandle<T>, ::vesk::io::error::Error>;
    ::core::option::Option<::alloc::string::String> n = ::core::option::None;
    if (name != nullptr) n = ::alloc::string::String::from(::core::Str(name, __builtin_strlen(name)));
    ::vesk::thread::thread::Thread rec =
        ::vesk::thread::thread::Thread::new_(::vesk::thread::id::ThreadId::new_(), std::move(n));
    auto packet = std::make_shared<std::optional<ThreadResult<T>>>();
    sh::ChildSpawnHooks hooks = sh::run_spawn_hooks(rec);
    if (scope != nullptr) scope->increment_num_running_threads();
    // The child writes its output (a panic report) where the parent's is
    // captured.
    auto capture = ::vesk::io::stdio::set_output_capture(::core::option::None);
    ::vesk::io::stdio::set_output_capture(capture);
    auto main = [f = std::move(f), hooks = std::make_shared<sh::ChildSpawnHooks>(std::move(hooks)), packet, scope,
                 capture]() mutable {
        if (capture) ::vesk::io::stdio::set_output_capture(capture);
        std::move(*hooks).run();
        auto r = catch_unwind(f);
        bool panicked = r.is_err();
        packet->emplace(std::move(r));
        if (scope != nullptr) scope->decrement_num_running_threads(panicked);
    };
    lc::ThreadInit* init = lc::ThreadInit::box_new(rec, box_start(std::move(main)));
    auto native = ::vesk::sys::thread::unix::Thread::new_(stack, init);
    if (native.is_err()) {
        if (scope != nullptr) scope->decrement_num_running_threads(false);
        return Out(::core::result::Err(std::move(native.error())));
    }
    return Out(JoinHandle<T>{std::move(native.value()), std::move(rec), std::move(packet)});
}

// Adds `hook` (called as hook(const Thread&) on the parent for every later
// spawn, returning the closure the child runs first) at the head of this
// thread's list.
template <class H>
struct HookTable {
    static void drop(void* p) { static_cast<H*>(p)->~H(); }
    static lc::BoxedStart call(const void* p, const ::vesk::thread::thread::Thread* t) {
        return box_start((*static_cast<const H*>(p))(*t));
    }
    static lc::BoxedStart call_mut(void* p, const ::vesk::thread::thread::Thread* t) { return call(p, t); }
    static constexpr sh::HookVTable vtable{&drop, sizeof(H), alignof(H), &call_mut, &call_mut, &call};
};

template <class H>
void add_spawn_hook(H hook) {
    using Table = HookTable<H>;
    void* data = __kelmc::__kelm_alloc(sizeof(H), alignof(H));
    ::new (data) H(std::move(hook));
    auto* node = reinterpret_cast<sh::Node*>(__kelmc::__kelm_alloc(sh::NODE_LAYOUT.size, sh::NODE_LAYOUT.align));
    sh::SpawnHooks* slot = sh::SPAWN_HOOKS.get();
    node->strong = 1;
    node->weak = 1;
    node->data.hook = sh::BoxedHook{data, &Table::vtable};
    node->data.next = std::exchange(slot->first, nullptr);  // the node takes the slot's reference
    slot->first = node;
}

// Opens a scope owned by the calling thread, runs body(scope data), then
// parks until every thread spawned in it has finished. Returns whether one
// of them panicked.
template <class B>
bool scope(B body) {
    ::vesk::thread::scoped::Scope s{
        ::alloc::sync::Arc<::vesk::thread::scoped::ScopeData>::new_(::vesk::thread::current::current())};
    body(*s.data);
    while (s.data->num_running_threads.load(std::memory_order_acquire) != 0) ::vesk::thread::functions::park();
    return s.data->a_thread_panicked.load(std::memory_order_relaxed);
}

}  // namespace kelm_test
