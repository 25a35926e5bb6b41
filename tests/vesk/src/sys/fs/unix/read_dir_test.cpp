/*
 * Checks directory listing from the opened stream down to single entries. Most listings go through
 * a helper that drains the iterator into plain strings and sorts them. The other tests use the
 * lower-level types directly, to show that an entry shares ownership of the open stream and that
 * an entry of unknown type falls back to reading its metadata without following links.
 */
#include <vesk/sys/fs/unix/read_dir.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt_text.hpp>
#include <gtest/gtest.h>
#include <temp_dir.hpp>
#include <test_path.hpp>
#include <vesk/fs.hpp>

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::path::Path;

using kelm_test::P;
std::string S(::core::Slice<u8> b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }

struct Listed {
    std::string name, path, type;
};

// Lists a directory through the public iterator, which takes over the lower-level one by move. A
// failed open is recorded as a test failure and yields an empty list. The result is sorted by name
// because the OS promises no order, so callers can use fixed indices.
std::vector<Listed> list(const std::string& dir) {
    std::vector<Listed> out;
    auto r = ::vesk::sys::fs::read_dir(P(dir));
    EXPECT_TRUE(r.is_ok()) << dir;
    if (r.is_err()) return out;
    ::vesk::fs::ReadDir it(static_cast<::vesk::sys::fs::unix::ReadDir&&>(r.value()));
    for (auto e = it.next(); e.is_some(); e = it.next()) {
        EXPECT_TRUE(e->is_ok());
        const ::vesk::fs::DirEntry& ent = e->value();
        auto t = ent.file_type();
        // These types do not follow links, so a link to a directory is reported as "link".
        // Whatever is none of the three, such as a pipe, becomes "other".
        std::string type = t.value().is_dir() ? "dir" : t.value().is_symlink() ? "link" : t.value().is_file() ? "file" : "other";
        EXPECT_EQ(ent.file_name().len(), ent.file_name_ref().len());
        out.push_back({S(ent.file_name_ref().as_encoded_bytes()), S(ent.path().as_bytes()), type});
    }
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return out;
}

TEST(ReadDir, EntriesWithTypesAndJoinedPaths) {
    kelm_test::TempDir d;
    EXPECT_TRUE(list(d.path()).empty());  // only "." and ".."
    close(creat((d / "f").c_str(), 0644));
    ASSERT_EQ(mkdir((d / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", (d / "ln").c_str()), 0);
    ASSERT_EQ(mkfifo((d / "p").c_str(), 0644), 0);
    auto got = list(d.path() + "/");
    // Sorted by name, the entries are f, ln, p, sub.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].name, "f");
    EXPECT_EQ(got[0].type, "file");
    EXPECT_EQ(got[0].path, d / "f");  // '/tmp/x/' joins without a second '/'
    EXPECT_EQ(got[1].type, "link");
    EXPECT_EQ(got[2].type, "other");
    EXPECT_EQ(got[3].type, "dir");

    // The working directory belongs to the process; the test moves back to "/" so it does not stay
    // inside a directory about to be removed.
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    auto here = list(".");
    EXPECT_EQ(here[0].path, "./f");
    ASSERT_EQ(chdir("/"), 0);
}

TEST(ReadDir, EntryMetadataDoesNotFollowAndOutlivesTheIterator) {
    kelm_test::TempDir d;
    // The target is a directory, so a lookup that followed the link would report a directory
    // instead of a link.
    ASSERT_EQ(symlink("/", (d / "ln").c_str()), 0);
    auto r = ::vesk::sys::fs::read_dir(P(d.path()));
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(kelm_test::fmt<"{:?}">(r.value()), "\"" + d.path() + "\"");
    auto e = r.value().next();
    ASSERT_TRUE(e.is_some() && e->is_ok());
    ::vesk::sys::fs::unix::DirEntry entry = static_cast<::vesk::sys::fs::unix::DirEntry&&>(e->value());
    { ::vesk::sys::fs::unix::ReadDir gone = static_cast<::vesk::sys::fs::unix::ReadDir&&>(r.value()); }
    // The stream stays open for the entry's descriptor-relative calls.
    auto m = entry.metadata();
    ASSERT_TRUE(m.is_ok());
    EXPECT_TRUE(m.value().file_type().is_symlink());
    EXPECT_EQ(kelm_test::fmt<"{:?}">(entry), "DirEntry(\"" + d.path() + "/ln\")");
}

TEST(ReadDir, UnknownTypeByteAsksTheMetadataWithoutFollowing) {
    kelm_test::TempDir d;
    ASSERT_EQ(symlink("/", (d / "ln").c_str()), 0);
    using ::vesk::sys::fs::unix::InnerReadDir;
    // Both entries below share this stream. They are built by hand because a real listing usually
    // supplies the type and would not reach the fallback.
    auto inner = ::alloc::sync::Arc<InnerReadDir>::new_(
        InnerReadDir{::vesk::sys::fs::unix::DirStream(opendir(d.path().c_str())), P(d.path()).to_path_buf()});
    // The array includes the terminating NUL, so the entry gets 3 bytes for a name of 2 letters.
    const char name[] = "ln";
    ::vesk::sys::fs::unix::DirEntry unknown(inner, 0, DT_UNKNOWN, ::alloc::vec::Vec<u8>::to_vec({reinterpret_cast<const u8*>(name), 3}));
    auto t = unknown.file_type();
    ASSERT_TRUE(t.is_ok());
    EXPECT_TRUE(t.value().is_symlink());
    EXPECT_EQ(t.value().mode & 0777, 0777u);  // the whole st_mode, not only the type bits
    ::vesk::sys::fs::unix::DirEntry gone(inner, 0, DT_UNKNOWN, ::alloc::vec::Vec<u8>::to_vec({reinterpret_cast<const u8*>("x"), 2}));
    // No file "x" exists, so the fallback lookup fails and its error comes out of file_type.
    EXPECT_EQ(gone.file_type().error().kind(), ErrorKind::NotFound);
}

TEST(ReadDir, ErrorsOfTheListing) {
    kelm_test::TempDir d;
    close(creat((d / "f").c_str(), 0644));
    auto f = ::vesk::sys::fs::read_dir(P(d / "f"));
    ASSERT_TRUE(f.is_err());
    EXPECT_EQ(f.error().kind(), ErrorKind::NotADirectory);
    EXPECT_EQ(::vesk::sys::fs::read_dir(P(d / "none")).error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(kelm_test::fmt<"{:?}">(::vesk::sys::fs::unix::DirBuilder{0755}), "DirBuilder { mode: 0o000755 }");
}

}  // namespace
