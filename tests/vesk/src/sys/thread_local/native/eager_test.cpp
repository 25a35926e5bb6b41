/*
 * Follows a thread-local slot from Unregistered, through Alive after the first get, to Destroyed
 * at thread exit. Each case uses a new std::thread, which starts with an untouched slot and whose
 * exit runs the destructor; after the join the test can read the globals written during that exit.
 */
#include <vesk/sys/thread_local/native/eager.hpp>

#include <thread>

#include <gtest/gtest.h>

#include <core/panicking.hpp>

namespace {

namespace eager = vesk::sys::thread_local_::native::eager;
using eager::EagerSlotState;

int drops;

// Adds 1 plus the value, so 41 gives 42: one number shows that the destructor ran once and saw the
// last value stored.
struct Tracked {
    int value;  // zero bytes: 0
    ~Tracked() { drops += 1 + value; }
};

__thread eager::EagerSlot<Tracked> SLOT;

struct Seen {
    EagerSlotState state;
    bool accessible;
};
Seen after_destroy;

TEST(EagerSlot, RegistersOnFirstUseAndIsDestroyedAtExit) {
    drops = 0;
    std::thread([] {
        EXPECT_EQ(SLOT.state, EagerSlotState::Unregistered);
        // Registered before the slot, so it runs after the slot's destroy.
        vesk::sys::thread_local_::destructors::linux_like::register_(nullptr, [](void*) {
            after_destroy = {SLOT.state, SLOT.get() != nullptr};
        });
        Tracked* v = SLOT.get();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->value, 0);
        EXPECT_EQ(SLOT.state, EagerSlotState::Alive);
        v->value = 41;
        EXPECT_EQ(SLOT.get(), v);
    }).join();
    EXPECT_EQ(drops, 42);
    EXPECT_EQ(after_destroy.state, EagerSlotState::Destroyed);
    EXPECT_FALSE(after_destroy.accessible);
}

TEST(EagerSlot, UnusedSlotRunsNothing) {
    drops = 0;
    std::thread([] { EXPECT_EQ(SLOT.state, EagerSlotState::Unregistered); }).join();
    EXPECT_EQ(drops, 0);
}

// noexcept(false) lets the panic leave the destructor; otherwise C++ would terminate right there,
// before the slot's own message.
struct PanicsOnDrop {
    u8 unused;
    ~PanicsOnDrop() noexcept(false) { core::panicking::panic(reinterpret_cast<const u8*>("drop"), 4, KELM_HERE()); }
};

__thread eager::EagerSlot<PanicsOnDrop> PANICKY;

TEST(EagerSlotDeathTest, UnwindingDestructorAborts) {
    EXPECT_DEATH(std::thread([] { PANICKY.get(); }).join(), "fatal runtime error: thread local panicked on drop, aborting");
}

}  // namespace
