// Spawn hooks: each thread carries a shared, immutable list of hooks. When
// it spawns a thread, every hook is called with the new thread's record and
// returns a closure; the new thread installs the parent's list as its own
// and runs those closures before its main closure, so hooks are inherited.
//
// Nodes are shared-pointer blocks (strong, weak, value) from the allocation
// entry points and never change after creation; lists share their tails.
// Adding a hook (a new head whose next is the old head) is done by the
// program's generic code.
#pragma once

#include <alloc/sync.hpp>
#include <alloc/vec.hpp>
#include <core/primitive.hpp>
#include <vesk/sys/thread_local/native/eager.hpp>
#include <vesk/thread/lifecycle.hpp>
#include <vesk/thread/thread.hpp>

namespace vesk::thread::spawnhook {

using ::vesk::thread::lifecycle::BoxedStart;
using ::vesk::thread::thread::Thread;

// Dispatch table of a hook, a `Fn(&Thread) -> boxed closure` object:
// [destructor, size, alignment, call_once, call_mut, call].
struct HookVTable {
    void (*drop)(void* self);
    usize size;
    usize align;
    BoxedStart (*call_once)(void* self, const Thread* thread);
    BoxedStart (*call_mut)(void* self, const Thread* thread);
    BoxedStart (*call)(const void* self, const Thread* thread);
};
static_assert(sizeof(HookVTable) == 48);

struct BoxedHook {
    void* data;
    const HookVTable* vtable;
};

struct SpawnHook;
using Node = ::alloc::sync::ArcInner<SpawnHook>;

struct SpawnHook {
    BoxedHook hook;
    Node* next;  // one strong reference, null at the end of the list
};
static_assert(sizeof(Node) == 40);

// The block layout of a node.
inline constexpr ::core::alloc::layout::Layout NODE_LAYOUT = ::alloc::sync::detail::block_layout_rule(8, 24);

// A list: its head, holding one strong reference. All-zero is the empty
// list (a valid initial thread-local value).
struct SpawnHooks {
    Node* first;

    SpawnHooks() : first(nullptr) {}
    explicit SpawnHooks(Node* head) : first(head) {}
    SpawnHooks(SpawnHooks&& o) : first(o.first) { o.first = nullptr; }
    SpawnHooks& operator=(SpawnHooks&& o);
    SpawnHooks(const SpawnHooks&) = delete;
    // Releases the list without recursion, however long it is.
    ~SpawnHooks() noexcept(false);
};

// This thread's list, destroyed at thread exit.
extern __thread ::vesk::sys::thread_local_::native::eager::EagerSlot<SpawnHooks> SPAWN_HOOKS;

// What a parent hands to its new thread: the closures its hooks returned,
// in list order, and the list to install in the child.
struct ChildSpawnHooks {
    ::alloc::vec::Vec<BoxedStart> to_run;
    SpawnHooks hooks;

    ChildSpawnHooks() = default;
    ChildSpawnHooks(ChildSpawnHooks&&) = default;
    // Drops the closures that never ran.
    ~ChildSpawnHooks() noexcept(false);

    // On the new thread, before its main closure: installs the list and
    // runs the closures in order (consumes them). Panics with the thread-local access error
    // once this thread's hook slot was destroyed.
    void run(const ::core::panic::location::Location* loc = KELM_HERE());
};

// On the parent, while spawning `thread`: calls every hook of this thread's
// list with the new thread's record. A panicking hook releases what was
// collected and the panic goes on to the caller.
ChildSpawnHooks run_spawn_hooks(const Thread& thread);

// Drops one node whose strong count reached 0 (recursing into its tail);
// only the list drop above is free of recursion.
void drop_slow(Node* node);

}  // namespace vesk::thread::spawnhook

namespace alloc::raw_vec {
template <>
struct TriviallyRelocatable<::vesk::thread::spawnhook::SpawnHooks> : std::true_type {};
}  // namespace alloc::raw_vec
