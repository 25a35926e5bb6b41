// Type identities and the Any forms.
#include <core/any.hpp>

#include <gtest/gtest.h>

#include <alloc/string.hpp>
#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using namespace core::any;
using fmt_test::render;

TEST(TypeId, IdentitiesOfPayloadTypesDiffer) {
    // No object is needed: the identity depends on the type alone, so a null pointer will do.
    const TypeId s = Any<core::Str>::type_id(nullptr), o = Any<alloc::string::String>::type_id(nullptr),
                 u = Any<core::Unit>::type_id(nullptr);
    EXPECT_EQ(s, TYPE_ID_STR);
    EXPECT_EQ(o, TYPE_ID_STRING);
    EXPECT_EQ(u, TYPE_ID_UNIT);
    EXPECT_FALSE(s == o || o == u || s == u);
}

TEST(TypeId, DebugForms) {
    const TypeId one{1};
    // All 32 hex digits are significant here, so a lost upper half would show.
    const TypeId big{~u128{0} - 1};
    EXPECT_EQ(render(core::fmt::format_args<"{:>50?}">(one)), "TypeId(0x00000000000000000000000000000001)");
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(big)), "TypeId(0xfffffffffffffffffffffffffffffffe)");
    const AnyVTable vt{nullptr, 0, 1, &Any<core::Unit>::type_id};
    // The data pointer is null, so type_id() must get its answer through the function in the
    // vtable.
    const DynAny a{nullptr, &vt};
    EXPECT_EQ(a.type_id(), TYPE_ID_UNIT);
    EXPECT_EQ(render(core::fmt::format_args<"{:*>20?}">(a)), "Any { .. }");
}
