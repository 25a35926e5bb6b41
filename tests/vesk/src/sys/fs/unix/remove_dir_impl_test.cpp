// Recursive removal walks the tree through directory descriptors: it never
// follows a link out of the tree, refuses the dot names, and tolerates a
// subdirectory that vanishes under it.
#include <vesk/sys/fs.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <fmt_text.hpp>
#include <fs_files.hpp>
#include <gtest/gtest.h>
#include <temp_dir.hpp>
#include <test_path.hpp>

// Opening a directory named "victim" during recursive removal first
// removes it, as another process racing with the walk would.
namespace race {
inline bool armed = false;
}

extern "C" int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = va_arg(ap, int);
    va_end(ap);
    if (race::armed && strcmp(path, "victim") == 0) {
        race::armed = false;
        unlinkat(dirfd, "victim/inner", 0);
        unlinkat(dirfd, "victim", AT_REMOVEDIR);
    }
    return reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, "openat64"))(dirfd, path, flags, mode);
}

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::path::Path;
using namespace kelm_test::files;

using kelm_test::P;

TEST(RemoveDirAll, NeverFollowsLinksOutOfTheTree) {
    kelm_test::TempDir d;
    ASSERT_EQ(mkdir((d / "outside").c_str(), 0755), 0);
    put(d / "outside/precious", "x");
    ASSERT_EQ(system(("mkdir -p '" + (d / "tree/a/b") + "'").c_str()), 0);
    put(d / "tree/a/b/f", "y");
    put(d / "tree/top", "z");
    ASSERT_EQ(symlink((d / "outside").c_str(), (d / "tree/a/link").c_str()), 0);
    ASSERT_EQ(symlink((d / "outside").c_str(), (d / "tolink").c_str()), 0);

    ASSERT_TRUE(::vesk::sys::fs::remove_dir_all(P(d / "tree")).is_ok());
    EXPECT_FALSE(exists(d / "tree"));
    EXPECT_EQ(get(d / "outside/precious"), "x");

    // A link as the starting path is removed as a link.
    ASSERT_TRUE(::vesk::sys::fs::remove_dir_all(P(d / "tolink")).is_ok());
    EXPECT_FALSE(exists(d / "tolink"));
    EXPECT_EQ(get(d / "outside/precious"), "x");
}

TEST(RemoveDirAll, AFileOrAMissingPathIsTheOsError) {
    kelm_test::TempDir d;
    put(d / "file", "f");
    auto f = ::vesk::sys::fs::remove_dir_all(P(d / "file"));
    ASSERT_TRUE(f.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(f.error()), "Not a directory (os error 20)");
    EXPECT_EQ(f.error().kind(), ErrorKind::NotADirectory);
    EXPECT_EQ(::vesk::sys::fs::remove_dir_all(P(d / "missing")).error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(get(d / "file"), "f");
}

TEST(RemoveDirAll, SubdirectoryRemovedConcurrentlyStillSucceeds) {
    kelm_test::TempDir d;
    ASSERT_EQ(system(("mkdir -p '" + (d / "t/victim") + "' '" + (d / "t/other") + "'").c_str()), 0);
    put(d / "t/victim/inner", "v");
    race::armed = true;
    auto r = ::vesk::sys::fs::remove_dir_all(P(d / "t"));
    race::armed = false;
    EXPECT_TRUE(r.is_ok()) << kelm_test::fmt<"{}">(r.error());
    EXPECT_FALSE(exists(d / "t"));
}

}  // namespace
