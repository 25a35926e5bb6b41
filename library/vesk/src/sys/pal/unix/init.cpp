#include <vesk/sys/pal/unix/init.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <core/panicking.hpp>

namespace vesk::sys::pal::unix {

bool SIGPIPE_POLICY_CHOSEN = false;
usize CACHED_PAGE_SIZE = 0;

namespace {

// The first closed descriptor is opened (open takes the lowest free
// number, which is the closed one); later ones duplicate it. `first` is the
// first reopened descriptor, -1 until then.
void reopen(int fd, int& first) {
    if (first >= 0 && dup(first) != -1) return;
    int opened = open64("/dev/null", O_RDWR, 0);
    if (opened == -1) ::abort();
    if (first < 0) first = opened;
}

}  // namespace

void sanitize_standard_fds() {
    struct pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    int first = -1;
    for (;;) {
        if (poll(fds, 3, 0) != -1) {
            for (auto& p : fds)
                if (p.revents & POLLNVAL) reopen(p.fd, first);
            return;
        }
        int e = errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == ENOMEM || e == EINVAL) break;
        ::abort();
    }
    // poll itself is unusable here: probe each descriptor instead. Only
    // EBADF means closed; any other failure counts as open.
    for (int fd = 0; fd < 3; fd++)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) reopen(fd, first);
}

void reset_sigpipe(u8 policy) {
    sighandler_t handler;
    switch (policy) {
        case 0: handler = SIG_IGN; break;
        case 1: SIGPIPE_POLICY_CHOSEN = true; return;
        case 2: SIGPIPE_POLICY_CHOSEN = true; handler = SIG_IGN; break;
        case 3: SIGPIPE_POLICY_CHOSEN = true; handler = SIG_DFL; break;
        default: {
            ::core::panicking::panic("internal error: entered unreachable code", KELM_HERE());
        }
    }
    if (signal(SIGPIPE, handler) == SIG_ERR) {
        fatal("assertion failed: signal(SIGPIPE, handler) != SIG_ERR");
    }
}

}  // namespace vesk::sys::pal::unix
