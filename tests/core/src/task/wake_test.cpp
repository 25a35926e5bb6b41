/*
 * Checks wakers built from a plain function and the Debug text of wakers and contexts. The first
 * test drives the vtable entries by hand and reads the global CALLS to see how often the function
 * ran. The second only formats made-up pointer values, which must not be called through.
 */
#include <core/task/wake.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

namespace {

using namespace core::task::wake;
using fmt_test::render;

int CALLS = 0;
void bump() { CALLS++; }

Waker fn_waker() {
    // The address of bump is itself the data pointer, so there is no object behind it to free.
    return Waker{RawWaker{reinterpret_cast<const void*>(&bump), &Waker::from_fn_ptr::VTABLE}};
}

TEST(FnPtrWaker, WakesCallTheFunctionAndDropDoesNothing) {
    // CALLS outlives a single test run, so it starts again from zero here.
    CALLS = 0;
    Waker w = fn_waker();
    w.wake_by_ref();
    w.wake_by_ref();
    EXPECT_EQ(CALLS, 2);
    RawWaker c = w.waker.vtable->clone(w.waker.data);
    EXPECT_EQ(c.data, w.waker.data);
    EXPECT_EQ(c.vtable, &Waker::from_fn_ptr::VTABLE);
    c.vtable->wake(c.data);
    EXPECT_EQ(CALLS, 3);
    c.vtable->drop(c.data);
    EXPECT_EQ(CALLS, 3);
    // The data pointer is the same for both kinds of waker, but each clone has to hand out its own
    // kind's table.
    RawWaker lc = LocalWaker::from_fn_ptr::VTABLE.clone(w.waker.data);
    EXPECT_EQ(lc.vtable, &LocalWaker::from_fn_ptr::VTABLE);
    // wake, wake_by_ref and drop are shared by both tables.
    EXPECT_EQ(Waker::from_fn_ptr::VTABLE.wake, LocalWaker::from_fn_ptr::VTABLE.wake_by_ref);
    EXPECT_EQ(Waker::from_fn_ptr::VTABLE.drop, LocalWaker::from_fn_ptr::VTABLE.drop);
}

TEST(WakerDebug, PointerForms) {
    Waker w{RawWaker{reinterpret_cast<const void*>(0x1234), reinterpret_cast<const RawWakerVTable*>(0xabc0)}};
    LocalWaker lw{w.waker};
    Context cx{&w};
    const Waker* wr = &w;
    const RawWakerVTable* vt = w.waker.vtable;
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(w)), "Waker { data: 0x1234, vtable: 0xabc0 }");
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(lw)), "LocalWaker { data: 0x1234, vtable: 0xabc0 }");
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(cx)), "Context { waker: Waker { data: 0x1234, vtable: 0xabc0 } }");
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(wr)), "Waker { data: 0x1234, vtable: 0xabc0 }");
    // A bare {:#?} zero-fills to 0x and 16 digits; an explicit width of 8 counts the prefix too
    // and leaves six digits.
    EXPECT_EQ(render(core::fmt::format_args<"{:?}|{:#?}|{:#8?}">(vt, vt, vt)), "0xabc0|0x000000000000abc0|0x00abc0");
    EXPECT_EQ(render(core::fmt::format_args<"{:#?}">(w)),
              "Waker {\n    data: 0x0000000000001234,\n    vtable: 0x000000000000abc0,\n}");
}

}  // namespace
