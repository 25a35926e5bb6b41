// The machine's host name, and the buffer growth and errors behind it
// (through an interposed gethostname that can act as a name longer than the
// buffer, in both ways the C library reports that, or fail outright).
#include <vesk/net/hostname.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fmt_text.hpp"

namespace {

enum class Mode { Real, Truncate, TooLong, Fail };
Mode mode = Mode::Real;
const std::string kLongName(300, 'h');  // longer than the first buffer
std::vector<size_t> lens;                // buffer sizes asked with
bool fake_limit = false;                 // sysconf(_SC_HOST_NAME_MAX) gives `limit`
long limit = 0;

}  // namespace

extern "C" long sysconf(int name) {
    if (name == _SC_HOST_NAME_MAX && fake_limit) return limit;
    return reinterpret_cast<long (*)(int)>(dlsym(RTLD_NEXT, "sysconf"))(name);
}

extern "C" int gethostname(char* name, size_t len) {
    lens.push_back(len);
    switch (mode) {
        case Mode::Real: break;
        case Mode::Truncate:  // cuts the name without a NUL, reports success
            memcpy(name, kLongName.data(), std::min(len, kLongName.size()));
            if (len > kLongName.size()) name[kLongName.size()] = 0;
            return 0;
        case Mode::TooLong:
            if (len <= kLongName.size()) {
                errno = ENAMETOOLONG;
                return -1;
            }
            memcpy(name, kLongName.c_str(), kLongName.size() + 1);
            return 0;
        case Mode::Fail: errno = EPERM; return -1;
    }
    return reinterpret_cast<int (*)(char*, size_t)>(dlsym(RTLD_NEXT, "gethostname"))(name, len);
}

namespace {

std::string name_of(vesk::ffi::os_str::OsString& s) {
    auto v = s.into_vec();
    return std::string(reinterpret_cast<const char*>(v.as_slice().ptr), v.len());
}

TEST(Hostname, MatchesTheCLibrary) {
    mode = Mode::Real;
    char want[1024] = {};
    ASSERT_EQ(gethostname(want, sizeof want - 1), 0);
    auto r = vesk::net::hostname::hostname();
    ASSERT_TRUE(r.is_ok());
    std::string got = name_of(r.value());
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.find('\0'), std::string::npos);
}

TEST(Hostname, GrowsUntilTheNameFits) {
    const size_t first = static_cast<size_t>(sysconf(_SC_HOST_NAME_MAX)) + 1;
    for (Mode m : {Mode::Truncate, Mode::TooLong}) {
        SCOPED_TRACE(m == Mode::Truncate ? "truncated name" : "name too long");
        mode = m;
        lens.clear();
        auto r = vesk::net::hostname::hostname();
        mode = Mode::Real;
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(name_of(r.value()), kLongName);
        ASSERT_GE(lens.size(), 2u);
        EXPECT_EQ(lens[0], first);
        for (size_t i = 1; i < lens.size(); i++) EXPECT_GE(lens[i], 2 * lens[i - 1]) << i;
    }
}

TEST(Hostname, OtherErrorsAreReturned) {
    mode = Mode::Fail;
    auto r = vesk::net::hostname::hostname();
    mode = Mode::Real;
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(kelm_test::fmt<"{}">(r.error()), "Operation not permitted (os error 1)");
}

// The first buffer follows the limit; no known limit means 256 bytes, and a
// limit that gives no valid size is OutOfMemory before any call.
TEST(Hostname, FirstBufferFromTheLimit) {
    struct Case {
        long limit;
        size_t first;  // 0: OutOfMemory
    };
    const Case cases[] = {{-1, 256}, {10, 11}, {-2, 0}, {__LONG_MAX__, 0}};
    for (const auto& c : cases) {
        fake_limit = true;
        limit = c.limit;
        mode = Mode::Real;
        lens.clear();
        auto r = vesk::net::hostname::hostname();
        fake_limit = false;
        if (c.first == 0) {
            ASSERT_TRUE(r.is_err()) << c.limit;
            EXPECT_EQ(r.error().kind(), core::io::error::ErrorKind::OutOfMemory) << c.limit;
            EXPECT_TRUE(lens.empty()) << c.limit;
            continue;
        }
        ASSERT_TRUE(r.is_ok()) << c.limit;
        ASSERT_FALSE(lens.empty()) << c.limit;
        EXPECT_EQ(lens[0], c.first) << c.limit;
    }
}

}  // namespace
