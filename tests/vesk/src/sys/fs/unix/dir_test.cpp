/*
 * Checks a directory handle as a base for opening files: relative names resolve against its
 * descriptor, while absolute ones do not use it. It also covers the errors for missing access, for
 * a path that is no directory and for an invalid descriptor.
 */
#include <vesk/sys/fs/unix/dir.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <catch_unwind.hpp>
#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <temp_dir.hpp>
#include <test_path.hpp>

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::path::Path;
using ::vesk::sys::fs::unix::OpenOptions;
using ::vesk::sys::fs::unix::dir::Dir;

using kelm_test::P;

TEST(DirHandle, OpensFilesRelativeToItself) {
    kelm_test::TempDir d;
    OpenOptions ro;
    ro.read = true;
    auto dir = Dir::open(P(d.path()), ro);
    ASSERT_TRUE(dir.is_ok());
    EXPECT_TRUE(fcntl(dir.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(kelm_test::fmt<"{:?}">(dir.value()),
              "Dir { fd: " + std::to_string(dir.value().as_raw_fd()) + ", path: \"" + d.path() + "\", read: true, write: false }");

    OpenOptions create;
    create.write = create.create = true;
    // The name is relative, and the access check below uses the full path, so the file must have
    // landed in the handle's directory and not in the working directory.
    auto f = dir.value().open_file(P("rel"), create);
    ASSERT_TRUE(f.is_ok());
    EXPECT_EQ(access((d / "rel").c_str(), F_OK), 0);
    // An absolute path ignores the directory.
    auto abs = dir.value().open_file(P("/proc/self/status"), ro);
    EXPECT_TRUE(abs.is_ok());

    OpenOptions none;
    auto bad = Dir::open(P(d.path()), none);
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(bad.error()), "must specify at least one of read, write, or append access");
    // The regular file created above serves as the path that is not a directory.
    auto file = Dir::open(P(d / "rel"), ro);
    ASSERT_TRUE(file.is_err());
    EXPECT_EQ(file.error().kind(), ErrorKind::NotADirectory);
}

TEST(DirHandle, MinusOneIsRefused) {
    // Building the handle from -1 panics; catch_unwind turns that into an error whose payload
    // holds the message.
    auto r = kelm_test::catch_unwind([] { return Dir(::vesk::os::fd::owned::OwnedFd::from_raw_fd(-1)).as_raw_fd(); });
    ASSERT_TRUE(r.is_err());
    ::core::Str m = kelm_test::payload_text(r.error());
    EXPECT_EQ(std::string(m.c_ptr(), m.len), "fd != -1");
}

}  // namespace
