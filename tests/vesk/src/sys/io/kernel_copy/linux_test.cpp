/*
 * Tests the in-kernel file copy paths by putting replacements for copy_file_range, sendfile64 and
 * splice in front of the C library's. A test fills a script with results, calls the copy function
 * and then checks the outcome, the lengths that were requested and the process-wide support flags.
 * With an empty script the same calls reach the kernel and move real bytes between two temporary
 * files. Scripts, lengths and flags are global, so each test that copies starts from a reset
 * state.
 */
#include <vesk/sys/io/kernel_copy/linux.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <temp_dir.hpp>

// Seams in front of the three copy calls: each call takes the next scripted
// answer (a byte count the call pretends to have moved, or -errno), and
// passes through to the C library when the script is empty.
namespace seam {
// Answers are taken from the front, one per call. Scripted counts move no data, so a test can
// claim gigabytes with empty files.
inline std::deque<long> cfr_script, sendfile_script, splice_script;
// The length of each call in order, recorded whether the answer was scripted or real.
inline std::vector<size_t> cfr_lens, sendfile_lens, splice_lens;
inline void reset() {
    cfr_script.clear(), sendfile_script.clear(), splice_script.clear();
    cfr_lens.clear(), sendfile_lens.clear(), splice_lens.clear();
}
// Returns false and leaves out unset when the script is empty, which tells the wrapper to make the
// real call. A negative entry becomes the C convention: -EINTR sets errno to EINTR and yields -1.
inline bool scripted(std::deque<long>& s, ssize_t& out) {
    if (s.empty()) return false;
    long v = s.front();
    s.pop_front();
    if (v < 0) {
        errno = static_cast<int>(-v);
        out = -1;
    } else {
        out = v;
    }
    return true;
}
// RTLD_NEXT skips the definition in this program and finds the next one in load order. A plain
// lookup would find the wrapper again and recurse without end.
template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace seam

extern "C" {
// C linkage and the exact library signature make the code under test bind to this definition. The
// length is noted before the script is consulted, so failed calls are counted as well.
ssize_t copy_file_range(int in, off64_t* inoff, int out, off64_t* outoff, size_t len, unsigned flags) {
    seam::cfr_lens.push_back(len);
    ssize_t r;
    if (seam::scripted(seam::cfr_script, r)) return r;
    return seam::real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range")(in, inoff, out, outoff, len, flags);
}
// Note the argument order: the sink comes first here, unlike in the other two calls.
ssize_t sendfile64(int out, int in, off64_t* off, size_t len) {
    seam::sendfile_lens.push_back(len);
    ssize_t r;
    if (seam::scripted(seam::sendfile_script, r)) return r;
    return seam::real<ssize_t (*)(int, int, off64_t*, size_t)>("sendfile64")(out, in, off, len);
}
ssize_t splice(int in, off64_t* inoff, int out, off64_t* outoff, size_t len, unsigned flags) {
    seam::splice_lens.push_back(len);
    ssize_t r;
    if (seam::scripted(seam::splice_script, r)) return r;
    return seam::real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("splice")(in, inoff, out, outoff, len, flags);
}
}

namespace {

namespace kc = ::vesk::sys::io::kernel_copy::linux;
using Kind = kc::KernelCopyOutcome::Kind;
using V = std::vector<size_t>;

// The flags outlive a single test, so they are put back on entry and again on exit. A test that
// turns a path off would otherwise decide the result of the next one. The tests below see support
// become 2 after a call that worked and 1 after a refused probe.
struct Fresh {
    Fresh() {
        seam::reset();
        kc::COPY_FILE_RANGE_SUPPORT.store(0);
        kc::SENDFILE_ENABLED.store(true);
        kc::SPLICE_ENABLED.store(true);
    }
    ~Fresh() { Fresh::reset(); }
    static void reset() {
        seam::reset();
        kc::COPY_FILE_RANGE_SUPPORT.store(0);
        kc::SENDFILE_ENABLED.store(true);
        kc::SPLICE_ENABLED.store(true);
    }
};

struct Files {
    // Members are destroyed after the destructor body has run, so both descriptors are closed
    // before the directory goes.
    kelm_test::TempDir d;
    int in, out;
    // The content is written through a separate descriptor and the file reopened, so in starts at
    // offset 0. out_flags lets a test open the sink for appending.
    explicit Files(const std::string& content, int out_flags = 0) {
        int w = open((d / "in").c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(write(w, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(w);
        in = open((d / "in").c_str(), O_RDONLY);
        out = open((d / "out").c_str(), O_WRONLY | O_CREAT | out_flags, 0644);
    }
    ~Files() {
        close(in);
        close(out);
    }
    // Reads through a descriptor of its own, because out is write-only and its offset has to stay
    // where the copy left it.
    std::string out_text() const {
        std::string s;
        int r = open((d / "out").c_str(), O_RDONLY);
        char buf[256];
        for (ssize_t n; (n = read(r, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
        close(r);
        return s;
    }
};

TEST(CopyFileRange, CopiesThroughTheOffsetsAndRemembersSupport) {
    Fresh fresh;
    Files f("0123456789");
    // A limit of 0 is complete at once and makes no system call.
    kc::KernelCopyOutcome none = kc::copy_regular_files(f.in, f.out, 0);
    EXPECT_EQ(none.kind, Kind::Done);
    EXPECT_EQ(none.bytes, 0u);
    EXPECT_TRUE(seam::cfr_lens.empty());

    // The largest u64 serves as no limit, so only a call that returns 0 ends the copy.
    kc::KernelCopyOutcome r = kc::copy_regular_files(f.in, f.out, ~u64{0});
    EXPECT_EQ(r.kind, Kind::Done);
    EXPECT_EQ(r.bytes, 10u);
    EXPECT_EQ(f.out_text(), "0123456789");
    EXPECT_EQ(kc::COPY_FILE_RANGE_SUPPORT.load(), 2);
    EXPECT_EQ(seam::cfr_lens, (V{kc::COPY_FILE_RANGE_CHUNK, kc::COPY_FILE_RANGE_CHUNK}));  // the second sees the end
}

TEST(CopyFileRange, FallbackCasesBeforeAnyByte) {
    {
        // A size-0 pseudo file: the first call copies nothing.
        Fresh fresh;
        kelm_test::TempDir d;
        int in = open("/proc/self/status", O_RDONLY);
        int out = open((d / "o").c_str(), O_WRONLY | O_CREAT, 0644);
        kc::KernelCopyOutcome r = kc::copy_regular_files(in, out, ~u64{0});
        EXPECT_EQ(r.kind, Kind::UseFallback);
        EXPECT_EQ(r.bytes, 0u);
        close(in);
        close(out);
    }
    {
        // An appending sink: EBADF, no probe, support known.
        Fresh fresh;
        // The kernel refuses copy_file_range on a descriptor opened with O_APPEND. One recorded
        // call shows that this error is not followed by a probe.
        Files f("abc", O_APPEND);
        kc::KernelCopyOutcome r = kc::copy_regular_files(f.in, f.out, ~u64{0});
        EXPECT_EQ(r.kind, Kind::UseFallback);
        EXPECT_EQ(seam::cfr_lens.size(), 1u);
        EXPECT_EQ(kc::COPY_FILE_RANGE_SUPPORT.load(), 2);
    }
    for (long e : {EPERM, ENOSYS}) {
        // Refused, and the probe is refused too: never tried again.
        Fresh fresh;
        Files f("abc");
        // The first answer goes to the copy itself, the second to the probe, which shows up below
        // as a call of length 1.
        seam::cfr_script = {-EPERM, -e};
        kc::KernelCopyOutcome r = kc::copy_regular_files(f.in, f.out, ~u64{0});
        EXPECT_EQ(r.kind, Kind::UseFallback) << e;
        EXPECT_EQ(seam::cfr_lens, (V{kc::COPY_FILE_RANGE_CHUNK, 1})) << e;
        EXPECT_EQ(kc::COPY_FILE_RANGE_SUPPORT.load(), 1) << e;
        // The script is used up by now, so another call would reach the kernel and leave a length
        // here.
        seam::cfr_lens.clear();
        EXPECT_EQ(kc::copy_regular_files(f.in, f.out, ~u64{0}).kind, Kind::UseFallback) << e;
        EXPECT_TRUE(seam::cfr_lens.empty()) << e;
    }
}

TEST(CopyFileRange, ChunksRetriesAndLateErrors) {
    Fresh fresh;
    Files f("");
    const u64 gib = u64{1} << 30;
    // Of 3 GiB + 5 the first call takes 1 GiB. The interrupted one moves nothing and is repeated
    // with the same length, two more take 1 GiB each, and the last asks for the 5 left.
    seam::cfr_script = {static_cast<long>(gib), -EINTR, static_cast<long>(gib), static_cast<long>(gib), 5};
    kc::KernelCopyOutcome r = kc::copy_regular_files(f.in, f.out, 3 * gib + 5);
    EXPECT_EQ(r.kind, Kind::Done);
    EXPECT_EQ(r.bytes, 3 * gib + 5);
    EXPECT_EQ(seam::cfr_lens, (V{gib, gib, gib, gib, 5}));

    seam::reset();
    // With 7 bytes already moved, EXDEV is a failure that still reports the 7. EOVERFLOW further
    // down hands over to the fallback even then.
    seam::cfr_script = {7, -EXDEV};
    kc::KernelCopyOutcome late = kc::copy_regular_files(f.in, f.out, ~u64{0});
    EXPECT_EQ(late.kind, Kind::Failed);
    EXPECT_EQ(late.bytes, 7u);
    EXPECT_EQ(*late.error.raw_os_error(), EXDEV);

    seam::reset();
    seam::cfr_script = {7, -EOVERFLOW};
    kc::KernelCopyOutcome ov = kc::copy_regular_files(f.in, f.out, ~u64{0});
    EXPECT_EQ(ov.kind, Kind::UseFallback);
    EXPECT_EQ(ov.bytes, 7u);
}

TEST(SendfileSplice, FlagsAndCountsKeptAcrossFallbacks) {
    {
        Fresh fresh;
        Files f("sendfile data");
        kc::KernelCopyOutcome r = kc::sendfile_splice(kc::KernelCopyMode::Sendfile, f.in, f.out, ~u64{0});
        EXPECT_EQ(r.kind, Kind::Done);
        EXPECT_EQ(r.bytes, 13u);
        EXPECT_EQ(f.out_text(), "sendfile data");
        // Only the first request is checked; it is a full chunk although the file has 13 bytes.
        EXPECT_EQ(seam::sendfile_lens.front(), kc::SENDFILE_SPLICE_CHUNK);
    }
    // A path is switched off only when ENOSYS or EPERM arrives before any byte has moved: splice
    // with ENOSYS after 4 bytes stays enabled. EOVERFLOW separates the modes, with a fallback for
    // sendfile and a failure for splice. Each script ends in an error that stops the loop, so the
    // real call is not reached.
    struct Case {
        kc::KernelCopyMode mode;
        std::deque<long> script;
        Kind kind;
        u64 bytes;
        bool flag_after;
    } cases[] = {
        {kc::KernelCopyMode::Sendfile, {-EINVAL}, Kind::UseFallback, 0, true},
        {kc::KernelCopyMode::Sendfile, {-ENOSYS}, Kind::UseFallback, 0, false},
        {kc::KernelCopyMode::Splice, {-EPERM}, Kind::UseFallback, 0, false},
        // Bytes already moved travel with the fallback.
        {kc::KernelCopyMode::Sendfile, {4, -EINTR, 3, -EINVAL}, Kind::UseFallback, 7, true},
        {kc::KernelCopyMode::Splice, {4, -ENOSYS}, Kind::UseFallback, 4, true},
        {kc::KernelCopyMode::Sendfile, {9, -EOVERFLOW}, Kind::UseFallback, 9, true},
        {kc::KernelCopyMode::Splice, {9, -EOVERFLOW}, Kind::Failed, 9, true},
        {kc::KernelCopyMode::Sendfile, {2, -EIO}, Kind::Failed, 2, true},
    };
    int row = 0;
    for (Case& c : cases) {
        Fresh fresh;
        Files f("");
        std::deque<long>& script = c.mode == kc::KernelCopyMode::Sendfile ? seam::sendfile_script : seam::splice_script;
        script = c.script;
        kc::KernelCopyOutcome r = kc::sendfile_splice(c.mode, f.in, f.out, ~u64{0});
        EXPECT_EQ(r.kind, c.kind) << "row " << row;
        EXPECT_EQ(r.bytes, c.bytes) << "row " << row;
        std::atomic<bool>& flag = c.mode == kc::KernelCopyMode::Sendfile ? kc::SENDFILE_ENABLED : kc::SPLICE_ENABLED;
        EXPECT_EQ(flag.load(), c.flag_after) << "row " << row;
        if (!c.flag_after) {
            // Both lists are summed, so a call through either wrapper would show once the path is
            // off.
            size_t before = seam::sendfile_lens.size() + seam::splice_lens.size();
            EXPECT_EQ(kc::sendfile_splice(c.mode, f.in, f.out, 1).kind, Kind::UseFallback) << "row " << row;
            EXPECT_EQ(seam::sendfile_lens.size() + seam::splice_lens.size(), before) << "row " << row;
        }
        row++;
    }
}

TEST(CopyEndpoints, DescriptorsDescribeThemselves) {
    Files f("four");
    kc::CopyParams p = kc::properties_of_fd(f.in);
    ASSERT_FALSE(p.meta.is_unknown());
    EXPECT_EQ(p.meta.stat->size(), 4u);
    EXPECT_EQ(*p.fd, f.in);
    // Relies on 999 not being an open descriptor: the metadata is then unknown, but the number is
    // still passed on.
    kc::CopyParams closed = kc::properties_of_fd(999);
    EXPECT_TRUE(closed.meta.is_unknown());
    EXPECT_EQ(*closed.fd, 999);
}

}  // namespace
