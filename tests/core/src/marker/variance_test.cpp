// The variance markers print their names and ignore width and fill.
#include <core/marker/variance.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using namespace core::marker::variance;
using fmt_test::render;

TEST(VarianceDebug, NamesAsIs) {
    EXPECT_EQ(render(core::fmt::format_args<"{:*>40?}|{:^40?}|{:40?}">(
                  PhantomCovariantLifetime{}, PhantomContravariantLifetime{}, PhantomInvariantLifetime{})),
              "PhantomCovariantLifetime|PhantomContravariantLifetime|PhantomInvariantLifetime");
}
