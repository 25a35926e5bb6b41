// `vesk::io::buffered::linewritershim::LineWriterShim`: the line-buffering
// rules applied on top of a BufWriter.
//
// Complete lines (everything up to the last newline of a write) go to the
// inner writer at once, buffered bytes first; the partial last line stays
// buffered when it fits. A returned error means none of the new bytes were
// taken, because the old buffer is flushed before new lines are written.
#pragma once

#include <string.h>

#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/buffered/bufwriter.hpp>

namespace vesk::io::buffered::linewritershim {

using ::alloc::vec::Vec;
using ::core::Slice;
using ::core::option::Option;
using ::vesk::io::Error;
using ::vesk::io::IoSlice;
using ::vesk::io::Result;
using ::vesk::io::buffered::bufwriter::BufWriter;
using ::vesk::io::error::Unit;

// Index of the last newline in b: a plain byte loop below 16 bytes (the
// common short piece of a formatted line), the word-wise search above.
inline Option<usize> last_newline(Slice<u8> b) {
    if (b.len < 16) {
        for (usize i = b.len; i > 0; i--)
            if (b.ptr[i - 1] == '\n') return i - 1;
        return ::core::option::None;
    }
    const void* p = ::memrchr(b.ptr, '\n', b.len);
    if (p == nullptr) return ::core::option::None;
    return static_cast<usize>(static_cast<const u8*>(p) - b.ptr);
}

// True when a byte of v is a newline: exactly then the same byte of
// v ^ 0x0A0A... is 0, and a zero byte is what the borrow test finds.
inline bool word_has_newline(u64 v) {
    v ^= 0x0A0A0A0A0A0A0A0A;
    return ((v - 0x0101010101010101) & ~v & 0x8080808080808080) != 0;
}

// Copies n bytes (sizeof(T) <= n <= 2 * sizeof(T); T is u32 or u64) as two
// overlapping words
// and tests the loaded words for a newline.
template <class T>
inline bool copy_words_find_newline(u8* dst, const u8* src, usize n) {
    T head, last;
    __builtin_memcpy(&head, src, sizeof(T));
    __builtin_memcpy(&last, src + n - sizeof(T), sizeof(T));
    __builtin_memcpy(dst, &head, sizeof(T));
    __builtin_memcpy(dst + n - sizeof(T), &last, sizeof(T));
    if constexpr (sizeof(T) < 8)
        return word_has_newline(u64{head} | u64{last} << 32);  // both halves in one test
    else
        return word_has_newline(head) | word_has_newline(last);
}

// Copies a piece of at most 16 bytes to dst (which has room for it) and
// tells whether it holds a newline, reading each byte once: words from 4
// bytes up, three single bytes below.
inline bool copy_short_find_newline(u8* dst, Slice<u8> b) {
    const usize n = b.len;
    if (n >= 8) return copy_words_find_newline<u64>(dst, b.ptr, n);
    if (n >= 4) return copy_words_find_newline<u32>(dst, b.ptr, n);
    if (n == 0) return false;
    const u8 first = b.ptr[0], mid = b.ptr[n / 2], end = b.ptr[n - 1];
    dst[0] = first;
    dst[n / 2] = mid;
    dst[n - 1] = end;
    return (first == '\n') | (mid == '\n') | (end == '\n');
}

template <class W>
struct LineWriterShim {
    BufWriter<W>& buffer;

    // Writes the buffer out first when it ends with a completed line.
    Result<Unit> flush_if_completed_line() {
        Slice<u8> b = buffer.buffer();
        if (b.len != 0 && b.ptr[b.len - 1] == '\n') return buffer.flush_buf();
        return Unit{};
    }

    Result<usize> write(Slice<u8> b) {
        Option<usize> nl = last_newline(b);
        if (nl.is_none()) {
            Result<Unit> r = flush_if_completed_line();
            if (r.is_err()) return ::core::result::Err(static_cast<Error&&>(r.error()));
            return buffer.write(b);
        }
        usize k = *nl + 1;
        Result<Unit> r = buffer.flush_buf();
        if (r.is_err()) return ::core::result::Err(static_cast<Error&&>(r.error()));
        Result<usize> w = buffer.get_mut().write(Slice<u8>{b.ptr, k});
        if (w.is_err()) return w;
        usize f = w.value();
        if (f == 0) return usize{0};

        const usize cap = buffer.capacity();
        Slice<u8> tail;
        if (f >= k) {
            tail = Slice<u8>{b.ptr + f, b.len - f};
            if (tail.len >= cap) return f;
        } else if (k - f <= cap) {
            tail = Slice<u8>{b.ptr + f, k - f};
        } else {
            Slice<u8> stretch{b.ptr + f, cap};
            Option<usize> inner_nl = last_newline(stretch);
            tail = inner_nl.is_some() ? Slice<u8>{stretch.ptr, *inner_nl + 1} : stretch;
        }
        usize spare = buffer.spare_capacity();
        usize take = tail.len < spare ? tail.len : spare;
        buffer.append(Slice<u8>{tail.ptr, take});
        return f + take;
    }

    // The common pieces of a formatted line are short and fit the buffer,
    // which does not end a line; they are copied and scanned in one pass,
    // the copy landing beyond the buffered length:
    // - no newline: the copy is kept (the buffered writer's append);
    // - the piece ends with its last newline and the buffer already holds
    //   the start of the line: under the rules the lines fit, so they are
    //   appended and the buffer flushed, and the empty tail adds nothing.
    // Everything else (and a copy that does not count) takes the full rules.
    Result<Unit> write_all(Slice<u8> b) {
        // Errors travel as their word so that this inlined path keeps no
        // result object in memory.
        u64 e = write_all_word(b);
        if (e == 0) return Unit{};
        return ::core::result::Err(Error::from_raw(e));
    }

    u64 write_all_word(Slice<u8> b) {
        if (b.len <= 16 && b.len < buffer.spare_capacity()) {
            Vec<u8>& v = buffer.buffer_mut();
            const usize held = v.len();
            if (held == 0 || v.as_ptr()[held - 1] != '\n') {
                if (!copy_short_find_newline(v.as_mut_ptr() + held, b)) {
                    v.set_len(held + b.len);
                    return 0;
                }
                if (held != 0 && b.ptr[b.len - 1] == '\n') {
                    v.set_len(held + b.len);
                    // Inlined: every return between here and the system
                    // call costs a mispredicted return after it.
                    Result<Unit> r = buffer.flush_buf();
                    return r.is_ok() ? 0 : r.error().into_raw();
                }
            }
        }
        return write_all_lines_raw(buffer, b);
    }

    // write_all_lines with the error as a word (0: success).
    static KELM_NOINLINE u64 write_all_lines_raw(BufWriter<W>& buffer, Slice<u8> b) {
        Result<Unit> r = LineWriterShim{buffer}.write_all_lines(b);
        return r.is_ok() ? 0 : r.error().into_raw();
    }

    Result<Unit> write_all_lines(Slice<u8> b) {
        Option<usize> nl = last_newline(b);
        if (nl.is_none()) {
            Result<Unit> r = flush_if_completed_line();
            if (r.is_err()) return r;
            return buffer.write_all(b);
        }
        usize k = *nl + 1;
        Slice<u8> lines{b.ptr, k};
        Slice<u8> tail{b.ptr + k, b.len - k};
        if (buffer.buffer().len == 0) {
            Result<Unit> r = buffer.get_mut().write_all(lines);
            if (r.is_err()) return r;
        } else {
            Result<Unit> r = buffer.write_all(lines);
            if (r.is_err()) return r;
            r = buffer.flush_buf();
            if (r.is_err()) return r;
        }
        return buffer.write_all(tail);
    }

    Result<usize> write_vectored(Slice<IoSlice> bufs) {
        usize j = bufs.len;
        while (j > 0) {
            if (last_newline(bufs[j - 1].as_slice()).is_some()) break;
            j--;
        }
        if (j == 0) {
            Result<Unit> r = flush_if_completed_line();
            if (r.is_err()) return ::core::result::Err(static_cast<Error&&>(r.error()));
            return buffer.write_vectored(bufs);
        }
        // bufs[0..j) end with the buffer holding the last newline.
        Result<Unit> r = buffer.flush_buf();
        if (r.is_err()) return ::core::result::Err(static_cast<Error&&>(r.error()));
        Result<usize> w = buffer.get_mut().write_vectored(Slice<IoSlice>{bufs.ptr, j});
        if (w.is_err()) return w;
        usize f = w.value();
        if (f == 0) return usize{0};

        usize sum = 0;
        for (usize i = 0; i < j; i++) {
            if (__builtin_add_overflow(sum, bufs[i].len, &sum)) sum = ~usize{0};
            if (sum > f) return f;  // a partial write of the lines buffers nothing
        }
        usize appended = 0;
        for (usize i = j; i < bufs.len; i++) {
            if (bufs[i].len == 0) continue;
            usize spare = buffer.spare_capacity();
            usize take = bufs[i].len < spare ? bufs[i].len : spare;
            if (take == 0) break;
            buffer.append(Slice<u8>{bufs[i].ptr, take});
            appended += take;
        }
        return f + appended;
    }

    Result<Unit> flush() { return buffer.flush(); }
};

}  // namespace vesk::io::buffered::linewritershim
