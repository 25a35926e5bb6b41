#include <vesk/thread/spawnhook.hpp>

#include <pthread.h>

#include <gtest/gtest.h>

#include <kelm_spawn.hpp>

namespace {

namespace sh = vesk::thread::spawnhook;

int DROPPED = 0;

// Counts the drops of hooks that were not moved from.
struct Counted {
    bool live = true;
    Counted() = default;
    Counted(Counted&& o) : live(std::exchange(o.live, false)) {}
    ~Counted() {
        if (live) DROPPED++;
    }
    auto operator()(const vesk::thread::thread::Thread&) const {
        return [] {};
    }
};

// A list of n nodes built as the program's code builds it; returns the head
// (one reference).
sh::Node* build_list(usize n, sh::Node* tail = nullptr) {
    sh::SpawnHooks* slot = sh::SPAWN_HOOKS.get();
    sh::SpawnHooks saved(std::move(*slot));
    slot->first = tail;
    for (usize i = 0; i < n; i++) kelm_test::add_spawn_hook(Counted{});
    sh::Node* head = std::exchange(slot->first, nullptr);
    *slot = std::move(saved);
    return head;
}

void* drop_long_list(void* head) {
    { sh::SpawnHooks list(static_cast<sh::Node*>(head)); }
    return nullptr;
}

// Dropping 100,000 nodes on a 256 KiB stack: a recursive release would
// need megabytes.
TEST(SpawnHooks, LongListIsReleasedWithoutRecursion) {
    DROPPED = 0;
    sh::Node* head = build_list(100000);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, &drop_long_list, head), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(DROPPED, 100000);
}

// Two lists sharing a tail: dropping one stops at the shared node.
TEST(SpawnHooks, SharedTailOutlivesOneList) {
    DROPPED = 0;
    sh::Node* tail = build_list(3);
    __atomic_fetch_add(&tail->strong, 1, __ATOMIC_RELAXED);  // the second list's reference
    sh::Node* a = build_list(2, tail);
    sh::Node* b = build_list(1, tail);
    { sh::SpawnHooks la(a); }
    EXPECT_EQ(DROPPED, 2);
    EXPECT_EQ(tail->strong, 1u);
    { sh::SpawnHooks lb(b); }
    EXPECT_EQ(DROPPED, 6);
}

// The single-node release: the node's hook, then its tail's reference.
TEST(SpawnHooks, DropSlowReleasesTheNodeAndItsTail) {
    DROPPED = 0;
    sh::Node* tail = build_list(1);
    __atomic_fetch_add(&tail->strong, 1, __ATOMIC_RELAXED);  // kept by the test
    sh::Node* head = build_list(1, tail);
    head->strong = 0;  // its last reference went
    sh::drop_slow(head);
    EXPECT_EQ(DROPPED, 1);
    EXPECT_EQ(tail->strong, 1u);
    { sh::SpawnHooks rest(tail); }
    EXPECT_EQ(DROPPED, 2);
}

TEST(SpawnHooks, NoHooksGiveAnEmptyChildSet) {
    auto t = vesk::thread::thread::Thread::new_unnamed(vesk::thread::id::ThreadId{77});
    sh::ChildSpawnHooks c = sh::run_spawn_hooks(t);
    EXPECT_EQ(c.to_run.len(), 0u);
    EXPECT_EQ(c.to_run.capacity(), 0u);  // nothing allocated
    EXPECT_EQ(c.hooks.first, nullptr);
}

// A hook whose closure is never run (the spawn failed): the closure is
// dropped with the child set.
TEST(SpawnHooks, UnrunClosuresAreDropped) {
    DROPPED = 0;
    sh::Node* head = build_list(2);
    sh::SpawnHooks* slot = sh::SPAWN_HOOKS.get();
    sh::SpawnHooks saved(std::move(*slot));
    slot->first = head;
    int closures_dropped = 0;
    struct Probe {
        int* n;
        Probe(int* p) : n(p) {}
        Probe(Probe&& o) : n(std::exchange(o.n, nullptr)) {}
        ~Probe() {
            if (n) ++*n;
        }
        void operator()() {}
    };
    kelm_test::add_spawn_hook([&](const vesk::thread::thread::Thread&) { return Probe(&closures_dropped); });
    {
        auto t = vesk::thread::thread::Thread::new_unnamed(vesk::thread::id::ThreadId{78});
        sh::ChildSpawnHooks c = sh::run_spawn_hooks(t);
        EXPECT_EQ(c.to_run.len(), 3u);
        EXPECT_EQ(c.to_run.capacity(), 4u);  // the first append makes room for 4
    }
    EXPECT_EQ(closures_dropped, 1);
    *slot = std::move(saved);  // releases the three-node list
    EXPECT_EQ(DROPPED, 2);
}

}  // namespace
