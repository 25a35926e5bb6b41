/*
 * Checks that absolute() works on the text of a path: it joins relative input to the working
 * directory, drops "." components and repeated slashes, but keeps ".." and a trailing slash.
 * Exactly two leading slashes are kept, while three collapse into one.
 */
#include <vesk/sys/path/unix.hpp>

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <temp_dir.hpp>

namespace {

using ::vesk::path::Path;

std::string S(const ::vesk::path::PathBuf& p) { return std::string(reinterpret_cast<const char*>(p.as_bytes().ptr), p.as_bytes().len); }

TEST(Absolute, LexicalAgainstTheWorkingDirectory) {
    kelm_test::TempDir d;
    char real[4096];
    // The working directory is reported with symbolic links resolved, so the expected prefix must
    // be resolved too.
    ASSERT_NE(realpath(d.path().c_str(), real), nullptr);
    std::string cwd = real;
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    struct Case {
        const char* in;
        std::string want;
    } cases[] = {
        {"a/./b", cwd + "/a/b"}, {"./a", cwd + "/a"},   {"../a/", cwd + "/../a/"}, {".", cwd},
        {"./", cwd + "/"},       {"", cwd},             {"//srv/x", "//srv/x"},    {"///srv//x", "/srv/x"},
        {"/a/./b/", "/a/b/"},    {"//", "//"},          {"/", "/"},                {"/../x", "/../x"},
    };
    for (const Case& c : cases) {
        auto r = ::vesk::sys::path::unix::absolute(Path::from_str(c.in));
        ASSERT_TRUE(r.is_ok()) << c.in;
        EXPECT_EQ(S(r.value()), c.want) << "'" << c.in << "'";
    }
    // Leaves the temporary directory before d goes out of scope.
    ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
