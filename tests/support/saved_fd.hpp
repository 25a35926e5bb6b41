// A copy of one of the test process's own descriptors, put back on its
// number when the scope ends: for tests that put something else on 0, 1
// or 2 for a while.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace kelm_test {

struct SavedFd {
    int target;
    int copy;
    explicit SavedFd(int t) : target(t), copy(fcntl(t, F_DUPFD_CLOEXEC, 10)) {}
    SavedFd(const SavedFd&) = delete;
    ~SavedFd() {
        dup2(copy, target);
        close(copy);
    }
};

}  // namespace kelm_test
