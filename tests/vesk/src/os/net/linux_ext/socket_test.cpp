/*
 * Switches SO_PASSCRED on and off through the extension and compares its getter with a raw
 * getsockopt, for a stream and for a datagram socket.
 */
#include <vesk/os/net/linux_ext/socket.hpp>

#include <sys/socket.h>

#include <gtest/gtest.h>

namespace {

using ::vesk::os::unix::net::datagram::UnixDatagram;
using ::vesk::os::unix::net::stream::UnixStream;

template <class S>
void passcred_round_trip(const S& s) {
    using Ext = ::vesk::os::net::linux_ext::socket::UnixSocketExt<S>;
    // Off comes second, so it has to clear an option that the first pass has set.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(Ext::set_passcred(s, on).is_ok());
        auto got = Ext::passcred(s);
        ASSERT_TRUE(got.is_ok());
        EXPECT_EQ(got.value(), on);
        // If getsockopt left v alone, -1 would read as on and fail the second pass.
        int v = -1;
        socklen_t len = sizeof v;
        ASSERT_EQ(getsockopt(s.as_inner().as_raw_fd(), SOL_SOCKET, SO_PASSCRED, &v, &len), 0);
        EXPECT_EQ(v != 0, on);
    }
}

TEST(UnixSocketExt, PasscredRoundTripsOnStreamsAndDatagrams) {
    auto streams = UnixStream::pair();
    ASSERT_TRUE(streams.is_ok());
    passcred_round_trip(streams.value().first);
    auto datagrams = UnixDatagram::pair();
    ASSERT_TRUE(datagrams.is_ok());
    passcred_round_trip(datagrams.value().first);
}

}  // namespace
