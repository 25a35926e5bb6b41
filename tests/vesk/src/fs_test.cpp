/*
 * Exercises whole-file reads and writes, open handles, recursive directory creation, metadata
 * text, locks and copying on real files, mostly inside a temporary directory. The extern "C"
 * definitions stand in for the C library's functions of the same names, forward to the real ones
 * and, while a flag is set, append an entry to a shared list. Some tests compare that list with an
 * exact sequence, so a change in the order or number of system calls fails them even when the data
 * is right. List and flag are plain globals without locking, so recorded work has to stay on one
 * thread.
 */
#include <vesk/fs.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fmt_text.hpp>
#include <fs_files.hpp>
#include <gtest/gtest.h>
#include <temp_dir.hpp>
#include <test_path.hpp>
#include <vesk/io/buffered/bufreader.hpp>
#include <vesk/sys/fs/unix/cfm.hpp>
#include <std_text.hpp>

// Records the calls the library makes while `recording` is set.
namespace trace {
// Off by default, so that set-up and checks outside a recorded stretch leave no entries.
inline bool recording = false;
inline std::vector<std::string> calls;
inline void add(const std::string& s) {
    if (recording) calls.push_back(s);
}
template <class F>
F real(const char* name) {
    // RTLD_NEXT searches the objects loaded after this one, which finds the C library's function;
    // a plain call by name would come back to the wrapper and recurse without end. Nothing checks
    // the cast, so F has to match the real signature exactly.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace trace

extern "C" {
int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = va_arg(ap, int);
    va_end(ap);
    trace::add("open");
    return trace::real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}
int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* buf) {
    trace::add("statx");
    return trace::real<int (*)(int, const char*, int, unsigned, struct statx*)>("statx")(dirfd, path, flags, mask, buf);
}
ssize_t read(int fd, void* buf, size_t n) {
    // The real call comes first here because the entry includes its result, as in "read(100)=100".
    ssize_t r = trace::real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
    trace::add("read(" + std::to_string(n) + ")=" + std::to_string(r));
    return r;
}
off64_t lseek64(int fd, off64_t off, int whence) {
    // Only whence is recorded: "lseek(1)" is SEEK_CUR and "lseek(2)" is SEEK_END.
    trace::add("lseek(" + std::to_string(whence) + ")");
    return trace::real<off64_t (*)(int, off64_t, int)>("lseek64")(fd, off, whence);
}
int close(int fd) {
    trace::add("close");
    return trace::real<int (*)(int)>("close")(fd);
}
int mkdir(const char* path, mode_t mode) {
    int r = trace::real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
    std::string p(path);
    auto slash = p.find("/kelm-test-");
    // Cuts everything up to and including the temporary directory's own name, so that expectations
    // do not depend on its random part: "/tmp/kelm-test-X/a/b" becomes "a/b". For the directory
    // itself the second find gives npos, npos + 1 wraps to 0 and the path stays whole.
    if (slash != std::string::npos) p = p.substr(p.find('/', slash + 1) + 1);
    trace::add("mkdir " + p + (r == 0 ? "" : " errno " + std::to_string(errno)));
    return r;
}
}

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::fs::File;
using ::vesk::fs::OpenOptions;
using ::vesk::path::Path;
using namespace kelm_test::files;

using kelm_test::P;
::core::Slice<u8> B(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }
std::string S(const ::alloc::vec::Vec<u8>& v) { return std::string(reinterpret_cast<const char*>(v.as_ptr()), v.len()); }

// Starts an empty list and records until the scope ends or the test clears the flag itself. The
// entries outlive the object, but the next Recording wipes them, so they must be compared or
// copied before that. Two of them cannot nest.
struct Recording {
    Recording() {
        trace::calls.clear();
        trace::recording = true;
    }
    ~Recording() { trace::recording = false; }
};

// The reported size gives the first read its length of 100. A file may have grown since, so only a
// read that returns 0 proves the end. That 32-byte probe leaves the capacity at 100, so looking
// for the end does not make the vector grow.
TEST(FsWholeFile, RegularFileReadsSizeThenProbesEnd) {
    kelm_test::TempDir d;
    std::string f = d / "f";
    ASSERT_TRUE(::vesk::fs::write::inner(P(f), B(std::string(100, 'q'))).is_ok());
    std::vector<std::string> seen;
    {
        Recording r;
        auto v = ::vesk::fs::read::inner(P(f));
        // Stops the recording before the checks. "close" is already in the list by now, because
        // the handle is closed before the read function returns.
        trace::recording = false;
        ASSERT_TRUE(v.is_ok());
        EXPECT_EQ(S(v.value()), std::string(100, 'q'));
        EXPECT_EQ(v.value().capacity(), 100u);
        seen = trace::calls;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"open", "statx", "read(100)=100", "read(32)=0", "close"}));
}

// Files under /proc report a size of 0 although they have contents, so a reader that trusted the
// size would return nothing.
TEST(FsWholeFile, ProcFileOfSizeZeroIsReadWhole) {
    auto v = ::vesk::fs::read::inner(P("/proc/self/status"));
    ASSERT_TRUE(v.is_ok());
    std::string text = S(v.value());
    EXPECT_GT(text.size(), 200u);
    // rfind with start position 0 can match only at the front, which makes it a prefix test.
    EXPECT_EQ(text.rfind("Name:", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    auto s = ::vesk::fs::read_to_string::inner(P("/proc/self/status"));
    ASSERT_TRUE(s.is_ok());
    EXPECT_NE(kelm_test::std_string(s.value()).find("\nPid:"), std::string::npos);
}

TEST(FsWholeFile, TextWritingAndItsErrors) {
    kelm_test::TempDir d;
    std::string f = d / "t";
    // The byte 0xFF never occurs in UTF-8. Writing takes raw bytes and accepts it; only reading
    // the file back as text fails.
    ASSERT_TRUE(::vesk::fs::write::inner(P(f), B("ab\xFF")).is_ok());
    auto s = ::vesk::fs::read_to_string::inner(P(f));
    ASSERT_TRUE(s.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(s.error()), "stream did not contain valid UTF-8");
    // An empty write truncates.
    ASSERT_TRUE(::vesk::fs::write::inner(P(f), B("")).is_ok());
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    auto missing = ::vesk::fs::read::inner(P(d / "none"));
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // end after "a". A C path would be cut short in the same way, naming a different file, hence
    // the error.
    std::string nul("a\0b", 3);
    EXPECT_EQ(kelm_test::fmt<"{}">(::vesk::fs::read::inner(P(nul)).error()), "file name contained an unexpected NUL byte");
}

// With a buffer of 4 the fills are "one\n", "two\n", "\nlas" and "t", so the last line has to be
// joined from two of them.
TEST(FsFile, LinesThroughABufferedReader) {
    kelm_test::TempDir d;
    std::string f = d / "lines";
    ASSERT_TRUE(::vesk::fs::write::inner(P(f), B("one\ntwo\n\nlast")).is_ok());
    auto file = File::open(P(f));
    ASSERT_TRUE(file.is_ok());
    ::vesk::io::buffered::bufreader::BufReader<File> r(4, static_cast<File&&>(file.value()));
    std::vector<std::string> lines;
    for (;;) {
        ::alloc::string::String line;
        auto n = r.read_line(line);
        ASSERT_TRUE(n.is_ok());
        // A count of 0 means the end of input. The empty line is not mistaken for it, because its
        // newline counts as 1.
        if (n.value() == 0) break;
        lines.emplace_back(line.as_str().c_ptr(), line.len());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "\n", "last"}));
}

// A size of 0 may only mean that the length is not reported, so it is checked by seeking: first
// the current position, then the end. For the empty file both are 0, and no third seek is made to
// restore the position. The file of 5 bytes needs nothing but its statx.
TEST(FsFile, StreamLenSeeksOnlyForAReportedSizeOfZero) {
    kelm_test::TempDir d;
    ASSERT_TRUE(::vesk::fs::write::inner(P(d / "r"), B("12345")).is_ok());
    ASSERT_TRUE(::vesk::fs::write::inner(P(d / "empty"), B("")).is_ok());
    auto g = File::open(P(d / "r"));
    auto e = File::open(P(d / "empty"));
    // Begins after both files are open, so the list holds only the calls made by stream_len.
    Recording r;
    EXPECT_EQ(g.value().stream_len().value(), 5u);
    EXPECT_EQ(e.value().stream_len().value(), 0u);
    trace::recording = false;
    EXPECT_EQ(trace::calls, (std::vector<std::string>{"statx", "statx", "lseek(1)", "lseek(2)"}));
}

TEST(FsFile, ReadToEndAfterThePositionAndPositionedIo) {
    kelm_test::TempDir d;
    auto f = OpenOptions().read(true).write(true).create(true)._open(P(d / "rw"));
    ASSERT_TRUE(f.is_ok());
    File& file = f.value();
    ASSERT_TRUE(file.write_all(B("hello world")).is_ok());
    EXPECT_EQ(file.seek(::vesk::io::SeekTarget::start(6)).value(), 6u);
    ::alloc::vec::Vec<u8> v;
    // Reads from the position, not from the start: 11 bytes less the 6 skipped leaves 5.
    EXPECT_EQ(file.read_to_end(v).value(), 5u);
    EXPECT_EQ(S(v), "world");
    EXPECT_EQ(file.write_at(B("J"), 0).value(), 1u);
    u8 b[5];
    EXPECT_EQ(file.read_at({b, 5}, 0).value(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 5), "Jello");
    // Still 6 + 5 = 11: write_at and read_at work at the offset they are given and do not move the
    // position.
    EXPECT_EQ(file.stream_position().value(), 11u);
}

TEST(FsFile, ThroughTheInterfaceTablesAndWithCachedMetadata) {
    kelm_test::TempDir d;
    auto f = OpenOptions().read(true).write(true).create(true)._open(P(d / "io"));
    ASSERT_TRUE(f.is_ok());
    const auto& w = ::vesk::io::WriteTable<File>::vtable;
    const auto& r = ::vesk::io::ReadTable<File>::vtable;
    // The table's functions take the object as their first argument, so one table serves every
    // File.
    ASSERT_TRUE(w.write_all(&f.value(), B("through the table")).is_ok());
    ASSERT_TRUE(w.flush(&f.value()).is_ok());
    ASSERT_TRUE(f.value().seek(::vesk::io::SeekTarget::start(8)).is_ok());
    ::alloc::string::String s;
    EXPECT_EQ(r.read_to_string(&f.value(), s).value(), 9u);
    EXPECT_EQ(kelm_test::std_string(s), "the table");

    // The carried metadata is not what sizes the read.
    auto m = f.value().metadata();
    ::vesk::sys::fs::unix::cfm::CachedFileMetadata c{static_cast<File&&>(f.value()), m.value()};
    // The read above left the position at 17, the end of the file, so these 9 bytes are appended
    // and the file grows to 26.
    ASSERT_TRUE(c.write(B(" and more")).is_ok());
    ASSERT_TRUE(c.file.seek(::vesk::io::SeekTarget::start(0)).is_ok());
    ::alloc::vec::Vec<u8> v;
    EXPECT_EQ(c.read_to_end(v).value(), 26u);
    // An exact capacity of 26 shows that the buffer was sized from the file's present length; the
    // carried metadata still says 17.
    EXPECT_EQ(v.capacity(), 26u);
    EXPECT_EQ(c.metadata.len(), 17u);
}

// The full path is tried first, and each ENOENT moves the attempt to the parent. Once a level
// succeeds, the missing ones are made on the way back down. For q/x/y/z, with only q present, z
// and y fail, x succeeds, then y and z follow. The root and the empty path succeed without any
// mkdir call, since either would have left an entry.
TEST(FsDirBuilder, RecursiveCreationWalksUpThenDown) {
    kelm_test::TempDir d;
    ASSERT_EQ(::mkdir((d / "a").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((d / "q").c_str(), 0777), 0);
    ::vesk::fs::DirBuilder b;
    b.recursive = true;
    std::vector<std::string> seen;
    {
        Recording r;
        ASSERT_TRUE(b._create(P(d / "a/b/c")).is_ok());
        ASSERT_TRUE(b._create(P(d / "q/x/y/z")).is_ok());
        ASSERT_TRUE(b._create(P("/")).is_ok());
        ASSERT_TRUE(b._create(P("")).is_ok());
        trace::recording = false;
        // Keeps the mkdir entries alone, so other recorded calls do not matter to this test.
        for (auto& c : trace::calls)
            if (c.rfind("mkdir", 0) == 0) seen.push_back(c);
    }
    std::string enoent = " errno " + std::to_string(ENOENT);
    EXPECT_EQ(seen, (std::vector<std::string>{"mkdir a/b/c" + enoent, "mkdir a/b", "mkdir a/b/c",
                                              "mkdir q/x/y/z" + enoent, "mkdir q/x/y" + enoent, "mkdir q/x", "mkdir q/x/y",
                                              "mkdir q/x/y/z"}));
    struct stat st;
    EXPECT_EQ(stat((d / "a/b/c").c_str(), &st), 0);
    // Existing directory: fine; an existing file: mkdir's AlreadyExists.
    EXPECT_TRUE(b._create(P(d / "a/b")).is_ok());
    ASSERT_TRUE(::vesk::fs::write::inner(P(d / "file"), B("")).is_ok());
    // Unlike the directory above, an existing file cannot serve as the result, so the error is
    // passed on.
    auto e = b._create(P(d / "file"));
    ASSERT_TRUE(e.is_err());
    EXPECT_EQ(e.error().kind(), ErrorKind::AlreadyExists);
}

TEST(FsText, MetadataPermissionsAndLockErrorForms) {
    kelm_test::TempDir d;
    std::string f = d / "m";
    ASSERT_TRUE(::vesk::fs::write::inner(P(f), B("xyz")).is_ok());
    // Sets the mode outright, because the umask affects the one a file is created with and the
    // text below spells out every bit.
    ASSERT_EQ(chmod(f.c_str(), 0644), 0);
    auto file = File::open(P(f));
    auto m = file.value().metadata();
    ASSERT_TRUE(m.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{:?}">(m.value().permissions()), "Permissions(FilePermissions { mode: 0o100644 (-rw-r--r--) })");
    EXPECT_EQ(kelm_test::fmt<"{:?}">(m.value().file_type()), "FileType { is_file: true, is_dir: false, is_symlink: false, .. }");
    std::string md = kelm_test::fmt<"{:?}">(m.value());
    // Only the front is compared, since the times that follow differ on every run.
    EXPECT_EQ(md.rfind("Metadata { file_type: FileType { is_file: true, is_dir: false, is_symlink: false, .. }, "
                       "permissions: Permissions(FilePermissions { mode: 0o100644 (-rw-r--r--) }), len: 3, modified: SystemTime { tv_sec: ",
                       0),
              0u)
        << md;
    EXPECT_NE(md.find(", accessed: SystemTime {"), std::string::npos);
    EXPECT_EQ(md.substr(md.size() - 6), ", .. }");

    // A modification time with an invalid nanosecond field is left out.
    ::vesk::fs::Metadata bad = m.value();
    // Valid nanoseconds end at 999999999, so this is the smallest value that is too large.
    bad.inner.stat.st_mtim.tv_nsec = 1000000000;
    std::string bd = kelm_test::fmt<"{:?}">(bad);
    EXPECT_EQ(bd.find("modified"), std::string::npos);
    EXPECT_NE(bd.find("accessed"), std::string::npos);
    EXPECT_EQ(kelm_test::fmt<"{}">(bad.modified().error()), "invalid timestamp");

    // A second open within the same process is enough for a conflict, so the lock belongs to the
    // open file and not to the process.
    auto other = File::open(P(f));
    ASSERT_TRUE(file.value().lock().is_ok());
    auto t = other.value().try_lock();
    ASSERT_TRUE(t.is_err());
    EXPECT_EQ(t.error().kind, ::vesk::fs::TryLockError::Kind::WouldBlock);
    EXPECT_EQ(kelm_test::fmt<"{}|{:?}">(t.error(), t.error()),
              "lock acquisition failed because the operation would block|\"WouldBlock\"");
    ASSERT_TRUE(file.value().unlock().is_ok());
    EXPECT_TRUE(other.value().try_lock_shared().is_ok());
}

// The platform's copy, defined in fs.cpp because its fallback loop is one of
// vesk's read/write algorithms.
TEST(Copy, ContentsAndPermissionsWithoutPrivilegeBits) {
    kelm_test::TempDir d;
    // The leading 6 sets the set-user-ID and set-group-ID bits, which the copy must not carry
    // over.
    put(d / "src", "payload", 06755);
    auto n = ::vesk::sys::fs::copy(P(d / "src"), P(d / "dst"));
    ASSERT_TRUE(n.is_ok()) << kelm_test::fmt<"{}">(n.error());
    EXPECT_EQ(n.value(), 7u);
    EXPECT_EQ(get(d / "dst"), "payload");
    // The mask drops the file type but keeps the three special bits, so one that was copied would
    // show up here.
    EXPECT_EQ(mode_of(d / "dst") & 07777, 0755u);

    // An existing destination gets the source's bits as well.
    put(d / "old", "longer old contents", 0600);
    // Shorter than the old contents, so a destination that was not truncated would keep a tail of
    // them.
    put(d / "src2", "new", 0640);
    ASSERT_TRUE(::vesk::sys::fs::copy(P(d / "src2"), P(d / "old")).is_ok());
    EXPECT_EQ(get(d / "old"), "new");
    EXPECT_EQ(mode_of(d / "old") & 07777, 0640u);

    put(d / "empty", "");
    auto z = ::vesk::sys::fs::copy(P(d / "empty"), P(d / "empty2"));
    ASSERT_TRUE(z.is_ok());
    EXPECT_EQ(z.value(), 0u);
    EXPECT_EQ(get(d / "empty2"), "");

    // The reported size is 0 here as well, so the copy has to go on until a read finds the end.
    // The count is compared with the size of the result because the source can change between two
    // reads.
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
    // All three names lead to the same inode, by the same path, a hard link and a symbolic link.
    // The match has to be noticed before the destination is truncated, or the source would be
    // emptied.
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
    // The source is rejected before the destination is created.
    EXPECT_FALSE(exists(d / "out"));
}

TEST(Copy, LargeFileIsByteIdentical) {
    kelm_test::TempDir d;
    const size_t kSize = size_t{256} << 20;
    {
        int fd = open((d / "big").c_str(), O_WRONLY | O_CREAT, 0644);
        std::vector<unsigned char> chunk(1 << 20);
        for (size_t off = 0; off < kSize; off += chunk.size()) {
            // Sets one byte in 64 and leaves the rest zero. Moving on by one chunk of 2^20 bytes
            // changes the shifted product by an odd multiple of 128, so each byte set differs from
            // its counterpart in the neighbouring chunk.
            for (size_t i = 0; i < chunk.size(); i += 64) chunk[i] = static_cast<unsigned char>((off + i) * 2654435761u >> 13);
            ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        }
        close(fd);
    }
    auto n = ::vesk::sys::fs::copy(P(d / "big"), P(d / "copy"));
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), kSize);
    // cmp -s exits with 0 only if the files are equal, and spares this process from holding both
    // in memory.
    EXPECT_EQ(system(("cmp -s '" + (d / "big") + "' '" + (d / "copy") + "'").c_str()), 0);
}

TEST(Copy, OntoANamedPipeWritesThroughTheLoopAndKeepsItsMode) {
    kelm_test::TempDir d;
    put(d / "s", "through the pipe", 0600);
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0622), 0);
    // The umask also applies to mkfifo: 022 would turn 0622 into 0600, which is the source's mode
    // and would prove nothing.
    ASSERT_EQ(chmod((d / "fifo").c_str(), 0622), 0);
    // The reading end has to be open first, because opening a pipe for writing normally waits for
    // a reader. O_NONBLOCK keeps this open from waiting for a writer in turn.
    int rd = open((d / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    auto n = ::vesk::sys::fs::copy(P(d / "s"), P(d / "fifo"));
    ASSERT_TRUE(n.is_ok());
    char buf[64] = {};
    // The 16 bytes fit in the pipe, so the copy could finish before anything was read. The zeroed
    // buffer supplies the terminator for the string comparison.
    ASSERT_EQ(read(rd, buf, sizeof buf), 16);
    close(rd);
    EXPECT_STREQ(buf, "through the pipe");
    EXPECT_EQ(mode_of(d / "fifo") & 07777, 0622u);
}

}  // namespace
