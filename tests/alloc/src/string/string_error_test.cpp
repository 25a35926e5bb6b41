// A message text boxed as an error object: its table's operations and the
// ownership of the message.
#include <alloc/string/string_error.hpp>

#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

#include <string>

#include "fmt_sink.hpp"
#include "alloc_counter.hpp"

using alloc::string::String;
using namespace alloc::string::string_error;
using alloc_counter::counts;

namespace {

// The table's functions take an erased pointer, so the box's data pointer is passed, not the box
// itself.
std::string run(core::fmt::FormatFn fn, const BoxDynError& b, core::fmt::FormattingOptions o) {
    return fmt_test::run(fn, b.data(), o);
}

TEST(StringError, TableOperations) {
    core::fmt::FormattingOptions plain{core::fmt::DEFAULT_OPTIONS, 0, 0};
    core::fmt::FormattingOptions wide{core::fmt::DEFAULT_OPTIONS | core::fmt::OPT_HAS_WIDTH, 8, 0};
    BoxDynError e = from_str("bad \"x\"");
    const core::error::ErrorVTable* vt = e.vtable();
    EXPECT_EQ(vt->size, sizeof(StringError));
    EXPECT_EQ(run(vt->debug, e, plain), "\"bad \\\"x\\\"\"");
    // Formatting the box gives the same text as calling its table entry directly.
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(e)), "\"bad \\\"x\\\"\"");
    BoxDynError short_msg = from_str("bad");
    // Width 8 pads the three characters with five spaces, on the right by default for text.
    EXPECT_EQ(run(short_msg.vtable()->display, short_msg, wide), "bad     ");
    EXPECT_TRUE(vt->source(e.data()).is_none());
    EXPECT_TRUE(vt->cause(e.data()).is_none());
    EXPECT_TRUE(vt->type_id(e.data()) == TYPE_ID_STRING_ERROR);
    core::Str d = vt->description(e.data());
    // The description is a fixed text and does not carry the message.
    EXPECT_EQ(std::string(d.c_ptr(), d.len), "description() is deprecated; use Display");
}

TEST(StringError, TakesTheStringOverAndReleasesBoth) {
    alloc_counter::Scope scope;
    {
        // The inner block ends the lifetime of the boxes before the counters are read.
        String s = String::from("owned message");
        const u8* p = s.as_ptr();
        BoxDynError e = from_string(static_cast<String&&>(s));
        // An unchanged pointer shows that the message was moved, not copied. The borrowed text
        // below has to be copied, into exactly its 8 bytes.
        EXPECT_EQ(static_cast<const StringError*>(e.data())->message.as_ptr(), p);
        BoxDynError c = from_cow(alloc::borrow::Cow<core::Str>::borrowed("borrowed"));
        EXPECT_EQ(static_cast<const StringError*>(c.data())->message.capacity(), 8u);
    }
    // Two messages and two records, each a fresh block, all released.
    EXPECT_EQ(counts.markers, 4u);
    EXPECT_EQ(counts.allocs, 4u);
    // The moved-from s releases nothing, otherwise there would be a fifth call.
    EXPECT_EQ(counts.deallocs, 4u);
}

}  // namespace
