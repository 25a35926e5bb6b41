// A writer for the buffered-writer tests that records every call it
// receives, accepting at most `accept` bytes per call or following a script
// of outcomes.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <vesk/io.hpp>

namespace kelm_test::writer {

struct Log {
    std::vector<std::string> calls;
    usize accept = ~usize{0};  // bytes accepted per call
    // Outcomes of the next write calls, taken before `accept` applies: a
    // count is reported as written as it is (even beyond the length), a
    // negative value fails with that errno.
    std::deque<i64> script;
};

struct Recorder : ::vesk::io::WriteDefaults<Recorder> {
    Log* log;
    ::vesk::io::Result<usize> write(::core::Slice<u8> b) {
        log->calls.emplace_back(reinterpret_cast<const char*>(b.ptr), b.len);
        if (!log->script.empty()) {
            i64 next = log->script.front();
            log->script.pop_front();
            if (next < 0) return ::core::result::Err(::vesk::io::Error::from_raw_os_error(static_cast<i32>(-next)));
            return static_cast<usize>(next);
        }
        return std::min(b.len, log->accept);
    }
    ::vesk::io::Result<usize> write_vectored(::core::Slice<::vesk::io::IoSlice> bufs) {
        std::string all;
        for (usize i = 0; i < bufs.len; i++) all.append(reinterpret_cast<const char*>(bufs[i].ptr), bufs[i].len);
        log->calls.push_back(all);
        return std::min<usize>(all.size(), log->accept);
    }
    bool is_write_vectored() const { return true; }
    ::vesk::io::Result<::vesk::io::Unit> flush() { return ::vesk::io::Unit{}; }
};

}  // namespace kelm_test::writer
