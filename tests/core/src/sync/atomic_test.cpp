/*
 * Checks that the Debug form of an atomic prints the value it holds, with the hex, sign, width and
 * fill rules of a plain value. The expected strings sit beside the text rendered from each atomic,
 * and a failing row is reported by its name.
 */
#include <core/sync/atomic.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

namespace {

using core::sync::atomic::Atomic;
using fmt_test::render;

TEST(AtomicDebug, IntegersInEachWidth) {
    // A negative value prints in hex as the two's complement of its own width, so -2 in an i16
    // gives FFFE and not a longer run of Fs.
    Atomic<i32> m1(-1);
    Atomic<i8> b(-1);
    Atomic<i16> h(-2);
    Atomic<u64> big(~u64{0});
    Atomic<i64> neg(-255);
    Atomic<u8> small(200);
    struct Row {
        const char* name;
        std::string got, want;
    } rows[] = {
        {"i32 -1 {:?}", render(core::fmt::format_args<"{:?}">(m1)), "-1"},
        {"i32 -1 {:x?}", render(core::fmt::format_args<"{:x?}">(m1)), "ffffffff"},
        {"i32 -1 {:#x?}", render(core::fmt::format_args<"{:#x?}">(m1)), "0xffffffff"},
        {"i8 -1 {:x?}", render(core::fmt::format_args<"{:x?}">(b)), "ff"},
        {"i16 -2 {:X?}", render(core::fmt::format_args<"{:X?}">(h)), "FFFE"},
        {"u64 max {:?}", render(core::fmt::format_args<"{:?}">(big)), "18446744073709551615"},
        {"i64 -255 {:x?}", render(core::fmt::format_args<"{:x?}">(neg)), "ffffffffffffff01"},
        {"u8 200 {:>5?}", render(core::fmt::format_args<"{:>5?}">(small)), "  200"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
}

TEST(AtomicDebug, BoolPads) {
    Atomic<bool> t(true), f(false);
    EXPECT_EQ(render(core::fmt::format_args<"{:>7?}">(t)), "   true");
    EXPECT_EQ(render(core::fmt::format_args<"{:?}|{:-<7?}">(f, f)), "false|false--");
}

}  // namespace
