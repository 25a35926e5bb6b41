/*
 * Builds, walks and transfers socket control messages in the byte area a SocketAncillary borrows.
 * Appending reserves zeroed space at the end of the used bytes, then finds its slot with the same
 * next_header step that Messages::next uses, so writer and reader agree on where a message starts.
 * Sending hands the used bytes to sendmsg; receiving fills the area from its start and records the
 * new length and truncation flag. Messages and the items it yields point into that area, so they
 * must be consumed before it is written again.
 */
#include <vesk/os/unix/net/ancillary.hpp>

#include <vesk/sys/fd/unix.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::os::unix::net::ancillary {

namespace domain = ::vesk::sys::net::connection::socket::unix::domain;
using domain::CMSG_ALIGN_TO;
using domain::CMSG_HEADER_LEN;

namespace {

// Rounds up to the header alignment; false when that wraps.
bool align_up(u64 n, u64* out) {
    // Near the top of u64 the addition below would wrap to a small size that the callers' bounds
    // checks could accept. In range, 20 becomes 27 and masking the low three bits gives 24.
    if (n > ~u64{0} - (CMSG_ALIGN_TO - 1)) return false;
    *out = (n + CMSG_ALIGN_TO - 1) & ~u64{CMSG_ALIGN_TO - 1};
    return true;
}

u64 load_u64(const u8* p) {
    u64 v;
    __builtin_memcpy(&v, p, 8);
    return v;
}

i32 load_i32(const u8* p) {
    i32 v;
    __builtin_memcpy(&v, p, 4);
    return v;
}

// The header after the one at `at` within `len` bytes, as the C library's
// walk finds it; false when there is none.
bool next_header(const u8* bytes, usize len, usize at, usize* next) {
    u64 cmsg_len = load_u64(bytes + at);
    // Zero fails here too, which is what stops the walk of add_to at the slot it has just cleared.
    if (cmsg_len < CMSG_HEADER_LEN) return false;
    u64 step;
    if (!align_up(cmsg_len, &step)) return false;
    u64 n = at + step;
    if (n < at) return false;
    // The order matters: len - n is unsigned and would wrap to a huge value if n were past len.
    if (n > len || len - n < CMSG_HEADER_LEN) return false;
    if (n == at) return false;
    *next = n;
    return true;
}

}  // namespace

bool SocketAncillary::add_to(i32 level, i32 type, const void* elements, usize count, usize size) {
    control_truncated_ = false;
    if (count != 0 && count > 0xFFFF'FFFFu / size) return false;
    u64 data_len = count * size;
    u64 padded;
    if (!align_up(data_len, &padded)) return false;
    // One descriptor has 4 data bytes padded to 8, so it takes 24 bytes of the area while cmsg_len
    // says 20. Two descriptors also take 24, with cmsg_len 24.
    u64 space = CMSG_HEADER_LEN + padded;
    u64 new_len = used_length_ + space;
    if (new_len < used_length_ || new_len > size_) return false;
    // Besides clearing the padding, this wipes any old cmsg_len left in the area; a stale one
    // could carry the walk below past the new slot.
    __builtin_memset(storage_ + used_length_, 0, space);
    used_length_ = new_len;
    // The slot is where the walk over the messages already held stops:
    // after well-formed ones, the start of the space just zeroed.
    usize slot = 0;
    usize next;
    while (next_header(storage_, used_length_, slot, &next)) slot = next;
    u64 cmsg_len = CMSG_HEADER_LEN + data_len;
    __builtin_memcpy(storage_ + slot, &cmsg_len, 8);
    __builtin_memcpy(storage_ + slot + 8, &level, 4);
    __builtin_memcpy(storage_ + slot + 12, &type, 4);
    if (data_len != 0) __builtin_memcpy(storage_ + slot + CMSG_HEADER_LEN, elements, data_len);
    return true;
}

bool SocketAncillary::add_fds(Slice<i32> fds) {
    return add_to(domain::SOL_SOCKET_, domain::SCM_RIGHTS_, fds.ptr, fds.len, sizeof(i32));
}

bool SocketAncillary::add_creds(Slice<UnixCredentials> creds) {
    return add_to(domain::SOL_SOCKET_, domain::SCM_CREDENTIALS_, creds.ptr, creds.len, sizeof(UnixCredentials));
}

Option<i32> ScmRights::next() {
    // A tail shorter than one descriptor is dropped: 10 bytes yield two numbers, then None.
    if (len < 4) return ::core::option::None;
    i32 fd = load_i32(data);
    data += 4;
    len -= 4;
    return fd;
}

Option<UnixCredentials> ScmCredentials::next() {
    if (len < sizeof(UnixCredentials)) return ::core::option::None;
    UnixCredentials c;
    __builtin_memcpy(&c, data, sizeof c);
    data += sizeof c;
    len -= sizeof c;
    return c;
}

// current_ stays on the message last returned and moves only at the next call; started_ keeps the
// first call from skipping the message at offset 0. Once done_ is set, the result stays None.
Option<MessageItem> Messages::next() {
    if (done_) return ::core::option::None;
    if (!started_) {
        started_ = true;
        if (len_ < CMSG_HEADER_LEN) {
            done_ = true;
            return ::core::option::None;
        }
        current_ = 0;
    } else {
        usize n;
        if (!next_header(bytes_, len_, current_, &n)) {
            done_ = true;
            return ::core::option::None;
        }
        current_ = n;
    }
    const u8* h = bytes_ + current_;
    u64 cmsg_len = load_u64(h);
    // Neither the kernel nor add_fds/add_creds writes such a header; its
    // data could not be told apart from what follows, so the walk ends.
    if (cmsg_len < CMSG_HEADER_LEN || cmsg_len > len_ - current_) {
        done_ = true;
        return ::core::option::None;
    }
    i32 level = load_i32(h + 8);
    i32 type = load_i32(h + 12);
    AncillaryMessage m{AncillaryMessage::Tag::ScmRights, h + CMSG_HEADER_LEN, cmsg_len - CMSG_HEADER_LEN};
    if (level == domain::SOL_SOCKET_ && type == domain::SCM_RIGHTS_) return MessageItem(m);
    if (level == domain::SOL_SOCKET_ && type == domain::SCM_CREDENTIALS_) {
        m.tag = AncillaryMessage::Tag::ScmCredentials;
        return MessageItem(m);
    }
    return MessageItem(::core::result::Err(AncillaryMessageError{level, type}));
}

::vesk::io::Result<usize> send_with_ancillary(i32 fd, const ::vesk::os::unix::net::addr::CAddr* dest,
                                              Slice<::vesk::io::IoSlice> bufs, SocketAncillary& ancillary) {
    ::vesk::os::unix::net::addr::CAddr to = dest ? *dest : ::vesk::os::unix::net::addr::CAddr{};
    // Without a destination the name is null with length 0, and an empty area passes a null
    // control pointer. The name points into the local copy, which lives until sendmsg returns.
    domain::MsgParts parts{dest ? &to.addr : nullptr, dest ? to.len : 0,
                           ancillary.len() > 0 ? ancillary.storage() : nullptr, ancillary.len(), 0};
    ancillary.clear_truncated();
    return domain::sendmsg(fd, bufs, parts, domain::MSG_NOSIGNAL_);
}

::vesk::io::Result<usize> send_vectored_with_ancillary_to(
    const ::vesk::sys::net::connection::socket::unix::Socket& socket, Option<::vesk::path::Path> path,
    Slice<::vesk::io::IoSlice> bufs, SocketAncillary& ancillary) {
    if (path.is_none()) return send_with_ancillary(socket.as_raw_fd(), nullptr, bufs, ancillary);
    auto c = ::vesk::os::unix::net::addr::sockaddr_un(path.value().as_bytes());
    if (c.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(c.error()));
    return send_with_ancillary(socket.as_raw_fd(), &c.value(), bufs, ancillary);
}

::vesk::io::Result<Received> recv_with_ancillary(i32 fd, SliceMut<::vesk::io::IoSliceMut> bufs,
                                                 SocketAncillary& ancillary) {
    Received r{};
    // The lengths go in as capacities and are read back below as what the kernel reported; flags
    // starts at 0 and comes back with the truncation bits.
    domain::MsgParts parts{&r.name, domain::SOCKADDR_UN_LEN,
                           ancillary.capacity() > 0 ? ancillary.storage() : nullptr, ancillary.capacity(), 0};
    auto n = domain::recvmsg(fd, bufs, parts, domain::MSG_CMSG_CLOEXEC_);
    if (n.is_err()) return ::core::result::Err(static_cast<::vesk::io::Error&&>(n.error()));
    ancillary.set_received(parts.control_len, (parts.flags & domain::MSG_CTRUNC_) != 0);
    r.count = n.value();
    r.truncated = (parts.flags & domain::MSG_TRUNC_) != 0;
    r.name_len = parts.name_len;
    return r;
}

void close_received_fds(SocketAncillary& ancillary) {
    Messages m = ancillary.messages();
    for (auto item = m.next(); item.is_some(); item = m.next()) {
        // The error test comes first because only a classified item has a tag to look at.
        if (item.value().is_err() || item.value().value().tag != AncillaryMessage::Tag::ScmRights) continue;
        ScmRights fds = item.value().value().rights();
        for (auto fd = fds.next(); fd.is_some(); fd = fds.next()) ::vesk::sys::fd::unix::close_fd(fd.value());
    }
    // The numbers are closed now and may be reused at once: none stays.
    ancillary.set_received(0, ancillary.truncated());
}

}  // namespace vesk::os::unix::net::ancillary

#pragma pop_macro("unix")
