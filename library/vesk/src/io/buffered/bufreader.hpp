// `vesk::io::buffered::bufreader::BufReader`: a fixed-capacity read buffer
// in front of an inner reader R.
//
// R provides read, read_vectored and read_to_end (the vesk::io::Read
// operations). Invariant of the buffer: pos <= filled <= capacity; the bytes
// [pos, filled) are buffered, unread input.
#pragma once

#include <alloc/alloc.hpp>
#include <alloc/raw_vec.hpp>
#include <alloc/vec.hpp>
#include <core/primitive.hpp>
#include <vesk/io.hpp>

namespace vesk::io::buffered::bufreader {

using ::alloc::vec::Vec;
using ::core::Slice;
using ::core::SliceMut;
using ::vesk::io::BorrowedBuf;
using ::vesk::io::Error;
using ::vesk::io::IoSliceMut;
using ::vesk::io::Result;
using ::vesk::io::String;
using ::vesk::io::error::Unit;

namespace buffer {

// Plain data with no destructor: a copy would name the same block, so exactly one owner has to
// call `free()`.
struct Buffer {
    u8* buf;
    u64 capacity;
    usize pos;
    usize filled;

    // A new block of `capacity` bytes; failure does not return.
    static Buffer with_capacity(usize capacity);
    void free();

    Slice<u8> buffer() const { return {buf + pos, filled - pos}; }
    usize available() const { return filled - pos; }
    // Clamped to the buffered data: with `pos` 3 and `filled` 8, consuming 10 leaves `pos` at 8.
    void consume(usize n) { pos = pos + n < filled ? pos + n : filled; }
    void discard() { pos = filled = 0; }
    // Moves the unread bytes to the start of the buffer.
    void backshift() {
        usize n = filled - pos;
        // The ranges can overlap, hence a move: with `pos` 2 and `filled` 10, 8 bytes shift down
        // by 2.
        if (n != 0 && pos != 0) __builtin_memmove(buf, buf + pos, n);
        filled = n;
        pos = 0;
    }
};
static_assert(sizeof(Buffer) == 32);

}  // namespace buffer

// Grows `v` for `additional` more bytes by max(2 * capacity, len +
// additional, 8); a refusal is OutOfMemory and leaves `v` unchanged.
Result<Unit> reserve_for_buffered(Vec<u8>& v, usize additional);

// Small reads are served from the buffer, which `fill_buf` refills only once it is empty; `read`
// and its variants send requests at least as large as the buffer straight to the inner reader.
// That bypass needs an empty buffer, since otherwise unread bytes would be lost or arrive out of
// order.
template <class R>
class BufReader {
public:
    BufReader(usize capacity, R inner) : buf_(buffer::Buffer::with_capacity(capacity)), inner_(static_cast<R&&>(inner)) {}
    BufReader(const BufReader&) = delete;
    BufReader& operator=(const BufReader&) = delete;
    // The body runs before the members are destroyed, so the block is released before the inner
    // reader's destructor, which is allowed to throw.
    ~BufReader() noexcept(false) { buf_.free(); }

    usize capacity() const { return buf_.capacity; }
    Slice<u8> buffer() const { return buf_.buffer(); }
    buffer::Buffer& raw_buffer() { return buf_; }
    // Reading from the inner reader directly skips past the bytes still buffered here.
    R& get_mut() { return inner_; }

    Result<Slice<u8>> fill_buf() {
        // Unread bytes are returned without a new read. With a non-zero capacity, an empty result
        // means the inner reader returned 0 bytes.
        if (buf_.pos >= buf_.filled) {
            usize ask = buf_.capacity > ::vesk::io::READ_LIMIT ? ::vesk::io::READ_LIMIT : buf_.capacity;
            Result<usize> r = inner_.read(SliceMut<u8>{buf_.buf, ask});
            if (r.is_err()) {
                buf_.discard();
                return ::core::result::Err(static_cast<Error&&>(r.error()));
            }
            buf_.pos = 0;
            buf_.filled = r.value();
        }
        return buf_.buffer();
    }

    void consume(usize n) { buf_.consume(n); }

    Result<usize> read(SliceMut<u8> out) {
        // With capacity 8192 and an empty buffer, a request for 10000 bytes avoids the extra copy,
        // while one for 100 fills the buffer first.
        if (buf_.pos == buf_.filled && out.len >= buf_.capacity) {
            buf_.discard();
            return inner_.read(out);
        }
        Result<Slice<u8>> avail = fill_buf();
        if (avail.is_err()) return ::core::result::Err(static_cast<Error&&>(avail.error()));
        Slice<u8> a = avail.value();
        usize n = a.len < out.len ? a.len : out.len;
        if (n == 1) out.ptr[0] = a.ptr[0];
        else if (n != 0) __builtin_memcpy(out.ptr, a.ptr, n);
        consume(n);
        return n;
    }

    Result<Unit> read_buf(BorrowedBuf& cursor) {
        // On this path the inner reader advances the cursor itself; below, it is advanced by the
        // copied count.
        if (buf_.pos == buf_.filled && cursor.unfilled_len() >= buf_.capacity) {
            buf_.discard();
            return inner_.read_buf(cursor);
        }
        Result<Slice<u8>> avail = fill_buf();
        if (avail.is_err()) return ::core::result::Err(static_cast<Error&&>(avail.error()));
        Slice<u8> a = avail.value();
        usize n = a.len < cursor.unfilled_len() ? a.len : cursor.unfilled_len();
        if (n != 0) __builtin_memcpy(cursor.unfilled_ptr(), a.ptr, n);
        cursor.advance(n);
        consume(n);
        return Unit{};
    }

    // Copies the buffered bytes into the slices in order; bypasses the
    // buffer when it is empty and the slices hold at least its capacity.
    Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) {
        // The sum sticks at the maximum on overflow, so a huge request still counts as larger than
        // the buffer.
        usize total = 0;
        for (usize i = 0; i < bufs.len; i++)
            if (__builtin_add_overflow(total, bufs[i].len, &total)) total = ~usize{0};
        if (buf_.pos == buf_.filled && total >= buf_.capacity) {
            buf_.discard();
            return inner_.read_vectored(bufs);
        }
        Result<Slice<u8>> avail = fill_buf();
        if (avail.is_err()) return ::core::result::Err(static_cast<Error&&>(avail.error()));
        Slice<u8> a = avail.value();
        usize copied = 0;
        for (usize i = 0; i < bufs.len && copied < a.len; i++) {
            // Each slice takes the smaller of its own length and what is left: 10 buffered bytes
            // into slices of 4 and 20 are copied as 4, then 6.
            usize n = a.len - copied < bufs[i].len ? a.len - copied : bufs[i].len;
            if (n != 0) __builtin_memcpy(bufs[i].ptr, a.ptr + copied, n);
            copied += n;
        }
        consume(copied);
        return copied;
    }

    Result<Unit> read_exact(SliceMut<u8> out) {
        // A request the buffer can meet in full needs no inner read. Otherwise the loop drains the
        // buffer first: with 100 bytes buffered, capacity 8192 and 10000 wanted, `read` gives 100,
        // then passes the other 9900 on directly.
        if (buf_.available() >= out.len) {
            if (out.len != 0) __builtin_memcpy(out.ptr, buf_.buf + buf_.pos, out.len);
            consume(out.len);
            return Unit{};
        }
        return ::vesk::io::default_read_exact(
            this, [](void* s, SliceMut<u8> b) { return static_cast<BufReader*>(s)->read(b); }, out);
    }

    Result<Unit> read_buf_exact(BorrowedBuf& cursor) {
        // Taken before `advance`, which shrinks the cursor's unfilled part.
        usize want = cursor.unfilled_len();
        if (buf_.available() >= want) {
            if (want != 0) __builtin_memcpy(cursor.unfilled_ptr(), buf_.buf + buf_.pos, want);
            cursor.advance(want);
            consume(want);
            return Unit{};
        }
        return ::vesk::io::default_read_buf_exact(
            this, [](void* s, BorrowedBuf& c) { return static_cast<BufReader*>(s)->read_buf(c); }, cursor);
    }

    Result<usize> read_to_end(Vec<u8>& v) {
        usize n = buf_.available();
        // Room is secured before anything is taken, so a refusal leaves the buffered bytes unread.
        Result<Unit> g = reserve_for_buffered(v, n);
        if (g.is_err()) return ::core::result::Err(static_cast<Error&&>(g.error()));
        v.extend_from_slice(buf_.buffer());
        buf_.discard();
        // Counts only its own bytes, so `n` is added below. If it fails, the `n` bytes are already
        // in `v` and no longer buffered.
        Result<usize> inner = inner_.read_to_end(v);
        if (inner.is_err()) return inner;
        return n + inner.value();
    }

    Result<usize> read_to_string(String& s) {
        // An empty string is filled in place and keeps valid bytes read before an error. Otherwise
        // the bytes go through `tmp`, so a failed read or invalid UTF-8 leaves the existing text
        // as it was, though the input is consumed all the same.
        if (s.is_empty())
            return ::vesk::io::append_to_string(
                s, this, [](void* r, Vec<u8>& b) { return static_cast<BufReader*>(r)->read_to_end(b); });
        Vec<u8> tmp;
        Result<usize> r = read_to_end(tmp);
        if (r.is_err()) return r;
        return append_validated(s, tmp);
    }

    Result<usize> read_until(u8 delim, Vec<u8>& v) {
        return ::vesk::io::read_until(
            this, [](void* s) { return static_cast<BufReader*>(s)->fill_buf(); },
            [](void* s, usize n) { static_cast<BufReader*>(s)->consume(n); }, delim, v);
    }

    // The newline is kept in the string. Invalid UTF-8 is cut off the string again but has already
    // been consumed from the buffer.
    Result<usize> read_line(String& s) {
        return ::vesk::io::append_to_string(
            s, this, [](void* r, Vec<u8>& b) { return static_cast<BufReader*>(r)->read_until('\n', b); });
    }

private:
    static Result<usize> append_validated(String& s, Vec<u8>& tmp);

    buffer::Buffer buf_;
    [[no_unique_address]] R inner_;
};

// Appends the whole of `tmp` when it is valid UTF-8, else nothing.
Result<usize> append_validated_bytes(String& s, const Vec<u8>& tmp);

// Forwards to a plain function, so the check itself is not instantiated per reader type.
template <class R>
Result<usize> BufReader<R>::append_validated(String& s, Vec<u8>& tmp) {
    return append_validated_bytes(s, tmp);
}

}  // namespace vesk::io::buffered::bufreader
