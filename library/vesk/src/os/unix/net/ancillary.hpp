// `vesk::os::unix::net::ancillary`: control messages beside the data of a
// Unix-domain socket: passed descriptors (SCM_RIGHTS) and process
// credentials (SCM_CREDENTIALS).
//
// The caller lends a byte area; messages are laid out in it from its first
// byte in the C library's format for 64-bit Linux: each is a 16-byte header
// {cmsg_len u64 (16 + data bytes), cmsg_level i32, cmsg_type i32}, its
// data, then zeros up to a multiple of 8. Nothing is allocated and no
// alignment of the area is assumed: headers and data are copied in and out
// byte-wise. Descriptors that arrive are plain numbers in the area; the
// caller owns them and closes them.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <vesk/io.hpp>
#include <vesk/io/error.hpp>
#include <vesk/os/unix/net/addr.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/net/connection/socket/unix.hpp>

namespace vesk::os::unix::net::ancillary {

using ::core::Slice;
using ::core::SliceMut;
using ::core::option::Option;

// The C struct ucred.
struct UnixCredentials {
    i32 pid;
    u32 uid;
    u32 gid;
};
static_assert(sizeof(UnixCredentials) == 12);

class Messages;

class SocketAncillary {
public:
    // An empty value over the caller's area, which must outlive it.
    static SocketAncillary new_(SliceMut<u8> buffer) { return SocketAncillary(buffer.ptr, buffer.len); }

    usize capacity() const { return size_; }
    bool is_empty() const { return used_length_ == 0; }
    usize len() const { return used_length_; }
    // The last receive had no room for all the control data.
    bool truncated() const { return control_truncated_; }
    void clear() {
        used_length_ = 0;
        control_truncated_ = false;
    }

    // Append one message holding every element; false (and the area as it
    // was) when it does not fit or its data would exceed 32 bits. Both clear
    // the truncation flag, also when they refuse.
    bool add_fds(Slice<i32> fds);
    bool add_creds(Slice<UnixCredentials> creds);

    // The messages in the first len() bytes.
    Messages messages() const;

    // For the send and receive operations.
    u8* storage() const { return storage_; }
    void set_received(usize len, bool truncated) {
        used_length_ = len;
        control_truncated_ = truncated;
    }
    void clear_truncated() { control_truncated_ = false; }

private:
    SocketAncillary(u8* p, usize n) : storage_(p), size_(n), used_length_(0), control_truncated_(false) {}
    bool add_to(i32 level, i32 type, const void* elements, usize count, usize size);

    u8* storage_;
    usize size_;
    u64 used_length_;
    bool control_truncated_;
};
static_assert(sizeof(SocketAncillary) == 32);

// The descriptors of one SCM_RIGHTS message, 4 bytes each.
struct ScmRights {
    const u8* data;
    usize len;
    Option<i32> next();
};

// The credentials of one SCM_CREDENTIALS message, 12 bytes each.
struct ScmCredentials {
    const u8* data;
    usize len;
    Option<UnixCredentials> next();
};

struct AncillaryMessage {
    enum class Tag : u8 { ScmRights, ScmCredentials };
    Tag tag;
    // The message's data bytes; iterate them with rights() or credentials().
    const u8* data;
    usize len;

    ScmRights rights() const { return {data, len}; }
    ScmCredentials credentials() const { return {data, len}; }
};

// A message of a level and type not classified here (`Unknown`).
struct AncillaryMessageError {
    i32 level;
    i32 type;
};

using MessageItem = ::core::result::Result<AncillaryMessage, AncillaryMessageError>;

// The messages of a byte run, in order. An unclassified message is an error
// item and the iteration goes on; a header that claims less than itself or
// more than the bytes hold ends it.
class Messages {
public:
    Messages(const u8* bytes, usize len) : bytes_(bytes), len_(len), current_(0), started_(false), done_(false) {}
    Option<MessageItem> next();

private:
    const u8* bytes_;
    usize len_;
    usize current_;
    bool started_;
    bool done_;
};

// The shared steps of the sends and receives of the stream and datagram
// types, on the socket's descriptor.
//
// Send: the data with the first len() bytes of the area as control data
// (none when empty), to `dest` when given. MSG_NOSIGNAL is passed, so a
// peer that has gone away is an EPIPE result, never a SIGPIPE. The
// messages stay in the area; the truncation flag is cleared.
::vesk::io::Result<usize> send_with_ancillary(i32 fd, const ::vesk::os::unix::net::addr::CAddr* dest,
                                              Slice<::vesk::io::IoSlice> bufs, SocketAncillary& ancillary);

// The datagram's send with control messages, to `path` when present: a
// path the C form refuses is that error, nothing is sent and `ancillary`
// is left as it was.
::vesk::io::Result<usize> send_vectored_with_ancillary_to(
    const ::vesk::sys::net::connection::socket::unix::Socket& socket, Option<::vesk::path::Path> path,
    Slice<::vesk::io::IoSlice> bufs, SocketAncillary& ancillary);

struct Received {
    usize count;
    // The datagram was longer than the buffers (MSG_TRUNC).
    bool truncated;
    ::vesk::os::unix::net::addr::SockaddrUn name;
    u32 name_len;
};
// Receive: the whole area takes the control data, and received
// descriptors arrive close-on-exec. On success the area holds what the
// kernel delivered and the flag says whether it had to drop some; on
// failure the SocketAncillary is unchanged.
::vesk::io::Result<Received> recv_with_ancillary(i32 fd, SliceMut<::vesk::io::IoSliceMut> bufs,
                                                 SocketAncillary& ancillary);
// Closes every descriptor of the area's SCM_RIGHTS messages and empties
// it: for a receive that fails after the kernel delivered descriptors.
void close_received_fds(SocketAncillary& ancillary);

inline Messages SocketAncillary::messages() const { return Messages(storage_, used_length_); }

}  // namespace vesk::os::unix::net::ancillary

#pragma pop_macro("unix")
