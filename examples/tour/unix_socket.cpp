// Unix-domain sockets: a connected pair echoes a message, shows its unnamed
// ends, and carries an open pipe descriptor from one end to the other.
#include <fcntl.h>

#include <core/fmt/builder.hpp>
#include <vesk/io/pipe.hpp>
#include <vesk/io/stdio.hpp>
#include <vesk/os/unix/net.hpp>

using core::fmt::format_args;
using vesk::io::stdio::_print;
using vesk::os::unix::net::ancillary::AncillaryMessage;
using vesk::os::unix::net::ancillary::SocketAncillary;
using vesk::os::unix::net::stream::UnixStream;

void tour_unix_socket() {
    auto pair = UnixStream::pair();
    if (pair.is_err()) return;
    const UnixStream& left = pair.value().first;
    const UnixStream& right = pair.value().second;
    _print(format_args<"a socket pair: {:?}\n">(left));

    (void)left.write_all(core::Slice<u8>{reinterpret_cast<const u8*>("ping"), 4});
    // A stream socket keeps no message boundaries, so the read below asks for exactly the 4 bytes
    // of "ping".
    u8 got[4];
    if (right.read_exact({got, 4}).is_err()) return;
    _print(format_args<"the other end read {:?}\n">(core::Str(got, 4)));
    auto cred = right.peer_cred();
    _print(format_args<"the peer runs as uid {}\n">(cred.value().uid));

    // The text goes in before the descriptor travels; its 21 bytes fit in the pipe's buffer, so
    // the write does not wait for a reader.
    auto pipe = vesk::io::pipe::pipe();
    if (pipe.is_err()) return;
    (void)pipe.value().writer.write_all(core::Slice<u8>{reinterpret_cast<const u8*>("through a passed pipe"), 21});
    // On 64-bit Linux one descriptor takes 24 of these bytes: a 16-byte control header, then 4
    // bytes padded to 8. The header needs the 8-byte alignment.
    alignas(8) u8 out_area[32];
    auto out = SocketAncillary::new_({out_area, sizeof out_area});
    i32 fd = pipe.value().reader.as_fd().as_raw_fd();
    out.add_fds({&fd, 1});
    // Linux stream sockets carry control data only along with at least one ordinary byte.
    vesk::io::IoSlice data{reinterpret_cast<const u8*>("!"), 1};
    if (left.send_vectored_with_ancillary({&data, 1}, out).is_err()) return;

    alignas(8) u8 in_area[32];
    auto in = SocketAncillary::new_({in_area, sizeof in_area});
    u8 one;
    vesk::io::IoSliceMut into{&one, 1};
    if (right.recv_vectored_with_ancillary({&into, 1}, in).is_err()) return;
    auto messages = in.messages();
    auto item = messages.next();
    if (item.is_none() || item.value().is_err() || item.value().value().tag != AncillaryMessage::Tag::ScmRights) return;
    auto rights = item.value().value().rights();
    i32 received = rights.next().value();
    // The received number is a new descriptor for the same pipe end, separate from `fd`, which
    // stays with `pipe`.
    vesk::io::pipe::PipeReader reader(vesk::sys::fd::unix::FileDesc::from_raw_fd(received));
    u8 text[21];
    // The writer is still open here, so reading to end of file would block; an exact count does
    // not.
    if (reader.read_exact({text, 21}).is_err()) return;
    _print(format_args<"a passed descriptor (close-on-exec: {}) reads {:?}\n">(
        (fcntl(received, F_GETFD) & FD_CLOEXEC) != 0, core::Str(text, 21)));
}
