/*
 * Pins the display text of the channel receive errors and the one-byte size of the two enums among
 * them.
 */
#include <vesk/sync/mpsc.hpp>

#include <string>

#include <gtest/gtest.h>

#include "std_text.hpp"

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>

namespace {

namespace mpsc = vesk::sync::mpsc;

template <class T>
std::string display(const T& v) {
    // Every text tested is longer than the width of 4, so no padding is added, and the brackets
    // would expose a stray space at either end.
    return kelm_test::format<"[{:>4}]">(v);
}

TEST(ChannelErrors, DisplayTexts) {
    EXPECT_EQ(display(mpsc::RecvError{}), "[receiving on a closed channel]");
    EXPECT_EQ(display(mpsc::TryRecvError::Empty), "[receiving on an empty channel]");
    EXPECT_EQ(display(mpsc::TryRecvError::Disconnected), "[receiving on a closed channel]");
    EXPECT_EQ(display(mpsc::RecvTimeoutError::Timeout), "[timed out waiting on channel]");
    EXPECT_EQ(display(mpsc::RecvTimeoutError::Disconnected), "[channel is empty and sending half is closed]");
    static_assert(sizeof(mpsc::TryRecvError) == 1 && sizeof(mpsc::RecvTimeoutError) == 1);
}

}  // namespace
