// Descriptor operations on the standard streams: replacing a standard
// descriptor, and the failure paths of the takeover, each of which must
// close what it opened and leave the stream's descriptor alone. The C
// library's open64, fcntl and dup2 are interposed to fail on request.
#include <vesk/os/unix/io.hpp>

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {
// errno that the next call of each function fails with; 0: pass through.
std::atomic<int> fail_open{0}, fail_dupfd{0}, fail_dup2{0};
std::atomic<int> open_calls{0};
}  // namespace

extern "C" int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = va_arg(ap, mode_t);
    va_end(ap);
    using Real = int (*)(const char*, int, ...);
    Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "open64"));
    open_calls++;
    if (int e = fail_open.exchange(0)) {
        errno = e;
        return -1;
    }
    return real(path, flags, mode);
}

extern "C" int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    long arg = va_arg(ap, long);
    va_end(ap);
    using Real = int (*)(int, int, ...);
    Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fcntl"));
    if (cmd == F_DUPFD_CLOEXEC) {
        if (int e = fail_dupfd.exchange(0)) {
            errno = e;
            return -1;
        }
    }
    return real(fd, cmd, arg);
}

extern "C" int dup2(int from, int to) noexcept {
    using Real = int (*)(int, int);
    Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "dup2"));
    if (int e = fail_dup2.exchange(0)) {
        errno = e;
        return -1;
    }
    return real(from, to);
}

namespace {

namespace io = ::vesk::os::unix::io;
using ::vesk::os::fd::owned::BorrowedFd;
using ::vesk::os::fd::owned::OwnedFd;

std::set<int> open_fds() {
    std::set<int> fds;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') fds.insert(atoi(e->d_name));
    fds.erase(dirfd(d));
    closedir(d);
    return fds;
}

// Device and inode: what a descriptor refers to.
std::pair<dev_t, ino_t> identity(int fd) {
    struct stat st;
    fstat(fd, &st);
    return {st.st_dev, st.st_ino};
}

int pipe_end() {
    int p[2];
    (void)!pipe(p);
    close(p[1]);
    return p[0];
}

TEST(ReplaceStdioFd, ReplacesAndClosesTheSourceInEveryCase) {
    int target = pipe_end();
    int source = pipe_end();
    auto src_id = identity(source);
    ASSERT_TRUE(io::replace_stdio_fd(BorrowedFd{target}, OwnedFd::from_raw_fd(source)).is_ok());
    EXPECT_EQ(identity(target), src_id);
    EXPECT_EQ(fcntl(source, F_GETFD), -1);  // closed

    int other = pipe_end();
    auto before = identity(target);
    fail_dup2 = EBUSY;
    auto r = io::replace_stdio_fd(BorrowedFd{target}, OwnedFd::from_raw_fd(other));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error().value(), EBUSY);
    EXPECT_EQ(fcntl(other, F_GETFD), -1);  // closed although dup2 failed
    EXPECT_EQ(identity(target), before);

    // The source already is the target: it stays open.
    ASSERT_TRUE(io::replace_stdio_fd(BorrowedFd{target}, OwnedFd::from_raw_fd(target)).is_ok());
    EXPECT_NE(fcntl(target, F_GETFD), -1);
    EXPECT_EQ(identity(target), before);
    close(target);
}

// Each failing step of the takeover of standard input: its error comes
// back, no descriptor is left behind, and descriptor 0 is what it was.
TEST(TakeFd, EveryFailureClosesWhatItOpened) {
    ::vesk::io::stdio::Stdin in = ::vesk::io::stdio::stdin();
    struct Case {
        const char* name;
        std::atomic<int>* fail;
        int err;
    } cases[] = {
        {"open /dev/null", &fail_open, ENFILE},
        {"duplicate", &fail_dupfd, EMFILE},
        {"dup2", &fail_dup2, EBUSY},
    };
    for (const Case& c : cases) {
        auto fds = open_fds();
        auto id0 = identity(0);
        *c.fail = c.err;
        auto r = io::StdioExt<::vesk::io::stdio::Stdin>::take_fd(in);
        ASSERT_TRUE(r.is_err()) << c.name;
        EXPECT_EQ(r.error().raw_os_error().value(), c.err) << c.name;
        EXPECT_EQ(open_fds(), fds) << c.name;
        EXPECT_EQ(identity(0), id0) << c.name;
    }
}

// An interrupted open of /dev/null is tried again.
TEST(TakeFd, InterruptedOpenIsRetried) {
    int saved = fcntl(0, F_DUPFD_CLOEXEC, 10);
    auto fds = open_fds();
    open_calls = 0;
    fail_open = EINTR;
    auto r = io::StdioExt<::vesk::io::stdio::Stdin>::take_fd(::vesk::io::stdio::stdin());
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(open_calls.load(), 2);
    struct stat null_st, st0;
    stat("/dev/null", &null_st);
    fstat(0, &st0);
    EXPECT_EQ(st0.st_rdev, null_st.st_rdev);
    EXPECT_EQ(identity(r.value().as_raw_fd()), identity(saved));
    // Only the taken descriptor is new.
    auto now = open_fds();
    now.erase(r.value().as_raw_fd());
    EXPECT_EQ(now, fds);
    dup2(saved, 0);
    close(saved);
}

}  // namespace
