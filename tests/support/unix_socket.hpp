// Small helpers for the Unix-domain socket tests: byte views of strings, the
// number of open descriptors, the descriptors an area's messages hold, and
// the time-out check every socket type shares.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vesk/os/unix/net/ancillary.hpp>

#include "std_text.hpp"

namespace kelm_test {

inline core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }
inline std::string text(core::Slice<u8> b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.len); }

inline int open_fd_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}

inline std::vector<int> received_fds(const vesk::os::unix::net::ancillary::SocketAncillary& a) {
    using vesk::os::unix::net::ancillary::AncillaryMessage;
    std::vector<int> fds;
    auto m = a.messages();
    for (auto item = m.next(); item.is_some(); item = m.next()) {
        if (item.value().is_err() || item.value().value().tag != AncillaryMessage::Tag::ScmRights) continue;
        auto r = item.value().value().rights();
        for (auto fd = r.next(); fd.is_some(); fd = r.next()) fds.push_back(fd.value());
    }
    return fds;
}

// The read and write time-outs of a socket type are set apart, and a zero
// one is refused.
template <class S>
void check_timeouts(const S& s) {
    ASSERT_TRUE(s.set_read_timeout(core::time::Duration::from_secs(2)).is_ok());
    auto r = s.read_timeout();
    ASSERT_TRUE(r.is_ok() && r.value().is_some());
    EXPECT_EQ(r.value().value().as_secs(), 2u);
    auto w = s.write_timeout();
    ASSERT_TRUE(w.is_ok());
    EXPECT_FALSE(w.value().is_some());
    auto zero = s.set_write_timeout(core::time::Duration::zero());
    ASSERT_TRUE(zero.is_err());
    EXPECT_EQ(kelm_test::format<"{}">(zero.error()), "cannot set a 0 duration timeout");
}

}  // namespace kelm_test
