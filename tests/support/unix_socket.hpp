// Small helpers for the Unix-domain socket tests: byte views of strings, the
// number of open descriptors, and the descriptors an area's messages hold.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

#include <vesk/os/unix/net/ancillary.hpp>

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

}  // namespace kelm_test
