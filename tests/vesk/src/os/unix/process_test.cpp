/*
 * Checks that raw statuses pass unchanged into the exit status types, that zero panics for the
 * error type, and that the parent id agrees with getppid. The unix macro is undefined meanwhile,
 * because compilers may predefine it as 1, which would break the namespace name.
 */
#include <vesk/os/unix/process.hpp>

#include <unistd.h>

#include <string>

#include <catch_unwind.hpp>
#include <gtest/gtest.h>

#pragma push_macro("unix")
#undef unix

namespace {

namespace up = vesk::os::unix::process;

TEST(ExitStatusExt, FromRawKeepsTheValue) {
    EXPECT_EQ(up::ExitStatusExt<vesk::process::ExitStatus>::from_raw(-1).inner.raw, -1);
    EXPECT_EQ(up::ExitStatusExt<vesk::process::ExitStatusError>::from_raw(0x137F).inner.raw, 0x137F);
}

TEST(ExitStatusExt, ZeroIsNotAnError) {
    auto r = kelm_test::catch_unwind([] { up::ExitStatusExt<vesk::process::ExitStatusError>::from_raw(0); });
    ASSERT_TRUE(r.is_err());
    core::Str s = kelm_test::payload_text(r.error());
    EXPECT_EQ(std::string(s.c_ptr(), s.len), "<ExitStatusError as ExitStatusExt>::from_raw(0) but zero is not an error: ()");
}

TEST(UnixProcess, ParentIdIsGetppid) { EXPECT_EQ(up::parent_id(), static_cast<u32>(getppid())); }

}  // namespace

#pragma pop_macro("unix")
