// The cause chain of an error object, and the Request form.
#include <core/error.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::error::DynError;
using core::error::ErrorVTable;

namespace {

// A chain of errors, each knowing the next one.
struct Chained {
    const Chained* next;
};

// Declared ahead because the table below points to this function and the function hands out the
// table.
DynError source_of(const void* self);
const ErrorVTable CHAINED{nullptr, sizeof(Chained), alignof(Chained), nullptr, nullptr, nullptr, &source_of,
                          nullptr, nullptr, &source_of, nullptr};
DynError source_of(const void* self) {
    const Chained* n = static_cast<const Chained*>(self)->next;
    // The last link returns a null data pointer together with a null table, and that ends the
    // walk.
    return DynError{n, n ? &CHAINED : nullptr};
}

TEST(ErrorSource, WalksTheChainThenEnds) {
    // Built from the last link to the first, since each one stores the address of the next.
    const Chained c{nullptr}, b{&c}, a{&b};
    core::error::Source s{{&a, &CHAINED}};
    const struct {
        const char* name;
        const Chained* want;
    } chain[] = {{"a", &a}, {"b", &b}, {"c", &c}};
    for (const auto& link : chain) {
        SCOPED_TRACE(link.name);
        // The starting error comes out first, before any of its causes, and is matched by address.
        auto e = s.next();
        ASSERT_TRUE(e.is_some());
        EXPECT_EQ(e->data, link.want);
    }
    EXPECT_TRUE(s.next().is_none());
    // Asking again after the end must still give nothing.
    EXPECT_TRUE(s.next().is_none());

    core::error::Source single{{&c, &CHAINED}};
    EXPECT_TRUE(single.next().is_some());
    EXPECT_TRUE(single.next().is_none());
}

TEST(ErrorRequest, DebugAsIs) {
    const core::error::Request r;
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:>30?}">(r)), "Request { .. }");
}

}  // namespace
