/*
 * Checks how metadata is read through statx, and through the stat family when statx cannot be
 * used. The wrappers below take the place of the libc functions in this binary: they count a call
 * under its name and pass it on to the next definition. The outcome of the first request is kept
 * in STATX_SUPPORT, where 0 means undecided, 1 working and 2 unusable. That value, the counts and
 * the injected errno are shared by the whole process, so the tests that depend on them start from
 * a Fresh guard. The last test covers the text form of file modes.
 */
#include <vesk/sys/fs/unix/attr.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <temp_dir.hpp>
#include <test_path.hpp>
#include <vesk/sys/fs.hpp>

// A seam in front of statx: it can be made to fail as on a kernel without
// it (ENOSYS) or behind a filter (EPERM); the stat family is counted.
namespace seam {
inline int statx_errno = 0;  // 0: pass through
// Indexing a name that was not called inserts a zero, so expecting 0 needs no special lookup.
inline std::map<std::string, int> calls;
// RTLD_NEXT skips this binary's own definition; an ordinary lookup could find the wrapper again
// and recurse without end. F has to match the C signature exactly, because dlsym yields an untyped
// pointer.
template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace seam

extern "C" {
// C linkage gives these definitions the plain libc symbol names, so calls made by the library
// under test land here. The count rises before the injected failure, so refused calls are counted
// too.
int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* buf) {
    seam::calls["statx"]++;
    if (seam::statx_errno != 0) {
        errno = seam::statx_errno;
        return -1;
    }
    return seam::real<int (*)(int, const char*, int, unsigned, struct statx*)>("statx")(dirfd, path, flags, mask, buf);
}
int stat64(const char* path, struct stat64* st) {
    seam::calls["stat64"]++;
    return seam::real<int (*)(const char*, struct stat64*)>("stat64")(path, st);
}
int lstat64(const char* path, struct stat64* st) {
    seam::calls["lstat64"]++;
    return seam::real<int (*)(const char*, struct stat64*)>("lstat64")(path, st);
}
int fstat64(int fd, struct stat64* st) {
    seam::calls["fstat64"]++;
    return seam::real<int (*)(int, struct stat64*)>("fstat64")(fd, st);
}
int fstatat64(int fd, const char* path, struct stat64* st, int flags) {
    seam::calls["fstatat64"]++;
    return seam::real<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(fd, path, st, flags);
}
}

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::path::Path;
using ::vesk::sys::fs::unix::FileAttr;
using ::vesk::sys::fs::unix::Mode;
using ::vesk::sys::fs::unix::STATX_SUPPORT;

using kelm_test::P;

// Scoped reset of the shared state. The destructor also runs when an ASSERT leaves the test early,
// so neither an injected errno nor a cached verdict reaches the next test. Counts are cleared only
// on construction, so file setup belongs before the guard.
struct Fresh {
    explicit Fresh(int err) {
        seam::statx_errno = err;
        seam::calls.clear();
        STATX_SUPPORT.store(0);
    }
    ~Fresh() {
        seam::statx_errno = 0;
        STATX_SUPPORT.store(0);
    }
};

TEST(StatxFallback, UnusableStatxIsProbedOnceThenTheStatFamilyServes) {
    kelm_test::TempDir d;
    std::string f = d / "f";
    close(creat(f.c_str(), 0600));
    ASSERT_EQ(symlink("f", (d / "l").c_str()), 0);
    for (int err : {ENOSYS, EPERM}) {
        SCOPED_TRACE(err == ENOSYS ? "statx missing" : "statx refused");
        Fresh fresh(err);
        auto first = ::vesk::sys::fs::metadata(P(f));
        ASSERT_TRUE(first.is_ok());
        EXPECT_EQ(seam::calls["statx"], 2);  // the request and the probe
        EXPECT_EQ(seam::calls["stat64"], 1);
        // Both errors must lead to the same verdict, unusable, after the probe has failed as well.
        EXPECT_EQ(STATX_SUPPORT.load(), 2);
        // struct stat carries no birth time, so metadata from the fallback can only report that
        // creation time is missing.
        EXPECT_EQ(kelm_test::fmt<"{}">(first.value().created().error()),
                  "creation time is not available on this platform currently");

        // Every reader now goes straight to its stat call.
        int fd = open(f.c_str(), O_RDONLY);
        auto link = ::vesk::sys::fs::symlink_metadata(P(d / "l"));
        auto by_fd = ::vesk::sys::fs::unix::fstat_fd(fd);
        int dfd = open(d.path().c_str(), O_RDONLY | O_DIRECTORY);
        auto entry = ::vesk::sys::fs::unix::fstatat_nofollow(dfd, "l");
        close(fd);
        close(dfd);
        // Still the two calls from the first request: three further reads added none.
        EXPECT_EQ(seam::calls["statx"], 2);
        EXPECT_EQ(seam::calls["lstat64"], 1);
        EXPECT_EQ(seam::calls["fstat64"], 1);
        EXPECT_EQ(seam::calls["fstatat64"], 1);
        EXPECT_TRUE(link.value().file_type().is_symlink());
        EXPECT_TRUE(by_fd.value().file_type().is_file());
        EXPECT_TRUE(entry.value().file_type().is_symlink());
        // The mode keeps the file type bits: 0100000 for a regular file plus the permissions 0600.
        EXPECT_EQ(by_fd.value().perm().mode, 0100600u);
    }
}

TEST(StatxFallback, FailedRequestOfAWorkingStatxProbesOnlyWhileUndecided) {
    kelm_test::TempDir d;
    Fresh fresh(0);
    auto missing = ::vesk::sys::fs::metadata(P(d / "missing"));
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(seam::calls["statx"], 2);  // the probe answered EFAULT
    // A working statx that reports a missing file is believed; the request is not repeated through
    // stat64.
    EXPECT_EQ(seam::calls["stat64"], 0);
    EXPECT_EQ(STATX_SUPPORT.load(), 1);
    auto again = ::vesk::sys::fs::metadata(P(d / "missing"));
    EXPECT_EQ(again.error().kind(), ErrorKind::NotFound);
    // Two calls from the first failure plus one now: with support known to be 1, the probe is
    // skipped.
    EXPECT_EQ(seam::calls["statx"], 3);

    // After a success, a failure is reported without any probe.
    STATX_SUPPORT.store(0);
    seam::calls.clear();
    ASSERT_TRUE(::vesk::sys::fs::metadata(P(d.path())).is_ok());
    EXPECT_EQ(STATX_SUPPORT.load(), 1);
    EXPECT_TRUE(::vesk::sys::fs::metadata(P(d / "missing")).is_err());
    // One successful call and one failing call. A probe would have made it three.
    EXPECT_EQ(seam::calls["statx"], 2);
}

TEST(Metadata, SnapshotFromStatxFollowsOrNotAndKnowsBirthTimes) {
    kelm_test::TempDir d;
    std::string f = d / "f";
    int fd = creat(f.c_str(), 0640);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);
    ASSERT_EQ(symlink(f.c_str(), (d / "l").c_str()), 0);
    Fresh fresh(0);
    auto m = ::vesk::sys::fs::metadata(P(d / "l"));
    auto l = ::vesk::sys::fs::symlink_metadata(P(d / "l"));
    ASSERT_TRUE(m.is_ok() && l.is_ok());
    struct stat64 st;
    // The reference values come from the target itself, so equal inode numbers show that metadata
    // on the link followed it.
    ASSERT_EQ(::stat64(f.c_str(), &st), 0);
    const struct stat64& a = m.value().stat;
    EXPECT_EQ(a.st_dev, st.st_dev);
    EXPECT_EQ(a.st_ino, st.st_ino);
    EXPECT_EQ(a.st_mode, st.st_mode);
    EXPECT_EQ(a.st_size, 5);
    EXPECT_EQ(a.st_nlink, st.st_nlink);
    EXPECT_EQ(a.st_uid, st.st_uid);
    EXPECT_EQ(a.st_blocks, st.st_blocks);
    EXPECT_EQ(a.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(a.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    EXPECT_EQ(m.value().modified().value().inner.t.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(l.value().stat.st_mode & S_IFMT, static_cast<u32>(S_IFLNK));
    ASSERT_TRUE(m.value().statx_extra.is_some());

    // procfs records no birth time, so statx works but leaves that field out. The message
    // therefore blames the filesystem, unlike the platform message of the fallback.
    auto proc = ::vesk::sys::fs::metadata(P("/proc/self/status"));
    ASSERT_TRUE(proc.is_ok());
    EXPECT_EQ(proc.value().size(), 0u);
    EXPECT_EQ(kelm_test::fmt<"{}">(proc.value().created().error()), "creation time is not available for the filesystem");

    // The explicit length keeps the embedded NUL. Such a path cannot be passed as a C string and
    // is rejected as invalid input.
    std::string nul("a\0b", 3);
    EXPECT_EQ(::vesk::sys::fs::metadata(P(nul)).error().kind(), ErrorKind::InvalidInput);
}

// The octal part is padded to six digits, and the letters follow only for a known type: 0644 has
// no type bits and 0140755 is a socket, so both stay bare. Set-id and sticky bits replace the
// execute letter, in lower case if execute is set and in upper case if not: 0104755 gives rws for
// the owner, 0106644 gives rwS and r-S.
TEST(ModeForm, OctalAndLetters) {
    struct Case {
        u32 mode;
        const char* text;
    } cases[] = {
        {0100644, "0o100644 (-rw-r--r--)"}, {041777, "0o041777 (drwxrwxrwt)"}, {0104755, "0o104755 (-rwsr-xr-x)"},
        {0120777, "0o120777 (lrwxrwxrwx)"}, {0140755, "0o140755"},              {0644, "0o000644"},
        {0106644, "0o106644 (-rwSr-Sr--)"}, {041776, "0o041776 (drwxrwxrwT)"},  {0101777, "0o101777 (-rwxrwxrwx)"},
        {010600, "0o010600 (prw-------)"},  {020620, "0o020620 (crw--w----)"},  {060660, "0o060660 (brw-rw----)"},
        {0102070, "0o102070 (----rws---)"},
    };
    for (const Case& c : cases) {
        Mode m{c.mode};
        EXPECT_EQ(kelm_test::fmt<"{:?}">(m), c.text) << std::oct << c.mode;
        EXPECT_EQ(kelm_test::fmt<"{:>40?}">(m), c.text) << "width is not applied";
    }
    ::vesk::sys::fs::unix::FileType t{040755};
    EXPECT_EQ(kelm_test::fmt<"{:?}">(t), "FileType { mode: 0o040755 (drwxr-xr-x) }");
}

}  // namespace
