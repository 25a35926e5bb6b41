/*
 * Carries a process descriptor across a fork: the child sends on one end of a socket and the
 * parent receives on the other, both through the same Packet layout. The packet is sent even
 * without a descriptor, and the parent has to take it before it reads an error record from the
 * same channel.
 */
#include <vesk/sys/process/unix/unix/pidfd_pass.hpp>

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <core/fmt/builder.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sys/pal/unix/abort.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::unix::unix::pidfd_pass {

namespace {
// Room for one control message carrying one descriptor.
constexpr usize CONTROL_LEN = CMSG_SPACE(sizeof(int));
// The header takes 16 bytes and the int 4, so the used length is 20, and alignment to 8 pads the
// space to 24.
static_assert(CONTROL_LEN == 24 && CMSG_LEN(sizeof(int)) == 20);

// A packet with an empty payload (one zero-length buffer) and no control
// data yet.
struct Packet {
    alignas(struct cmsghdr) unsigned char control[CONTROL_LEN];
    struct iovec iov;
    struct msghdr msg;

    Packet() {
        memset(control, 0, sizeof control);
        iov = {nullptr, 0};
        memset(&msg, 0, sizeof msg);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
    }
    // msg points into this same object, so a copy would still refer to the buffers of its source.
    Packet(const Packet&) = delete;
    void with_control() {
        msg.msg_control = control;
        msg.msg_controllen = CONTROL_LEN;
    }
};
}  // namespace

void send_pidfd(i32 sock) {
    // No allocation and no lock here: this runs between fork and exec.
    long fd = syscall(SYS_pidfd_open, static_cast<long>(getpid()), 0L);
    Packet p;
    // With no descriptor the packet goes out bare. If it were left out, the parent's recvmsg would
    // take a later error record in its place and lose its bytes to the zero-length buffer.
    if (fd >= 0) {
        p.with_control();
        struct cmsghdr* h = CMSG_FIRSTHDR(&p.msg);
        h->cmsg_level = SOL_SOCKET;
        h->cmsg_type = SCM_RIGHTS;
        h->cmsg_len = CMSG_LEN(sizeof(int));
        int v = static_cast<int>(fd);
        memcpy(CMSG_DATA(h), &v, sizeof v);
    }
    ssize_t r;
    do {
        r = sendmsg(sock, &p.msg, 0);
    } while (r == -1 && errno == EINTR);
    if (r == 0) return;
    ::vesk::io::Result<isize> res =
        r == -1 ? ::vesk::io::Result<isize>(::core::result::Err(::vesk::io::Error::last_os_error()))
                : ::vesk::io::Result<isize>(static_cast<isize>(r));
    ::vesk::sys::pal::unix::fatal(::core::fmt::format_args<"failed to communicate with parent process. {:?}">(res));
}

i32 recv_pidfd(i32 sock) {
    Packet p;
    p.with_control();
    ssize_t r;
    do {
        // The flag sets close-on-exec as the descriptor arrives, leaving no moment in which
        // another thread's fork and exec could pass it on.
        r = recvmsg(sock, &p.msg, MSG_CMSG_CLOEXEC);
    } while (r == -1 && errno == EINTR);
    if (r == -1) return -1;
    if (p.msg.msg_controllen < sizeof(struct cmsghdr)) return -1;
    struct cmsghdr* h = CMSG_FIRSTHDR(&p.msg);
    if (h == nullptr || h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS ||
        h->cmsg_len != CMSG_LEN(sizeof(int)))
        return -1;
    int fd;
    memcpy(&fd, CMSG_DATA(h), sizeof fd);
    return fd;
}

}  // namespace vesk::sys::process::unix::unix::pidfd_pass

#pragma pop_macro("unix")
