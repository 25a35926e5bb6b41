/*
 * Drives panics from start to finish: a panic calls the installed hook, unwinds, and reaches the
 * nearest catch_unwind as an owned payload, after which the panic counts must be back at zero. The
 * hook slot is shared by the whole process, so a test that installs a hook takes it out again. The
 * fixture's hook copies what it receives into a Seen reached through a global pointer. The
 * remaining tests raise payloads directly, panic inside destructors and hooks, swap hooks while
 * threads panic, and poison a once-cell.
 */
#include <vesk/panicking.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <catch_unwind.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>
#include <core/panicking.hpp>
#include <gtest/gtest.h>

#include "std_text.hpp"
#include <vesk/sys/sync/once/futex.hpp>
#include <vesk/sync/once.hpp>

namespace {

using vesk::panicking::AnyRef;
using vesk::panicking::PanicHookInfo;
using vesk::panicking::RawHook;
namespace panic_count = vesk::panicking::panic_count;

using kelm_test::std_string;

// The static gives one address for all calls, so tests can compare location pointers instead of
// file, line and column.
const core::panic::location::Location* loc_a() {
    static const core::panic::location::Location l{core::Str("src/a.kelm"), 7, 3};
    return &l;
}

// Being noreturn, it lets a lambda declared to return int end without a return statement.
[[noreturn]] void panic_text(const char* msg) {
    core::panicking::panic(reinterpret_cast<const u8*>(msg), __builtin_strlen(msg), loc_a());
}

// A hook that records what it receives instead of printing the report.
struct Seen {
    // Owned copies, so the texts can still be compared after the panic has been caught.
    std::string message;
    std::string display;
    const core::panic::location::Location* location = nullptr;
    bool can_unwind = false, force_no_backtrace = false;
    // The thread's panic count while the hook runs: 1 for a lone panic, 2 for one raised while
    // another unwinds.
    usize count_in_hook = 0;
    int calls = 0;
};
// Null outside the Panics fixture, and the hook then records nothing. It is a plain pointer
// without a lock, so tests that use it panic on their own thread.
Seen* seen = nullptr;

struct StdStringSink {
    std::string* out;
    // False means no error, so formatting goes on to the next piece.
    bool write_str(core::Str s) {
        out->append(s.c_ptr(), s.len);
        return false;
    }
};

struct RecordingHook {
    static void call(const void*, const PanicHookInfo* info) {
        if (seen == nullptr) return;
        seen->calls++;
        seen->message = std_string(vesk::panicking::payload_as_str(info->payload));
        seen->location = info->location;
        seen->can_unwind = info->can_unwind;
        seen->force_no_backtrace = info->force_no_backtrace;
        seen->count_in_hook = panic_count::get_count();
        // The sink appends, so without this a second panic in one test would add its report to the
        // first.
        seen->display.clear();
        StdStringSink sink{&seen->display};
        core::fmt::write(&sink, &core::fmt::write_vtable<StdStringSink>, core::fmt::format_args<"{}">(*info));
    }
    static void call_mut(void* self, const PanicHookInfo* info) { call(self, info); }
    static constexpr vesk::panicking::HookVTable VTABLE{nullptr, 0, 1, &call_mut, &call_mut, &call};
};

// Installs the recording hook for one test, restoring the default after.
class Panics : public ::testing::Test {
protected:
    Seen s;
    void SetUp() override {
        seen = &s;
        // The hook finds its state through seen, which is therefore set first. The data pointer 1
        // points at nothing, which works because call ignores it.
        vesk::panicking::set_hook(RawHook{reinterpret_cast<void*>(1), &RecordingHook::VTABLE}, KELM_HERE());
    }
    void TearDown() override {
        // The hook is taken out before seen is cleared, since s dies with the fixture.
        RawHook h = vesk::panicking::take_hook(KELM_HERE());
        EXPECT_EQ(h.vtable, &RecordingHook::VTABLE);
        seen = nullptr;
        // A count left over here would make the thread look as if it were still panicking in the
        // tests that follow.
        EXPECT_EQ(panic_count::get_count(), 0u);
        EXPECT_EQ(panic_count::GLOBAL_PANIC_COUNT.load(), 0u);
    }
};

TEST_F(Panics, CatchReturnsValueOrPayload) {
    auto ok = kelm_test::catch_unwind([] { return 41 + 1; });
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(ok.value(), 42);
    EXPECT_EQ(s.calls, 0);

    // The return type is spelled out because the body never returns a value from which int could
    // be deduced.
    auto caught = kelm_test::catch_unwind([]() -> int { panic_text("static boom"); });
    ASSERT_TRUE(caught.is_err());
    EXPECT_EQ(std_string(kelm_test::payload_text(caught.error())), "static boom");
    // A message without arguments stays a string slice. A formatted one arrives as a String, which
    // the next test tells apart by the type id.
    EXPECT_EQ(caught.error().vtable()->type_id(caught.error().data()), vesk::panicking::TYPE_ID_STR);
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(s.message, "static boom");
    EXPECT_EQ(s.location, loc_a());
    EXPECT_TRUE(s.can_unwind);
    EXPECT_FALSE(s.force_no_backtrace);
    // The count is raised before the hook runs and lowered again by the catch.
    EXPECT_EQ(s.count_in_hook, 1u);
    EXPECT_EQ(s.display, "panicked at src/a.kelm:7:3:\nstatic boom");
}

TEST_F(Panics, FormattedMessageBecomesString) {
    auto caught = kelm_test::catch_unwind([] {
        core::panicking::panic_fmt(core::fmt::format_args<"value {} of {}">(3, core::Str("seven")), loc_a());
    });
    ASSERT_TRUE(caught.is_err());
    EXPECT_EQ(caught.error().vtable()->type_id(caught.error().data()), vesk::panicking::TYPE_ID_STRING);
    EXPECT_EQ(std_string(kelm_test::payload_text(caught.error())), "value 3 of seven");
    EXPECT_EQ(s.message, "value 3 of seven");
}

TEST_F(Panics, BeginPanicCarriesItsText) {
    auto caught = kelm_test::catch_unwind([] { vesk::panicking::begin_panic(core::Str("begun"), loc_a()); });
    ASSERT_TRUE(caught.is_err());
    EXPECT_EQ(caught.error().vtable()->type_id(caught.error().data()), vesk::panicking::TYPE_ID_STR);
    EXPECT_EQ(std_string(kelm_test::payload_text(caught.error())), "begun");
    EXPECT_EQ(s.message, "begun");
    EXPECT_EQ(s.location, loc_a());

    auto empty = kelm_test::catch_unwind([] { vesk::panicking::EMPTY_PANIC(reinterpret_cast<const u8*>("e"), 1); });
    ASSERT_TRUE(empty.is_err());
    EXPECT_EQ(std_string(kelm_test::payload_text(empty.error())), "e");
    EXPECT_NE(s.location, loc_a());  // a location of its own
}

TEST_F(Panics, UnwindingRunsDestructorsOfEveryFrame) {
    // Lives outside the caught lambda, so the entries written during unwinding can still be read
    // afterwards.
    std::vector<int> order;
    struct Guard {
        std::vector<int>* order;
        int id;
        ~Guard() { order->push_back(id); }
    };
    auto caught = kelm_test::catch_unwind([&] {
        Guard outer{&order, 1};
        auto inner = [&] {
            Guard g{&order, 2};
            panic_text("deep");
        };
        inner();
    });
    ASSERT_TRUE(caught.is_err());
    // The innermost frame unwinds first: g pushes 2, then outer pushes 1.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// A payload raised again keeps its box and runs no hook; the counts stay
// balanced however often it is caught and raised.
TEST_F(Panics, ResumeUnwindKeepsPayloadAndCounts) {
    auto first = kelm_test::catch_unwind([] { panic_text("again"); });
    ASSERT_TRUE(first.is_err());
    void* data = first.error().data();
    // into_raw gives up ownership, so raw now stands for the box and the loop must pass it on.
    // Initialisers in braces run left to right, so vtable() is read after the release.
    vesk::panicking::RawBoxAny raw{first.error().into_raw(), first.error().vtable()};
    for (int i = 0; i < 3; i++) {
        auto again = kelm_test::catch_unwind([&] { vesk::panic::resume_unwind(raw); });
        ASSERT_TRUE(again.is_err());
        EXPECT_EQ(again.error().data(), data);
        EXPECT_EQ(std_string(kelm_test::payload_text(again.error())), "again");
        EXPECT_EQ(panic_count::get_count(), 0u);
        // Ownership is taken back before again goes out of scope, so the next round raises a box
        // that still exists.
        raw = {again.error().into_raw(), again.error().vtable()};
    }
    // The one call comes from the first panic; the three rounds of resume_unwind added none.
    EXPECT_EQ(s.calls, 1);
    // After the last round raw holds the box with no other owner, so it is freed by hand.
    vesk::panicking::drop_payload(raw);
}

// A hook that raises a payload of its own instead of returning: the one
// catch leaves the thread as if no panic had happened.
struct ResumingHook {
    struct Code {
        int v;
    };
    using Table = vesk::panicking::AnyTable<Code, 0x5150>;
    static void call(const void*, const PanicHookInfo*) {
        // resume_unwind does not return, so control never goes back to the panic that called the
        // hook.
        vesk::panic::resume_unwind(vesk::panicking::box_payload(Code{9}, &Table::VTABLE));
    }
    static void call_mut(void* self, const PanicHookInfo* info) { call(self, info); }
    static constexpr vesk::panicking::HookVTable VTABLE{nullptr, 0, 1, &call_mut, &call_mut, &call};
};

TEST(Hooks, ResumeUnwindFromTheHookLeavesNoPanicCounted) {
    vesk::panicking::set_hook(RawHook{reinterpret_cast<void*>(1), &ResumingHook::VTABLE}, KELM_HERE());
    auto caught = kelm_test::catch_unwind([] { panic_text("replaced"); });
    ASSERT_TRUE(caught.is_err());
    // The catch receives the hook's Code and not the text "replaced". The cast is valid only
    // because the payload is known to be a Code.
    EXPECT_EQ(static_cast<ResumingHook::Code*>(caught.error().data())->v, 9);
    EXPECT_EQ(panic_count::get_count(), 0u);
    EXPECT_EQ(panic_count::GLOBAL_PANIC_COUNT.load(), 0u);
    EXPECT_FALSE(vesk::panicking::panicking());
    // Hook changes are allowed again.
    auto take = kelm_test::catch_unwind([] { return vesk::panicking::take_hook(KELM_HERE()); });
    // A thread still counted as panicking would be refused with a panic, which the catch turns
    // into a failed assertion. Taking the hook also restores the default for later tests.
    ASSERT_TRUE(take.is_ok());
    EXPECT_EQ(take.value().vtable, &ResumingHook::VTABLE);
}

// A panic raised and caught inside a destructor that runs while another
// panic unwinds: two panics in flight on the thread; setting the hook from
// there panics.
TEST_F(Panics, PanicDuringUnwindingAndHookChangesWhilePanicking) {
    usize nested_count = 0;
    std::string nested_message, set_hook_message;
    // Results leave through pointers, because the object is destroyed before the outer panic is
    // caught.
    struct Dtor {
        usize* count;
        std::string* msg;
        std::string* set_msg;
        ~Dtor() {
            // The nested panic must be caught inside the destructor: an exception leaving a
            // destructor during unwinding ends the program. The count is copied out before the
            // set_hook attempt, since its panic would write to seen again.
            auto r = kelm_test::catch_unwind([] { panic_text("nested"); });
            *count = seen->count_in_hook;
            *msg = std_string(kelm_test::payload_text(r.error()));
            auto h = kelm_test::catch_unwind([] {
                vesk::panicking::set_hook(RawHook{reinterpret_cast<void*>(1), &RecordingHook::VTABLE}, loc_a());
            });
            *set_msg = h.is_err() ? std_string(kelm_test::payload_text(h.error())) : "no panic";
        }
    };
    auto outer = kelm_test::catch_unwind([&] {
        Dtor d{&nested_count, &nested_message, &set_hook_message};
        panic_text("outer");
    });
    ASSERT_TRUE(outer.is_err());
    EXPECT_EQ(std_string(kelm_test::payload_text(outer.error())), "outer");
    // The outer panic is still unwinding and counts 1; the nested one makes it 2.
    EXPECT_EQ(nested_count, 2u);
    EXPECT_EQ(nested_message, "nested");
    EXPECT_EQ(set_hook_message, "cannot modify the panic hook from a panicking thread");
}

TEST_F(Panics, HookInfoDisplayOfOtherPayloads) {
    struct Code {
        int v;
    };
    using Table = vesk::panicking::AnyTable<Code, 0x1234>;
    auto caught = kelm_test::catch_unwind([] {
        vesk::panic::resume_unwind(vesk::panicking::box_payload(Code{5}, &Table::VTABLE));
    });
    ASSERT_TRUE(caught.is_err());
    // A payload that is neither kind of text gets this general description instead of a message.
    EXPECT_EQ(std_string(kelm_test::payload_text(caught.error())), "Box<dyn Any>");
    EXPECT_EQ(static_cast<Code*>(caught.error().data())->v, 5);

    Code c{1};
    // Built by hand, because resume_unwind runs no hook that would supply one.
    PanicHookInfo info{AnyRef{&c, &Table::VTABLE}, loc_a(), true, false};
    std::string out;
    StdStringSink sink{&out};
    core::fmt::write(&sink, &core::fmt::write_vtable<StdStringSink>, core::fmt::format_args<"{}">(info));
    // With no text to show, the report stops after the column, without the colon and newline that
    // precede a message.
    EXPECT_EQ(out, "panicked at src/a.kelm:7:3");
}

// Threads panic and catch concurrently while another swaps the hook: every
// panic reaches one of the installed hooks and all counts return to 0.
std::atomic<int> counting_calls{0};
// Both tables hold the same functions and differ only in address. A swap therefore changes the
// installed hook, yet each panic adds one whichever table it meets.
struct CountingHook {
    static void call(const void*, const PanicHookInfo*) { counting_calls.fetch_add(1); }
    static void call_mut(void* self, const PanicHookInfo* info) { call(self, info); }
    static constexpr vesk::panicking::HookVTable VTABLE{nullptr, 0, 1, &call_mut, &call_mut, &call};
    static constexpr vesk::panicking::HookVTable VTABLE2{nullptr, 0, 1, &call_mut, &call_mut, &call};
};

TEST(Hooks, ConcurrentPanicsAndHookSwaps) {
    constexpr int threads = 6, panics = 150;
    vesk::panicking::set_hook(RawHook{reinterpret_cast<void*>(1), &CountingHook::VTABLE}, KELM_HERE());
    std::atomic<bool> done{false};
    std::atomic<int> caught{0};
    std::thread swapper([&] {
        bool first = true;
        // Keeps swapping until the workers have been joined, so swaps can fall at any point of a
        // panic.
        while (!done.load()) {
            const auto* t = first ? &CountingHook::VTABLE2 : &CountingHook::VTABLE;
            vesk::panicking::set_hook(RawHook{reinterpret_cast<void*>(1), t}, KELM_HERE());
            first = !first;
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&] {
            for (int i = 0; i < panics; i++) {
                auto r = kelm_test::catch_unwind([] { panic_text("concurrent"); });
                if (r.is_err() && std_string(kelm_test::payload_text(r.error())) == "concurrent") caught.fetch_add(1);
            }
            // The count belongs to the thread, so it has to be checked on the worker itself.
            EXPECT_EQ(panic_count::get_count(), 0u);
        });
    for (auto& w : workers) w.join();
    // The order matters: the workers finish first, then the swapper is stopped and joined, and
    // only then is the hook taken. A swapper still running could install its hook again
    // afterwards.
    done.store(true);
    swapper.join();
    (void)vesk::panicking::take_hook(KELM_HERE());
    // 6 threads with 150 panics each make 900, both for payloads caught and for hook calls.
    EXPECT_EQ(caught.load(), threads * panics);
    EXPECT_EQ(counting_calls.load(), threads * panics);
    EXPECT_EQ(panic_count::GLOBAL_PANIC_COUNT.load(), 0u);
}

// take_hook with no hook installed gives the default hook as a callable.
TEST(Hooks, TakeHookOfDefaultGivesDefaultCallable) {
    RawHook h = vesk::panicking::take_hook(KELM_HERE());
    EXPECT_EQ(h.vtable, &vesk::panicking::DEFAULT_HOOK_VTABLE);
    EXPECT_NE(h.data, nullptr);
    vesk::panicking::set_hook(h, KELM_HERE());
    // Once set explicitly, the default is stored in the slot like any other hook; taking it puts
    // the slot back into its standard state.
    EXPECT_EQ(vesk::panicking::HOOK.hook.vtable, &vesk::panicking::DEFAULT_HOOK_VTABLE);
    RawHook back = vesk::panicking::take_hook(KELM_HERE());
    EXPECT_EQ(back.vtable, &vesk::panicking::DEFAULT_HOOK_VTABLE);
    EXPECT_TRUE(vesk::panicking::HOOK.hook.is_standard());
}

// Library frames run their guards while a panic passes: a once-cell whose
// initialiser panics is left poisoned.
TEST_F(Panics, OnceUnderInitialisationBecomesPoisoned) {
    namespace once = vesk::sys::sync::once::futex;
    // Declared outside the caught lambda, so its state can be read after the unwinding.
    once::Once o;
    auto caught = kelm_test::catch_unwind([&] {
        auto init = [](vesk::sync::once::OnceState&) { panic_text("init failed"); };
        o.call(false, once::init_fn(init), KELM_HERE());
    });
    ASSERT_TRUE(caught.is_err());
    // Only the masked bits of the word tell the state, so the rest is cut off before comparing.
    EXPECT_EQ(o.state.load() & once::ONCE_STATE_MASK, once::ONCE_POISONED);
}

}  // namespace
