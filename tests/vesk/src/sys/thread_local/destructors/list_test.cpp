// Thread-exit destructors through the C library's registration and through
// the fallback list.
#include <vesk/sys/thread_local/destructors/list.hpp>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <core/panicking.hpp>

#include <vesk/sys/thread_local/destructors/linux_like.hpp>

namespace {

namespace tl = vesk::sys::thread_local_;
using Register = void (*)(void*, tl::destructors::list::Dtor);

std::string order;  // written by one exiting thread at a time
Register reg;

void log_a(void*) { order += 'a'; }
void log_b(void*) { order += 'b'; }
void log_late(void*) { order += 'L'; }
void log_c_and_register(void*) {
    order += 'c';
    reg(nullptr, &log_late);
}

struct Case {
    const char* name;
    Register reg;
};

// Registered a, b, c: run newest first, and the one registered by the
// running destructor c runs in the same exit.
TEST(ThreadLocalDestructors, RunNewestFirstIncludingLateRegistrations) {
    const Case cases[] = {
        {"C library registration", &tl::destructors::linux_like::register_},
        {"fallback list", &tl::destructors::list::register_fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        order.clear();
        reg = c.reg;
        std::thread([] {
            reg(nullptr, &log_a);
            reg(nullptr, &log_b);
            reg(nullptr, &log_c_and_register);
            order += '|';
        }).join();
        EXPECT_EQ(order, "|cLba");
    }
}

// The fallback list grows past its first buffers (4, 8, 16, ...) and keeps
// every entry's own data pointer.
TEST(ThreadLocalDestructors, FallbackListKeepsEveryEntry) {
    static int slots[40];
    static int seen;
    seen = 0;
    std::thread([] {
        for (int i = 0; i < 40; i++)
            tl::destructors::list::register_fallback(&slots[i], [](void* p) {
                // Newest first: 39, 38, ..., 0.
                EXPECT_EQ(static_cast<int*>(p) - slots, 39 - seen);
                seen++;
            });
    }).join();
    EXPECT_EQ(seen, 40);
}

// The list runs inside the key destructor, which the C library calls and
// which may not unwind.
TEST(ThreadLocalDestructorsDeathTest, PanickingFallbackDestructorAborts) {
    EXPECT_DEATH(std::thread([] {
        tl::destructors::list::register_fallback(nullptr, [](void*) {
            core::panicking::panic(reinterpret_cast<const u8*>("in dtor"), 7, KELM_HERE());
        });
    }).join(),
                 "in dtor(.|\n)*panic in a function that cannot unwind");
}

}  // namespace
