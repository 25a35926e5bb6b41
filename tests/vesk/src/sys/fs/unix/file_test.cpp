/*
 * Checks opening files, operations on an open descriptor, and reading links. The option tests
 * first compare computed flags without touching the disk, then open real files and ask the kernel
 * what it applied. Wrappers for readlink and ftruncate64 record calls before passing them on,
 * which lets the tests see buffer sizes and whether a system call was made at all. Those records
 * are global, so a test resets the one it needs right before the calls it measures.
 */
#include <vesk/sys/fs/unix/file.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <temp_dir.hpp>
#include <test_path.hpp>
#include <vesk/fs.hpp>

namespace calls {
inline std::vector<size_t> readlink_sizes;
inline int ftruncates = 0;
}  // namespace calls

extern "C" {
// Records the size of the buffer offered, not the length returned, so the growth of the buffer
// becomes visible. RTLD_NEXT reaches the libc function behind this wrapper.
ssize_t readlink(const char* path, char* buf, size_t n) {
    calls::readlink_sizes.push_back(n);
    return reinterpret_cast<ssize_t (*)(const char*, char*, size_t)>(dlsym(RTLD_NEXT, "readlink"))(path, buf, n);
}
int ftruncate64(int fd, off64_t len) {
    calls::ftruncates++;
    return reinterpret_cast<int (*)(int, off64_t)>(dlsym(RTLD_NEXT, "ftruncate64"))(fd, len);
}
}

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::path::Path;
using ::vesk::sys::fs::unix::File;
using ::vesk::sys::fs::unix::OpenOptions;

using kelm_test::P;

// Builds options from one letter per flag; order does not matter and unknown letters are ignored.
// For example, "atn" sets append, truncate and create_new.
OpenOptions Opts(const char* spec) {
    OpenOptions o;
    for (const char* c = spec; *c; c++) {
        switch (*c) {
            case 'r': o.read = true; break;
            case 'w': o.write = true; break;
            case 'a': o.append = true; break;
            case 't': o.truncate = true; break;
            case 'c': o.create = true; break;
            case 'n': o.create_new = true; break;
        }
    }
    return o;
}

constexpr const char* kNoAccess = "must specify at least one of read, write, or append access";
constexpr const char* kNeedsWrite = "creating or truncating a file requires write or append access";

TEST(OpenFlags, EveryCombinationOfTheSixBooleans) {
    // Expected flags computed independently of the implementation's order
    // of checks; -1 and -2 stand for the two errors.
    for (int bits = 0; bits < 64; bits++) {
        // Each bit of the counter is one flag, so 64 values cover every combination. For example,
        // 5 is read plus append and expects O_RDWR | O_APPEND | O_CLOEXEC.
        OpenOptions o;
        o.read = bits & 1, o.write = bits & 2, o.append = bits & 4;
        o.truncate = bits & 8, o.create = bits & 16, o.create_new = bits & 32;
        int want;
        bool creating = o.truncate || o.create || o.create_new;
        // Without any access flag, the error depends on whether creation was asked for: 0 expects
        // the missing access message, while 16 (create alone) expects the one about write access.
        if (!o.read && !o.write && !o.append) want = creating ? -2 : -1;
        else if (!o.write && !o.append && creating) want = -2;
        else if (o.append && o.truncate && !o.create_new) want = -2;
        else {
            // Append takes precedence over write: with append set, write changes nothing and only
            // read decides between O_RDWR and O_WRONLY.
            int access = o.append ? (o.read ? O_RDWR : O_WRONLY) | O_APPEND : o.read && o.write ? O_RDWR : o.write ? O_WRONLY : O_RDONLY;
            // create_new overrides create and truncate. Thus 42 (write, truncate, create_new)
            // expects O_CREAT | O_EXCL without O_TRUNC.
            int creation = o.create_new ? O_CREAT | O_EXCL : o.create && o.truncate ? O_CREAT | O_TRUNC : o.create ? O_CREAT : o.truncate ? O_TRUNC : 0;
            want = O_CLOEXEC | access | creation;
        }
        auto r = o.open_flags();
        if (want < 0) {
            ASSERT_TRUE(r.is_err()) << "bits " << bits;
            EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), want == -1 ? kNoAccess : kNeedsWrite) << "bits " << bits;
            EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
        } else {
            ASSERT_TRUE(r.is_ok()) << "bits " << bits;
            EXPECT_EQ(r.value(), want) << "bits " << bits;
        }
    }
    EXPECT_EQ(Opts("atn").open_flags().value(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC);
    EXPECT_EQ(Opts("wtcn").open_flags().value(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
    // Custom flags add, but never change the access mode.
    OpenOptions c = Opts("r");
    c.custom_flags = O_RDWR | O_NOFOLLOW;
    // The O_RDWR in the custom flags is masked out, while O_NOFOLLOW survives.
    EXPECT_EQ(c.open_flags().value(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

TEST(OpenFile, CreateNewWithAppendUsesMode0666AndCloseOnExec) {
    kelm_test::TempDir d;
    // With an empty umask the file shows the requested mode in full. The umask belongs to the
    // process, so it is restored before an assertion can leave the test.
    mode_t old = umask(0);
    auto f = File::open(P(d / "n"), Opts("atn"));
    umask(old);
    ASSERT_TRUE(f.is_ok());
    struct stat st;
    ASSERT_EQ(fstat(f.value().as_raw_fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_TRUE(fcntl(f.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(fcntl(f.value().as_raw_fd(), F_GETFL) & (O_ACCMODE | O_APPEND), O_WRONLY | O_APPEND);
    // The file exists now, so O_EXCL must make the same open fail.
    auto again = File::open(P(d / "n"), Opts("atn"));
    ASSERT_TRUE(again.is_err());
    EXPECT_EQ(again.error().kind(), ErrorKind::AlreadyExists);
}

TEST(OpenFile, NoFollowOnALinkIsAFilesystemLoop) {
    kelm_test::TempDir d;
    ASSERT_EQ(symlink("target", (d / "l").c_str()), 0);
    OpenOptions o = Opts("r");
    // The link's target does not exist, so following it would give NotFound instead of the loop
    // error.
    o.custom_flags = O_NOFOLLOW;
    auto f = File::open(P(d / "l"), o);
    ASSERT_TRUE(f.is_err());
    EXPECT_EQ(f.error().kind(), ErrorKind::FilesystemLoop);
    EXPECT_EQ(*f.error().raw_os_error(), ELOOP);
}

TEST(OpenFile, DebugFormsOfOptionsAndFile) {
    EXPECT_EQ(kelm_test::fmt<"{:?}">(Opts("rc")),
              "OpenOptions { read: true, write: false, append: false, truncate: false, create: true, create_new: false, "
              "custom_flags: 0, mode: 0o000666 }");
    kelm_test::TempDir d;
    std::string f = d / "dbg";
    close(creat(f.c_str(), 0644));
    auto file = File::open(P(f), Opts("r"));
    ASSERT_TRUE(file.is_ok());
    int fd = file.value().as_raw_fd();
    EXPECT_EQ(kelm_test::fmt<"{:?}">(file.value()),
              "File { fd: " + std::to_string(fd) + ", path: \"" + f + "\", read: true, write: false }");
    auto w = File::open(P(f), Opts("wa"));
    // Cuts the text at ", read" to leave out the descriptor number and path, which the check above
    // already covers. Append counts as write access here.
    EXPECT_EQ(kelm_test::fmt<"{:?}">(w.value()).substr(kelm_test::fmt<"{:?}">(w.value()).find(", read")),
              ", read: false, write: true }");
    // A descriptor that is not open: no path, no access fields.
    ASSERT_EQ(fcntl(999, F_GETFD), -1);
    File closed(::vesk::sys::fd::unix::FileDesc::from_raw_fd(999));
    EXPECT_EQ(kelm_test::fmt<"{:?}">(closed), "File { fd: 999 }");
}

TEST(FileOps, SetLenTimesCloneAndPositionedIo) {
    kelm_test::TempDir d;
    auto f = File::open(P(d / "ops"), Opts("rwc"));
    ASSERT_TRUE(f.is_ok());
    const File& file = f.value();

    calls::ftruncates = 0;
    // 2^63 is one more than a signed 64-bit offset can hold. It must be refused before the system
    // call, hence the count of zero.
    auto big = file.truncate(u64{1} << 63);
    ASSERT_TRUE(big.is_err());
    EXPECT_EQ(big.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(calls::ftruncates, 0);
    ASSERT_TRUE(file.truncate(10).is_ok());
    EXPECT_EQ(calls::ftruncates, 1);
    EXPECT_EQ(file.file_attr().value().size(), 10u);

    // Only the modification time: the access time stays.
    struct timespec ts[2] = {{1000, 5}, {2000, 6}};
    // Sets both times to known, different values, so the later checks can tell a preserved access
    // time from a rewritten one.
    ASSERT_EQ(futimens(file.as_raw_fd(), ts), 0);
    ::vesk::sys::fs::unix::FileTimestamps only_mtime;
    only_mtime.modified = ::vesk::time::SystemTime{{{3000, 7}}};
    ASSERT_TRUE(file.set_times(only_mtime).is_ok());
    struct stat st;
    ASSERT_EQ(fstat(file.as_raw_fd(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000);
    EXPECT_EQ(st.st_atim.tv_nsec, 5);
    EXPECT_EQ(st.st_mtim.tv_sec, 3000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);

    auto c = file.duplicate();
    ASSERT_TRUE(c.is_ok());
    // The copy must stay clear of descriptors 0 to 2, the standard streams.
    EXPECT_GE(c.value().as_raw_fd(), 3);
    EXPECT_TRUE(fcntl(c.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC);

    ASSERT_TRUE(file.set_permissions(0600).is_ok());
    EXPECT_EQ(file.file_attr().value().perm().mode & 07777, 0600u);
    ASSERT_TRUE(file.fsync().is_ok());
    ASSERT_TRUE(file.datasync().is_ok());
}

// A result as long as the buffer may have been cut off, so it is not trusted and the call is
// repeated with twice the size. A target of 255 bytes fits in 256 at once, one of 256 needs a
// second call with 512, and one of 600 goes through 256 and 512 to 1024.
TEST(ReadLink, BufferDoublesWhileTheTargetFillsIt) {
    kelm_test::TempDir d;
    struct Case {
        usize len;
        std::vector<size_t> sizes;
    } cases[] = {{1, {256}}, {255, {256}}, {256, {256, 512}}, {600, {256, 512, 1024}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target of " << c.len << " bytes");
        // The targets do not exist; symlink stores the text without checking it.
        std::string target(c.len, 't');
        std::string link = d / ("l" + std::to_string(c.len));
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        calls::readlink_sizes.clear();
        auto r = ::vesk::sys::fs::unix::readlink(link.c_str());
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.value().as_bytes().ptr), r.value().as_bytes().len), target);
        // The spare room of the buffer is given back, so the capacity equals the target's length.
        EXPECT_EQ(r.value().capacity(), c.len);
        EXPECT_EQ(calls::readlink_sizes, c.sizes);
    }
    // The OS answers EINVAL for a path that is not a link, which maps to InvalidInput.
    close(creat((d / "plain").c_str(), 0644));
    auto e = ::vesk::sys::fs::unix::readlink((d / "plain").c_str());
    ASSERT_TRUE(e.is_err());
    EXPECT_EQ(e.error().kind(), ErrorKind::InvalidInput);
}

}  // namespace
