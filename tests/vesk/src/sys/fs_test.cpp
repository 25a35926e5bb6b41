#include <vesk/sys/fs.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <temp_dir.hpp>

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

Path P(const std::string& s) { return Path::new_({reinterpret_cast<const u8*>(s.data()), s.size()}); }

void put(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    chmod(path.c_str(), mode);
}

std::string get(const std::string& path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

bool exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

mode_t mode_of(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(Copy, ContentsAndPermissionsWithoutPrivilegeBits) {
    kelm_test::TempDir d;
    put(d / "src", "payload", 06755);
    auto n = ::vesk::sys::fs::copy(P(d / "src"), P(d / "dst"));
    ASSERT_TRUE(n.is_ok()) << kelm_test::fmt<"{}">(n.error());
    EXPECT_EQ(n.value(), 7u);
    EXPECT_EQ(get(d / "dst"), "payload");
    EXPECT_EQ(mode_of(d / "dst") & 07777, 0755u);

    // An existing destination gets the source's bits as well.
    put(d / "old", "longer old contents", 0600);
    put(d / "src2", "new", 0640);
    ASSERT_TRUE(::vesk::sys::fs::copy(P(d / "src2"), P(d / "old")).is_ok());
    EXPECT_EQ(get(d / "old"), "new");
    EXPECT_EQ(mode_of(d / "old") & 07777, 0640u);

    put(d / "empty", "");
    auto z = ::vesk::sys::fs::copy(P(d / "empty"), P(d / "empty2"));
    ASSERT_TRUE(z.is_ok());
    EXPECT_EQ(z.value(), 0u);
    EXPECT_EQ(get(d / "empty2"), "");

    auto proc = ::vesk::sys::fs::copy(P("/proc/self/status"), P(d / "status"));
    ASSERT_TRUE(proc.is_ok());
    EXPECT_GT(proc.value(), 100u);
    EXPECT_EQ(get(d / "status").size(), proc.value());
}

TEST(Copy, OntoItselfOrFromADirectoryFailsAndTouchesNothing) {
    kelm_test::TempDir d;
    put(d / "s", "keep me");
    ASSERT_EQ(link((d / "s").c_str(), (d / "hard").c_str()), 0);
    ASSERT_EQ(symlink((d / "s").c_str(), (d / "soft").c_str()), 0);
    for (const char* to : {"s", "hard", "soft"}) {
        auto r = ::vesk::sys::fs::copy(P(d / "s"), P(d / to));
        ASSERT_TRUE(r.is_err()) << to;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput) << to;
        EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "the source and destination are the same file") << to;
        EXPECT_EQ(get(d / "s"), "keep me") << to;
    }
    ASSERT_EQ(mkdir((d / "dir").c_str(), 0755), 0);
    auto r = ::vesk::sys::fs::copy(P(d / "dir"), P(d / "out"));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "the source path is neither a regular file nor a symlink to a regular file");
    EXPECT_FALSE(exists(d / "out"));
}

TEST(Copy, LargeFileIsByteIdentical) {
    kelm_test::TempDir d;
    const size_t kSize = size_t{256} << 20;
    {
        int fd = open((d / "big").c_str(), O_WRONLY | O_CREAT, 0644);
        std::vector<unsigned char> chunk(1 << 20);
        for (size_t off = 0; off < kSize; off += chunk.size()) {
            for (size_t i = 0; i < chunk.size(); i += 64) chunk[i] = static_cast<unsigned char>((off + i) * 2654435761u >> 13);
            ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        }
        close(fd);
    }
    auto n = ::vesk::sys::fs::copy(P(d / "big"), P(d / "copy"));
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), kSize);
    EXPECT_EQ(system(("cmp -s '" + (d / "big") + "' '" + (d / "copy") + "'").c_str()), 0);
}

TEST(Copy, OntoANamedPipeWritesThroughTheLoopAndKeepsItsMode) {
    kelm_test::TempDir d;
    put(d / "s", "through the pipe", 0600);
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0622), 0);
    ASSERT_EQ(chmod((d / "fifo").c_str(), 0622), 0);
    int rd = open((d / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    auto n = ::vesk::sys::fs::copy(P(d / "s"), P(d / "fifo"));
    ASSERT_TRUE(n.is_ok());
    char buf[64] = {};
    ASSERT_EQ(read(rd, buf, sizeof buf), 16);
    close(rd);
    EXPECT_STREQ(buf, "through the pipe");
    EXPECT_EQ(mode_of(d / "fifo") & 07777, 0622u);
}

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

TEST(RemoveDirAll, ErrorsAndRefusals) {
    kelm_test::TempDir d;
    put(d / "file", "f");
    auto f = ::vesk::sys::fs::remove_dir_all(P(d / "file"));
    ASSERT_TRUE(f.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(f.error()), "Not a directory (os error 20)");
    EXPECT_EQ(f.error().kind(), ErrorKind::NotADirectory);
    EXPECT_EQ(::vesk::sys::fs::remove_dir_all(P(d / "missing")).error().kind(), ErrorKind::NotFound);

    ASSERT_EQ(mkdir((d / "x").c_str(), 0755), 0);
    put(d / "x/keep", "k");
    for (std::string p : {d / "x/..", d / "x/.", d / "x/../", std::string("."), std::string(".."), d / "x/./"}) {
        auto r = ::vesk::sys::fs::remove_dir_all(P(p));
        ASSERT_TRUE(r.is_err()) << p;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput) << p;
    }
    EXPECT_EQ(get(d / "x/keep"), "k");
    EXPECT_EQ(get(d / "file"), "f");
    // A name that merely starts with dots is an ordinary directory.
    ASSERT_EQ(mkdir((d / "...").c_str(), 0755), 0);
    EXPECT_TRUE(::vesk::sys::fs::remove_dir_all(P(d / "...")).is_ok());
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

TEST(Links, ReadLinkExistsCanonicalizeHardLink) {
    kelm_test::TempDir d;
    put(d / "file", "f");
    ASSERT_EQ(symlink("nowhere", (d / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("file", (d / "ln").c_str()), 0);

    auto t = ::vesk::sys::fs::read_link(P(d / "dangling"));
    ASSERT_TRUE(t.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{:?}">(t.value()), "\"nowhere\"");

    EXPECT_FALSE(::vesk::sys::fs::exists(P(d / "dangling")).value());
    EXPECT_TRUE(::vesk::sys::fs::exists(P(d / "ln")).value());
    auto under = ::vesk::sys::fs::exists(P(d / "file/x"));
    ASSERT_TRUE(under.is_err());
    EXPECT_EQ(under.error().kind(), ErrorKind::NotADirectory);

    ASSERT_EQ(mkdir((d / "sub").c_str(), 0755), 0);
    auto c = ::vesk::sys::fs::canonicalize(P(d / "sub/.././ln"));
    ASSERT_TRUE(c.is_ok());
    char real[4096];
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

    ASSERT_TRUE(::vesk::sys::fs::symlink(P("file"), P(d / "ln3")).is_ok());
    ASSERT_TRUE(::vesk::sys::fs::rename(P(d / "ln3"), P(d / "ln4")).is_ok());
    EXPECT_EQ(get(d / "ln4"), "f");
    std::string nul("a\0b", 3);
    EXPECT_EQ(::vesk::sys::fs::rename(P(d / "ln4"), P(nul)).error().kind(), ErrorKind::InvalidInput);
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
    EXPECT_EQ(mode_of(d / "file") & 07777, 0644u);

    ASSERT_TRUE(::vesk::sys::fs::set_permissions_nofollow(P(d / "file"), 0600).is_ok());
    EXPECT_EQ(mode_of(d / "file") & 07777, 0600u);
    // No reader on the pipe and no read permission: must neither block nor fail.
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0200), 0);
    ASSERT_TRUE(::vesk::sys::fs::set_permissions_nofollow(P(d / "fifo"), 0640).is_ok());
    EXPECT_EQ(mode_of(d / "fifo") & 07777, 0640u);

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
    t.modified = ::vesk::time::SystemTime{{{777, 0}}};
    ASSERT_TRUE(::vesk::sys::fs::set_times_nofollow(P(d / "ln"), t).is_ok());
    ASSERT_EQ(lstat((d / "ln").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 777);
    ASSERT_EQ(stat((d / "file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 12345);
}

namespace fsu = ::vesk::sys::fs::unix;

struct Owner {
    uid_t uid;
    gid_t gid;
    bool operator==(const Owner&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Owner& w) { return o << w.uid << ":" << w.gid; }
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
    Owner before = owner(d / "ln", false);

    ASSERT_TRUE(fsu::chown(P(d / "ln"), 1234, 5678).is_ok());
    EXPECT_EQ(owner(d / "file"), (Owner{1234, 5678}));
    EXPECT_EQ(owner(d / "ln", false), before) << "chown follows the link";

    ASSERT_TRUE(fsu::lchown(P(d / "ln"), 4321, 8765).is_ok());
    EXPECT_EQ(owner(d / "ln", false), (Owner{4321, 8765}));
    EXPECT_EQ(owner(d / "file"), (Owner{1234, 5678})) << "lchown leaves the target";

    // All ones leaves that id as it is.
    int fd = open((d / "file").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(fsu::fchown(fd, 42, ~0u).is_ok());
    EXPECT_EQ(owner(d / "file"), (Owner{42, 5678}));
    close(fd);

    auto missing = fsu::chown(P(d / "missing"), 1, 1);
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(*fsu::fchown(-1, 1, 1).error().raw_os_error(), EBADF);
}

TEST(NamedPipe, CreatedWithTheModeUnderTheUmask) {
    kelm_test::TempDir d;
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
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only system calls after the change: the child's root is gone.
        if (fsu::chroot(P(d.path())).is_err()) _exit(10);
        struct stat st;
        if (stat("/marker", &st) != 0 || st.st_size != 1) _exit(11);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: chroot failed, 11: /marker not found inside";
    EXPECT_TRUE(exists(d / "marker")) << "the parent's root is untouched";
}

}  // namespace
