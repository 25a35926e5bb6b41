/*
 * Makes the system calls that carry control data, and gives the C constants and struct layouts
 * used above a form free of system headers. For a message call, MsgParts is copied into a msghdr;
 * after a successful recvmsg the kernel's lengths and flags are copied back. The asserts tie the
 * header's hand-written layouts to the platform's.
 */
#include <vesk/sys/net/connection/socket/unix/domain.hpp>

#include <stddef.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::net::connection::socket::unix::domain {

using ::core::result::Err;
using ::vesk::io::Error;

static_assert(sizeof(SockaddrUn) == sizeof(::sockaddr_un));
static_assert(offsetof(::sockaddr_un, sun_path) == SUN_PATH_OFFSET);
static_assert(sizeof(UCred) == sizeof(::ucred) && offsetof(::ucred, uid) == 4 && offsetof(::ucred, gid) == 8);
// Defined here so that users of the header get the target's values without its macros.
const u16 AF_UNIX_ = AF_UNIX;
const i32 SOCK_STREAM_ = SOCK_STREAM;
const i32 SOCK_DGRAM_ = SOCK_DGRAM;
const i32 SOL_SOCKET_ = SOL_SOCKET;
const i32 SCM_RIGHTS_ = SCM_RIGHTS;
const i32 SCM_CREDENTIALS_ = SCM_CREDENTIALS;
const i32 SO_PASSCRED_ = SO_PASSCRED;
const i32 SO_PEERCRED_ = SO_PEERCRED;
const i32 SO_MARK_ = SO_MARK;
const i32 MSG_PEEK_ = MSG_PEEK;
const i32 MSG_CTRUNC_ = MSG_CTRUNC;
const i32 MSG_TRUNC_ = MSG_TRUNC;
const i32 MSG_NOSIGNAL_ = MSG_NOSIGNAL;
const i32 MSG_CMSG_CLOEXEC_ = MSG_CMSG_CLOEXEC;
// One data byte takes 16 + 8 = 24 bytes, which confirms both the header size and the padding.
static_assert(CMSG_LEN(0) == CMSG_HEADER_LEN && CMSG_SPACE(1) == CMSG_HEADER_LEN + CMSG_ALIGN_TO);
// header() casts the buffer arrays to iovec, so the element sizes must agree.
static_assert(sizeof(IoSlice) == sizeof(::iovec) && sizeof(IoSliceMut) == sizeof(::iovec));

namespace {

Result<usize> count(ssize_t r) {
    if (r == -1) return Err(Error::last_os_error());
    return static_cast<usize>(r);
}

::msghdr header(MsgParts& parts, const void* iov, usize iovlen) {
    ::msghdr m{};
    m.msg_name = parts.name;
    // A null name forces the length to 0, so a stale name_len does no harm.
    m.msg_namelen = parts.name ? parts.name_len : 0;
    m.msg_iov = static_cast<::iovec*>(const_cast<void*>(iov));
    m.msg_iovlen = iovlen;
    m.msg_control = parts.control;
    m.msg_controllen = parts.control_len;
    return m;
}

}  // namespace

Result<Unit> getsockopt(i32 fd, i32 level, i32 name, void* value, u32& len) {
    ::socklen_t l = len;
    // `len` must hold the size of `value` on entry; it is changed only on success.
    if (::getsockopt(fd, level, name, value, &l) == -1) return Err(Error::last_os_error());
    len = l;
    return Unit{};
}

Result<usize> sendmsg(i32 fd, Slice<IoSlice> bufs, MsgParts& parts, i32 flags) {
    ::msghdr m = header(parts, bufs.ptr, bufs.len);
    return count(::sendmsg(fd, &m, flags));
}

Result<usize> recvmsg(i32 fd, SliceMut<IoSliceMut> bufs, MsgParts& parts, i32 flags) {
    ::msghdr m = header(parts, bufs.ptr, bufs.len);
    ssize_t r = ::recvmsg(fd, &m, flags);
    if (r == -1) return Err(Error::last_os_error());
    parts.name_len = m.msg_namelen;
    // Capacity in, bytes used out: a caller that reuses `parts` must restore name_len and
    // control_len before the next receive.
    parts.control_len = m.msg_controllen;
    parts.flags = m.msg_flags;
    return static_cast<usize>(r);
}

}  // namespace vesk::sys::net::connection::socket::unix::domain

#pragma pop_macro("unix")
