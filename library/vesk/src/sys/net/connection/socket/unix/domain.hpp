// What Unix-domain sockets need beside the platform socket: the C address
// form, the C constants, and the single calls that carry control data or
// report an option's length, each with its raw result (-1 becomes the Os
// error of errno, EINTR included). They work on descriptor numbers.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/primitive.hpp>
#include <vesk/io.hpp>
#include <vesk/io/error.hpp>

namespace vesk::sys::net::connection::socket::unix::domain {

using ::core::Slice;
using ::core::SliceMut;
using ::vesk::io::IoSlice;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::error::Unit;

// The C sockaddr_un: the family, then the path bytes.
struct SockaddrUn {
    u16 sun_family;
    u8 sun_path[108];
};
static_assert(sizeof(SockaddrUn) == 110 && alignof(SockaddrUn) == 2);

inline constexpr u32 SUN_PATH_LEN = sizeof(SockaddrUn::sun_path);
inline constexpr u32 SOCKADDR_UN_LEN = sizeof(SockaddrUn);
// Bytes before sun_path.
inline constexpr u32 SUN_PATH_OFFSET = 2;

// The C struct ucred.
struct UCred {
    i32 pid;
    u32 uid;
    u32 gid;
};
static_assert(sizeof(UCred) == 12);

// The C constants used above this layer, from the target's headers (the
// option numbers differ between architectures).
extern const u16 AF_UNIX_;
extern const i32 SOCK_STREAM_;
extern const i32 SOCK_DGRAM_;
extern const i32 SOL_SOCKET_;
extern const i32 SCM_RIGHTS_;
extern const i32 SCM_CREDENTIALS_;
extern const i32 SO_PASSCRED_;
extern const i32 SO_PEERCRED_;
extern const i32 SO_MARK_;
extern const i32 MSG_PEEK_;
extern const i32 MSG_CTRUNC_;
extern const i32 MSG_TRUNC_;
extern const i32 MSG_NOSIGNAL_;
extern const i32 MSG_CMSG_CLOEXEC_;
// A control message: a 16-byte header {cmsg_len u64, cmsg_level i32,
// cmsg_type i32}, then its data padded to a multiple of 8.
inline constexpr usize CMSG_HEADER_LEN = 16;
inline constexpr usize CMSG_ALIGN_TO = 8;

// getsockopt(2) into `value`; `len` in and out, for options whose
// length the caller must check.
Result<Unit> getsockopt(i32 fd, i32 level, i32 name, void* value, u32& len);

// What sendmsg and recvmsg take and give besides the data: the peer's
// address (none when `name` is null) and the control area.
struct MsgParts {
    SockaddrUn* name;
    u32 name_len;
    u8* control;
    usize control_len;
    // Out, from recvmsg: the msghdr's flags.
    i32 flags;
};

// sendmsg(2) with every buffer of `bufs` (no cap on the count).
Result<usize> sendmsg(i32 fd, Slice<IoSlice> bufs, MsgParts& parts, i32 flags);
// recvmsg(2); on success name_len, control_len and flags hold the kernel's.
Result<usize> recvmsg(i32 fd, SliceMut<IoSliceMut> bufs, MsgParts& parts, i32 flags);

}  // namespace vesk::sys::net::connection::socket::unix::domain

#pragma pop_macro("unix")
