// Both condition variables: their Debug form, and notifications bump the
// sequence word that sleepers wait on.
#include <vesk/sync/nonpoison/condvar.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>
#include <vesk/sync/nonpoison.hpp>

#include "fmt_sink.hpp"

namespace {

using core::fmt::format_args;

TEST(Condvar, DebugAndNotifyBumpTheSequence) {
    vesk::sync::nonpoison::condvar::Condvar cv;
    EXPECT_EQ(fmt_test::render(format_args<"{:?}">(cv)), "Condvar { .. }");
    cv.notify_one();
    cv.notify_all();
    EXPECT_EQ(cv.inner.futex.load(), 2u);
    vesk::sync::poison::condvar::Condvar pcv;
    pcv.notify_all();
    pcv.notify_one();
    EXPECT_EQ(pcv.inner.futex.load(), 2u);
    EXPECT_EQ(fmt_test::render(format_args<"{:?}">(pcv)), "Condvar { .. }");
}

}  // namespace
