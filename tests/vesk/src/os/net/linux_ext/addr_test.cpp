/*
 * Turns names into abstract Unix socket addresses and back again, byte for byte, and refuses a
 * name one byte too long. A pathname address must not pass for an abstract one.
 */
#include <vesk/os/net/linux_ext/addr.hpp>

#include <string>

#include <gtest/gtest.h>

#include "std_text.hpp"

namespace {

using Ext = ::vesk::os::net::linux_ext::addr::SocketAddrExt<::vesk::os::unix::net::addr::SocketAddr>;

core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

TEST(SocketAddrExt, AbstractNameRoundTripAndLimit) {
    // The explicit count of 3 keeps the embedded NUL, which abstract names may hold.
    for (const std::string& name : {std::string(), std::string("a\0b", 3), std::string(107, 'z')}) {
        SCOPED_TRACE(name.size());
        auto a = Ext::from_abstract_name(bytes(name));
        ASSERT_TRUE(a.is_ok());
        // Two family bytes, one leading NUL, then the name: 107 bytes give 110, which fills the
        // structure.
        EXPECT_EQ(a.value().len(), 3 + name.size());
        EXPECT_FALSE(a.value().as_pathname().is_some());
        auto back = Ext::as_abstract_name(a.value());
        ASSERT_TRUE(back.is_some());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.value().ptr), back.value().len), name);
    }
    auto long_name = Ext::from_abstract_name(bytes(std::string(108, 'z')));
    ASSERT_TRUE(long_name.is_err());
    EXPECT_EQ(kelm_test::format<"{}">(long_name.error()), "abstract name must be shorter than SUN_LEN");

    auto path = ::vesk::os::unix::net::addr::sockaddr_un(bytes("/p"));
    ASSERT_TRUE(path.is_ok());
    EXPECT_FALSE(Ext::as_abstract_name(::vesk::os::unix::net::addr::SocketAddr::from_c(path.value())).is_some());
}

}  // namespace
