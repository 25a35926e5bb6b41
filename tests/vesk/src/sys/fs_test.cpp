/*
 * Checks the path-based filesystem operations against what plain system calls report afterwards. A
 * recurring pattern is a file with a link to it: the operation goes through the link, and then
 * both are inspected to see which one changed. Changes to process-wide state are contained, with
 * the umask restored before the assertions and the root directory changed only in a child. Tests
 * that change owners or the root need root rights and are skipped otherwise.
 */
#include <vesk/sys/fs.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <fmt_text.hpp>
#include <fs_files.hpp>
#include <gtest/gtest.h>
#include <temp_dir.hpp>
#include <test_path.hpp>

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::path::Path;
using namespace kelm_test::files;

using kelm_test::P;

// Recursive removal refuses a path whose last piece is "." or "..", before
// anything is removed (the walk itself is in fs/unix/remove_dir_impl_test).
TEST(RemoveDirAll, DotNamesAreRefusedAndTouchNothing) {
    kelm_test::TempDir d;
    ASSERT_EQ(mkdir((d / "x").c_str(), 0755), 0);
    put(d / "x/keep", "k");
    // Trailing slashes do not hide the last piece: "x/../" still ends in ".." and "x/./" in ".".
    for (std::string p : {d / "x/..", d / "x/.", d / "x/../", std::string("."), std::string(".."), d / "x/./"}) {
        auto r = ::vesk::sys::fs::remove_dir_all(P(p));
        ASSERT_TRUE(r.is_err()) << p;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput) << p;
    }
    EXPECT_EQ(get(d / "x/keep"), "k");
    // A name that merely starts with dots is an ordinary directory.
    ASSERT_EQ(mkdir((d / "...").c_str(), 0755), 0);
    EXPECT_TRUE(::vesk::sys::fs::remove_dir_all(P(d / "...")).is_ok());
}

TEST(Links, ReadLinkExistsCanonicalizeHardLink) {
    kelm_test::TempDir d;
    put(d / "file", "f");
    ASSERT_EQ(symlink("nowhere", (d / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("file", (d / "ln").c_str()), 0);

    auto t = ::vesk::sys::fs::read_link(P(d / "dangling"));
    ASSERT_TRUE(t.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{:?}">(t.value()), "\"nowhere\"");

    // A link whose target is missing counts as not existing, so the answer is false and not an
    // error.
    EXPECT_FALSE(::vesk::sys::fs::exists(P(d / "dangling")).value());
    EXPECT_TRUE(::vesk::sys::fs::exists(P(d / "ln")).value());
    // "file" is not a directory, so the lookup cannot answer yes or no; this error is passed on,
    // unlike NotFound.
    auto under = ::vesk::sys::fs::exists(P(d / "file/x"));
    ASSERT_TRUE(under.is_err());
    EXPECT_EQ(under.error().kind(), ErrorKind::NotADirectory);

    ASSERT_EQ(mkdir((d / "sub").c_str(), 0755), 0);
    // "sub" has to exist for ".." to be resolved through it. The result is the path of "file",
    // since the final link is resolved as well.
    auto c = ::vesk::sys::fs::canonicalize(P(d / "sub/.././ln"));
    ASSERT_TRUE(c.is_ok());
    char real[4096];
    // The expected path comes from realpath because the temporary directory may itself lie behind
    // a link.
    ASSERT_NE(realpath((d / "file").c_str(), real), nullptr);
    EXPECT_EQ(kelm_test::fmt<"{}">(c.value().as_path().display()), real);
    EXPECT_EQ(::vesk::sys::fs::canonicalize(P(d / "missing")).error().kind(), ErrorKind::NotFound);

    // A hard link to a symbolic link names the link, not its target.
    ASSERT_TRUE(::vesk::sys::fs::hard_link(P(d / "ln"), P(d / "ln2")).is_ok());
    struct stat a, b;
    ASSERT_EQ(lstat((d / "ln").c_str(), &a), 0);
    ASSERT_EQ(lstat((d / "ln2").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_TRUE(S_ISLNK(b.st_mode));

    // The target "file" is stored as given and resolved from the link's own directory, so the link
    // still works after the rename within it.
    ASSERT_TRUE(::vesk::sys::fs::symlink(P("file"), P(d / "ln3")).is_ok());
    ASSERT_TRUE(::vesk::sys::fs::rename(P(d / "ln3"), P(d / "ln4")).is_ok());
    EXPECT_EQ(get(d / "ln4"), "f");
    std::string nul("a\0b", 3);
    EXPECT_EQ(::vesk::sys::fs::rename(P(d / "ln4"), P(nul)).error().kind(), ErrorKind::InvalidInput);
    // The path with the NUL was rejected before anything was renamed, so the source is still
    // there.
    EXPECT_TRUE(exists(d / "ln4"));
    ASSERT_TRUE(::vesk::sys::fs::remove_file(P(d / "ln4")).is_ok());
    EXPECT_FALSE(exists(d / "ln4"));
}

TEST(Permissions, NoFollowRefusesLinksAndDoesNotBlockOnPipes) {
    kelm_test::TempDir d;
    put(d / "file", "f", 0644);
    ASSERT_EQ(symlink("file", (d / "ln").c_str()), 0);
    auto l = ::vesk::sys::fs::set_permissions_nofollow(P(d / "ln"), 0600);
    ASSERT_TRUE(l.is_err());
    EXPECT_EQ(l.error().kind(), ErrorKind::FilesystemLoop);
    // The target must keep its mode; a change here would mean the link was followed.
    EXPECT_EQ(mode_of(d / "file") & 07777, 0644u);

    ASSERT_TRUE(::vesk::sys::fs::set_permissions_nofollow(P(d / "file"), 0600).is_ok());
    EXPECT_EQ(mode_of(d / "file") & 07777, 0600u);
    // No reader on the pipe and no read permission: must neither block nor fail.
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0200), 0);
    ASSERT_TRUE(::vesk::sys::fs::set_permissions_nofollow(P(d / "fifo"), 0640).is_ok());
    EXPECT_EQ(mode_of(d / "fifo") & 07777, 0640u);

    // The following variant on the same link does reach the target.
    ASSERT_TRUE(::vesk::sys::fs::set_permissions(P(d / "ln"), 0604).is_ok());
    EXPECT_EQ(mode_of(d / "file") & 07777, 0604u);
}

TEST(Times, ByPathFollowingOrNot) {
    kelm_test::TempDir d;
    put(d / "file", "f");
    ASSERT_EQ(symlink("file", (d / "ln").c_str()), 0);
    ::vesk::sys::fs::FileTimestamps t;
    t.modified = ::vesk::time::SystemTime{{{12345, 0}}};
    ASSERT_TRUE(::vesk::sys::fs::set_times(P(d / "ln"), t).is_ok());
    struct stat st;
    ASSERT_EQ(stat((d / "file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 12345);
    // A different value from the first, so the link's time and the target's time can be told apart
    // below.
    t.modified = ::vesk::time::SystemTime{{{777, 0}}};
    ASSERT_TRUE(::vesk::sys::fs::set_times_nofollow(P(d / "ln"), t).is_ok());
    ASSERT_EQ(lstat((d / "ln").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 777);
    ASSERT_EQ(stat((d / "file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 12345);
}

namespace fsu = ::vesk::sys::fs::unix;

// A user and group pair, compared as a whole; the stream operator lets a failed expectation print
// both ids.
struct Owner {
    uid_t uid;
    gid_t gid;
    bool operator==(const Owner&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Owner& w) { return o << w.uid << ":" << w.gid; }
// Reads the owner of the target, or of the link itself if follow is false. On failure both ids are
// all ones, which matches none of the literal pairs expected below.
Owner owner(const std::string& p, bool follow = true) {
    struct stat st;
    int r = follow ? stat(p.c_str(), &st) : lstat(p.c_str(), &st);
    return r == 0 ? Owner{st.st_uid, st.st_gid} : Owner{~0u, ~0u};
}

TEST(Owners, ChownFollowsLchownDoesNotFchownUsesTheDescriptor) {
    if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    kelm_test::TempDir d;
    put(d / "file", "f");
    ASSERT_EQ(symlink("file", (d / "ln").c_str()), 0);
    // The link's owner before the change, read without following, is what chown must leave alone.
    Owner before = owner(d / "ln", false);

    ASSERT_TRUE(fsu::chown(P(d / "ln"), 1234, 5678).is_ok());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(owner(d / "file"), (Owner{1234, 5678}));
    EXPECT_EQ(owner(d / "ln", false), before) << "chown follows the link";

    ASSERT_TRUE(fsu::lchown(P(d / "ln"), 4321, 8765).is_ok());
    EXPECT_EQ(owner(d / "ln", false), (Owner{4321, 8765}));
    EXPECT_EQ(owner(d / "file"), (Owner{1234, 5678})) << "lchown leaves the target";

    // All ones leaves that id as it is.
    int fd = open((d / "file").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(fsu::fchown(fd, 42, ~0u).is_ok());
    // The group 5678 is left from the chown above; only the user changed.
    EXPECT_EQ(owner(d / "file"), (Owner{42, 5678}));
    close(fd);

    auto missing = fsu::chown(P(d / "missing"), 1, 1);
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(*fsu::fchown(-1, 1, 1).error().raw_os_error(), EBADF);
}

TEST(NamedPipe, CreatedWithTheModeUnderTheUmask) {
    kelm_test::TempDir d;
    // The umask removes the write bits for group and others: 0666 becomes 0644. Both calls run
    // before it is restored, and their results are checked only afterwards.
    mode_t old = umask(022);
    auto r = fsu::mkfifo(P(d / "p"), 0666);
    auto again = fsu::mkfifo(P(d / "p"), 0666);
    umask(old);
    ASSERT_TRUE(r.is_ok()) << kelm_test::fmt<"{}">(r.error());
    EXPECT_TRUE(S_ISFIFO(mode_of(d / "p")));
    EXPECT_EQ(mode_of(d / "p") & 07777, 0644u);
    ASSERT_TRUE(again.is_err());
    EXPECT_EQ(again.error().kind(), ErrorKind::AlreadyExists);
}

TEST(ChangeRoot, InAChildTheDirectoryBecomesSlash) {
    if (geteuid() != 0) GTEST_SKIP() << "chroot needs root";
    kelm_test::TempDir d;
    put(d / "marker", "m");
    auto missing = fsu::chroot(P(d / "missing"));
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    // chroot affects the whole process, so it runs in a child and the test runner keeps its root.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only system calls after the change: the child's root is gone.
        if (fsu::chroot(P(d.path())).is_err()) _exit(10);
        struct stat st;
        // The marker holds the single byte "m", so a size of 1 confirms it is the file written
        // above. _exit skips destructors and exit handlers, so the child does not remove the
        // directory the parent still uses.
        if (stat("/marker", &st) != 0 || st.st_size != 1) _exit(11);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code is meaningful only if the child ended by exiting and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: chroot failed, 11: /marker not found inside";
    EXPECT_TRUE(exists(d / "marker")) << "the parent's root is untouched";
}

}  // namespace
