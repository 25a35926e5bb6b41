/*
 * Builds Unix socket addresses from two sides: sockaddr_un takes path bytes and yields a structure
 * with its length, while from_parts takes a structure and a length as the kernel would report
 * them. Both results end up as a SocketAddr, whose kind, bytes and Debug text are compared with
 * tables. The length decides how much of the path field counts, so the rows sit at its limits.
 */
#include <vesk/os/unix/net/addr.hpp>

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include <gtest/gtest.h>

#include "std_text.hpp"

namespace {

using ::vesk::os::unix::net::addr::SocketAddr;
using ::vesk::os::unix::net::addr::sockaddr_un;
using Tag = ::vesk::os::unix::net::addr::UnixAddrKind::Tag;
using ::vesk::sys::net::connection::socket::unix::domain::SockaddrUn;

core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }
std::string text(core::Slice<u8> b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }

TEST(SockaddrUn, LengthsAndRefusals) {
    struct Row {
        const char* name;
        std::string path;
        u32 len;          // 0: refused
        const char* err;  // the refusal's text
    };
    // Breaks two rules at once, 200 bytes long with a NUL at index 150, so the text of the refusal
    // tells which check ran first.
    std::string nul200(200, 'n');
    nul200[150] = '\0';
    // The length counts two family bytes, the path and its closing NUL: "/tmp/s" gives 2 + 6 + 1 =
    // 9, and 107 bytes give 110. An empty path has the family alone, hence 2.
    const Row rows[] = {
        {"empty is unnamed", "", 2, nullptr},
        {"short path", "/tmp/s", 9, nullptr},
        {"107 bytes", std::string(107, 'p'), 110, nullptr},
        {"108 bytes", std::string(108, 'p'), 0, "path must be shorter than SUN_LEN"},
        {"NUL checked before length", nul200, 0, "paths must not contain interior null bytes"},
        {"leading NUL", std::string("\0abc", 4), 0, "paths must not contain interior null bytes"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto c = sockaddr_un(bytes(r.path));
        if (r.err) {
            ASSERT_TRUE(c.is_err());
            EXPECT_EQ(c.error().kind(), core::io::error::ErrorKind::InvalidInput);
            EXPECT_EQ(kelm_test::format<"{}">(c.error()), r.err);
            continue;
        }
        ASSERT_TRUE(c.is_ok());
        EXPECT_EQ(c.value().len, r.len);
        EXPECT_EQ(c.value().addr.sun_family, AF_UNIX);
        // Zero-filled after the path, so the kernel sees it terminated.
        for (usize i = r.path.size(); i < sizeof c.value().addr.sun_path; i++) ASSERT_EQ(c.value().addr.sun_path[i], 0) << i;
        SocketAddr a = SocketAddr::from_c(c.value());
        if (r.path.empty()) {
            EXPECT_TRUE(a.is_unnamed());
            EXPECT_FALSE(a.as_pathname().is_some());
        } else {
            ASSERT_TRUE(a.as_pathname().is_some());
            EXPECT_EQ(text(a.as_pathname().value().as_bytes()), r.path);
        }
    }
}

// Adds no terminator and does not check the size, so a path may have at most the 108 bytes of
// sun_path. The value initialization leaves the rest zero.
SockaddrUn raw(u16 family, const std::string& path) {
    SockaddrUn s{};
    s.sun_family = family;
    __builtin_memcpy(s.sun_path, path.data(), path.size());
    return s;
}

TEST(SocketAddr, FromPartsKindsAndDebug) {
    struct Row {
        const char* name;
        SockaddrUn addr;
        u32 len;
        Tag tag;
        // For an abstract address these are the name's bytes without the leading NUL that marks
        // it.
        std::string bytes;
        const char* debug;
    };
    // A pathname's length includes its closing NUL, so 9 - 2 - 1 leaves the six bytes of "/tmp/s".
    // An abstract length has no closing NUL but counts the leading one, so 6 - 2 - 1 leaves "abc".
    // Length 3 is thus an abstract name of no bytes, unlike length 2, which is unnamed.
    const Row rows[] = {
        {"kernel length 0, family unread", raw(0xffff, "junk"), 0, Tag::Unnamed, "", "(unnamed)"},
        {"length 2", raw(AF_UNIX, ""), 2, Tag::Unnamed, "", "(unnamed)"},
        {"path", raw(AF_UNIX, "/tmp/s"), 9, Tag::Pathname, "/tmp/s", "\"/tmp/s\" (pathname)"},
        {"path, invalid UTF-8", raw(AF_UNIX, "a\xff"), 5, Tag::Pathname, "a\xff", "\"a\\xFF\" (pathname)"},
        {"abstract", raw(AF_UNIX, std::string("\0abc", 4)), 6, Tag::Abstract, "abc", "\"abc\" (abstract)"},
        {"abstract, any bytes", raw(AF_UNIX, std::string("\0a\0\xff\"", 5)), 7, Tag::Abstract,
         std::string("a\0\xff\"", 4), "\"a\\x00\\xff\\\"\" (abstract)"},
        {"empty abstract", raw(AF_UNIX, std::string("\0", 1)), 3, Tag::Abstract, "", "\"\" (abstract)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto a = SocketAddr::from_parts(r.addr, r.len);
        ASSERT_TRUE(a.is_ok());
        auto k = a.value().address();
        EXPECT_EQ(k.tag, r.tag);
        EXPECT_EQ(text(k.bytes), r.bytes);
        EXPECT_EQ(a.value().as_pathname().is_some(), r.tag == Tag::Pathname);
        EXPECT_EQ(kelm_test::format<"{:?}">(a.value()), r.debug);
    }
}

TEST(SocketAddr, FromPartsRefusesOtherFamilies) {
    // The length must not be 0 here, because a zero length is accepted as unnamed without a look
    // at the family.
    auto a = SocketAddr::from_parts(raw(AF_INET, "x"), 16);
    ASSERT_TRUE(a.is_err());
    EXPECT_EQ(a.error().kind(), core::io::error::ErrorKind::InvalidInput);
    EXPECT_EQ(kelm_test::format<"{}">(a.error()), "file descriptor did not correspond to a Unix socket");
}

TEST(SocketAddr, FullLengthPathClaimingPastTheStructure) {
    // A 108-byte path has no room for its NUL; the kernel then reports 111.
    // The address lives alone on the heap so that a read past it is caught.
    std::string path(108, 'q');
    auto* s = new SockaddrUn(raw(AF_UNIX, path));
    // Each length exceeds the structure's 110 bytes and is cut back to it, which leaves 110 - 2 =
    // 108 path bytes. The last one is a 'q' and must not be dropped as if it were the NUL.
    for (u32 len : {111u, 200u, ~0u}) {
        SCOPED_TRACE(len);
        auto a = SocketAddr::from_parts(*s, len);
        ASSERT_TRUE(a.is_ok());
        EXPECT_EQ(a.value().len(), sizeof(SockaddrUn));
        ASSERT_TRUE(a.value().as_pathname().is_some());
        EXPECT_EQ(text(a.value().as_pathname().value().as_bytes()), path);
        EXPECT_EQ(kelm_test::format<"{:?}">(a.value()), "\"" + path + "\" (pathname)");
    }
    delete s;
}

}  // namespace
