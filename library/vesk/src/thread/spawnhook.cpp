#include <vesk/thread/spawnhook.hpp>

#include <utility>

#include <alloc/alloc.hpp>
#include <vesk/thread/local.hpp>

namespace vesk::thread::spawnhook {

__thread ::vesk::sys::thread_local_::native::eager::EagerSlot<SpawnHooks> SPAWN_HOOKS;

namespace cnt = ::alloc::sync::detail;

namespace {

void drop_hook(const BoxedHook& h) {
    struct Free {
        const BoxedHook* h;
        ~Free() {
            if (h->vtable->size != 0)
                __kelmc::__kelm_dealloc(static_cast<u8*>(h->data), h->vtable->size, h->vtable->align);
        }
    } free{&h};
    if (h.vtable->drop != nullptr) h.vtable->drop(h.data);
}

// Drops the closures from index i on that never ran, also when one of them
// unwinds.
struct DropUnrun {
    BoxedStart* items;
    usize i;
    usize n;
    DropUnrun(BoxedStart* p, usize len) : items(p), i(0), n(len) {}
    DropUnrun(const DropUnrun&) = delete;
    ~DropUnrun() noexcept(false) {
        for (; i < n; i++) items[i].drop_and_free();
    }
};

// Takes the closures out of the vector (which keeps only its buffer).
DropUnrun take_closures(::alloc::vec::Vec<BoxedStart>& v) {
    usize n = v.len();
    v.set_len(0);
    return DropUnrun(v.as_mut_ptr(), n);
}

// The implicit weak reference of a node whose value is gone.
void release_node_block(Node* n) { cnt::weak_release(n, NODE_LAYOUT); }

}  // namespace

SpawnHooks& SpawnHooks::operator=(SpawnHooks&& o) {
    SpawnHooks old(std::move(*this));
    first = std::exchange(o.first, nullptr);
    return *this;
}

SpawnHooks::~SpawnHooks() noexcept(false) {
    Node* p = std::exchange(first, nullptr);
    while (p != nullptr) {
        // Release; the acquire fence of count_dec orders the other owners'
        // uses before the node goes. A count above 0 means someone else
        // still holds this tail.
        if (!cnt::count_dec(&p->strong)) return;
        BoxedHook hook = p->data.hook;
        Node* next = p->data.next;
        release_node_block(p);
        // A hook destructor that unwinds still releases the rest.
        struct Rest {
            Node* next;
            ~Rest() noexcept(false) {
                if (next != nullptr) SpawnHooks rest(next);
            }
        } rest{next};
        drop_hook(hook);
        p = std::exchange(rest.next, nullptr);
    }
}

void drop_slow(Node* node) {
    struct Block {
        Node* n;
        ~Block() { release_node_block(n); }
    } block{node};
    struct Next {
        Node* n;
        ~Next() noexcept(false) {
            if (n != nullptr && cnt::count_dec(&n->strong)) drop_slow(n);
        }
    } next{node->data.next};
    drop_hook(node->data.hook);
}

ChildSpawnHooks::~ChildSpawnHooks() noexcept(false) {
    // Each closure still here never ran: drop it. The vector frees its
    // buffer afterwards.
    DropUnrun rest = take_closures(to_run);
}

void ChildSpawnHooks::run(const ::core::panic::location::Location* loc) {
    SpawnHooks* mine = SPAWN_HOOKS.get();
    if (mine == nullptr) ::vesk::thread::local::panic_access_error(loc);
    *mine = std::move(hooks);  // the old list is released here
    // Closures after one that panics are dropped uncalled.
    DropUnrun rest = take_closures(to_run);
    while (rest.i < rest.n) rest.items[rest.i++].call_and_free();
}

ChildSpawnHooks run_spawn_hooks(const Thread& thread) {
    ChildSpawnHooks child;
    SpawnHooks* mine = SPAWN_HOOKS.get();
    if (mine == nullptr) return child;  // destroyed: no hooks to inherit or run
    Node* head = mine->first;
    if (head == nullptr) return child;
    cnt::count_inc(&head->strong);
    child.hooks = SpawnHooks(head);
    for (Node* p = head; p != nullptr; p = p->data.next) {
        const BoxedHook& h = p->data.hook;
        BoxedStart c = h.vtable->call(h.data, &thread);
        child.to_run.push(c);
    }
    return child;
}

}  // namespace vesk::thread::spawnhook
