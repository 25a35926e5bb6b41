/*
 * Implements the stream algorithms once, over an untyped stream pointer and a callback for the
 * primitive operation. The read and write loops repeat an interrupted call, take a count of zero
 * as end of stream or as a stuck writer, and pass other errors on; the single-call defaults hand
 * an interruption to the caller. Text reads wrap a byte read in a guard that rolls the string back
 * unless the new bytes are valid UTF-8. The byte vector also gets its writer operations and a
 * constant dispatch table here.
 */
#include <vesk/io.hpp>

#include <core/fmt/builders.hpp>
#include <core/fmt.hpp>
#include <core/panicking.hpp>
#include <core/slice/memchr.hpp>
#include <core/str/converts.hpp>
#include <vesk/sys/fd/unix.hpp>

namespace vesk::io {

using error::ErrorKind;
using error::StaticErrorMessage;
using ::core::result::Err;

namespace {

inline usize min_usize(usize a, usize b) { return a < b ? a : b; }

// Sets the vector's length back to `len` when it goes out of scope, also
// during unwinding, so a string never keeps bytes that were not validated.
struct Guard {
    Vec<u8>* buf;
    // The length to restore; raising it to the current length accepts the new bytes.
    usize len;
    ~Guard() { buf->set_len(len); }
};

}  // namespace

// ---------------------------------------------------------------- reading

Result<usize> small_probe_read(void* r, ReadFn read, Vec<u8>& buf) {
    u8 probe[PROBE_READ_SIZE] = {};
    for (;;) {
        Result<usize> res = read(r, SliceMut<u8>{probe, sizeof probe});
        if (res.is_err()) {
            if (res.error().is_interrupted()) continue;
            return res;
        }
        usize n = res.value();
        // The bytes are already consumed from the reader: growth here is
        // infallible rather than reported.
        buf.extend_from_slice(Slice<u8>{probe, n});
        return n;
    }
}

// Returns only the count appended by this call. On an error the bytes read so far stay in `buf`,
// so a caller that wants all or nothing must restore the length itself.
Result<usize> default_read_to_end(void* r, ReadFn read, Vec<u8>& buf, Option<usize> hint) {
    const usize start_len = buf.len();
    const usize start_cap = buf.capacity();

    // The first read is capped: at 8192 without a hint, else at the hint
    // plus 1024 rounded up to a multiple of 8192 (8192 on overflow).
    usize max_read_size = DEFAULT_BUF_SIZE;
    // A hint of 10000 gives padded 11024 and rounded 19215, which is 2 whole blocks, so the cap is
    // 16384. A hint of 0 gives 8192.
    if (hint.is_some()) {
        usize padded;
        if (!__builtin_add_overflow(*hint, usize{1024}, &padded)) {
            usize rounded;
            if (!__builtin_add_overflow(padded, DEFAULT_BUF_SIZE - 1, &rounded))
                max_read_size = rounded / DEFAULT_BUF_SIZE * DEFAULT_BUF_SIZE;
        }
    }
    // Set after the first successful read without a hint; with a hint the cap applies to every
    // read of the loop.
    bool unlimited = false;

    // With little room left and nothing expected, a direct read might ask for just a few bytes.
    // Probing first lets an empty stream return 0 with the capacity unchanged.
    if ((hint.is_none() || *hint == 0) && buf.capacity() - buf.len() < PROBE_READ_SIZE) {
        Result<usize> n = small_probe_read(r, read, buf);
        if (n.is_err()) return n;
        if (n.value() == 0) return usize{0};
    }

    for (;;) {
        // Never grow before the reader has shown that more data exists.
        if (buf.len() == buf.capacity() && buf.capacity() == start_cap) {
            // A vector sized exactly right ends here: 100 bytes fill a capacity of 100, the probe
            // returns 0, and the result is 100 with no reallocation.
            Result<usize> n = small_probe_read(r, read, buf);
            if (n.is_err()) return n;
            if (n.value() == 0) return buf.len() - start_len;
        }
        // Tested again because the probe may already have grown the vector. Room for at least 32
        // bytes keeps `ask` above zero, so a count of 0 below means end of stream, not a full
        // buffer.
        if (buf.len() == buf.capacity()) {
            if (buf.try_reserve(PROBE_READ_SIZE).is_err())
                return Err(Error::from_kind(ErrorKind::OutOfMemory));
        }
        usize spare = buf.capacity() - buf.len();
        usize ask = min_usize(spare, READ_LIMIT);
        if (!unlimited) ask = min_usize(ask, max_read_size);

        usize n;
        for (;;) {
            Result<usize> res = read(r, SliceMut<u8>{buf.as_mut_ptr() + buf.len(), ask});
            if (res.is_err()) {
                if (res.error().is_interrupted()) continue;
                return res;
            }
            n = res.value();
            break;
        }
        // The bytes were written past the old length and join the vector only now; `n` must not
        // exceed `ask`.
        buf.set_len(buf.len() + n);
        if (hint.is_none()) unlimited = true;
        if (n == 0) return buf.len() - start_len;
    }
}

Result<usize> append_to_string(String& buf, void* ctx, ReadToEndFn fill) {
    Vec<u8>& bytes = buf.as_mut_vec();
    // Starts at the old length, so unwinding out of `fill` drops whatever it appended.
    Guard g{&bytes, bytes.len()};
    Result<usize> res = fill(ctx, bytes);
    if (::core::str::converts::from_utf8(Slice<u8>{bytes.as_ptr() + g.len, bytes.len() - g.len}).is_ok()) {
        // This also covers a failed `fill`: valid bytes read before the error are kept, and the
        // error is still returned.
        g.len = bytes.len();
        return res;
    }
    // The guard cuts the unvalidated bytes off again.
    if (res.is_err()) return res;
    // Reached only when `fill` succeeded, so a read error takes precedence over the encoding
    // error.
    return Err(Error::from_static(&error::INVALID_UTF8));
}

Result<usize> default_read_to_string(void* r, ReadToEndFn read_to_end, String& buf) {
    return append_to_string(buf, r, read_to_end);
}

Result<Unit> default_read_exact(void* r, ReadFn read, SliceMut<u8> buf) {
    // The slice shrinks from the front as bytes arrive, so a retry resumes after what is already
    // stored. An empty buffer succeeds without a read.
    while (buf.len > 0) {
        Result<usize> res = read(r, buf);
        if (res.is_err()) {
            if (res.error().is_interrupted()) continue;
            return Err(static_cast<Error&&>(res.error()));
        }
        usize n = res.value();
        if (n == 0) break;
        buf.ptr += n;
        buf.len -= n;
    }
    if (buf.len > 0) return Err(Error::from_static(&error::UNEXPECTED_EOF));
    return Unit{};
}

Result<Unit> default_read_buf_exact(void* r, ReadBufFn read_buf, BorrowedBuf& cursor) {
    while (cursor.unfilled_len() > 0) {
        // `read_buf` returns no count, so progress is judged by the cursor's filled mark; a
        // success that does not move it means end of stream.
        u64 before = cursor.filled;
        Result<Unit> res = read_buf(r, cursor);
        if (res.is_err()) {
            if (res.error().is_interrupted()) continue;
            return res;
        }
        if (cursor.filled == before) return Err(Error::from_static(&error::UNEXPECTED_EOF));
    }
    return Unit{};
}

Result<Unit> default_read_buf(void* r, ReadFn read, BorrowedBuf& cursor) {
    // `read` takes an ordinary byte slice, so the unfilled part has to be initialised before it is
    // lent out.
    cursor.ensure_init();
    Result<usize> res = read(r, SliceMut<u8>{cursor.unfilled_ptr(), cursor.unfilled_len()});
    if (res.is_err()) return Err(static_cast<Error&&>(res.error()));
    cursor.advance(res.value());
    return Unit{};
}

Result<usize> default_read_vectored(void* r, ReadFn read, SliceMut<IoSliceMut> bufs) {
    for (usize i = 0; i < bufs.len; i++)
        if (bufs[i].len != 0) return read(r, bufs[i].into_slice());
    // With no non-empty buffer the reader is still called once, so its own result is returned.
    // Pointer 1 is just a non-null address for a slice of no bytes.
    return read(r, SliceMut<u8>{reinterpret_cast<u8*>(1), 0});
}

// The delimiter is part of the output and the count. With "a,bc" available and a comma as
// delimiter, `at` is 1, `used` is 2, and "bc" stays with the reader. If the stream ends first, the
// bytes gathered so far are a success.
Result<usize> read_until(void* r, FillBufFn fill_buf, ConsumeFn consume, u8 delim, Vec<u8>& buf) {
    usize total = 0;
    for (;;) {
        Result<Slice<u8>> avail = fill_buf(r);
        if (avail.is_err()) {
            if (avail.error().is_interrupted()) continue;
            return Err(static_cast<Error&&>(avail.error()));
        }
        Slice<u8> a = avail.value();
        // Spans under 16 bytes byte by byte, longer ones by the word search.
        ::core::option::Option<usize> at;
        if (a.len < 16) {
            for (usize i = 0; i < a.len && at.is_none(); i++)
                if (a.ptr[i] == delim) at = i;
        } else {
            at = ::core::slice::memchr::memchr_aligned(delim, a);
        }
        if (at.is_some()) {
            usize used = *at + 1;
            // Copied before `consume`, because the span is borrowed from the reader, which may
            // reuse that storage afterwards.
            buf.extend_from_slice(Slice<u8>{a.ptr, used});
            consume(r, used);
            return total + used;
        }
        buf.extend_from_slice(a);
        consume(r, a.len);
        total += a.len;
        if (a.len == 0) return total;
    }
}

// ---------------------------------------------------------------- writing

Result<Unit> default_write_all(void* w, WriteFn write, Slice<u8> buf) {
    while (buf.len > 0) {
        Result<usize> res = write(w, buf);
        if (res.is_err()) {
            if (res.error().is_interrupted()) continue;
            return Err(static_cast<Error&&>(res.error()));
        }
        usize n = res.value();
        // A zero count with data left could repeat forever, so it becomes an error.
        if (n == 0) return Err(Error::from_static(&error::WRITE_ALL_EOF));
        buf.ptr += n;
        buf.len -= n;
    }
    return Unit{};
}

// Changes the caller's array as well as the view. With lengths 3, 4, 5 and `n` 5, the first buffer
// is dropped, 2 is left over, and the second is cut to its last 2 bytes.
void advance_slices(SliceMut<IoSlice>& bufs, usize n) {
    usize i = 0;
    // The `<=` drops empty buffers too, even with `n` at 0, so a list that is not used up starts
    // with a non-empty buffer.
    while (i < bufs.len && bufs[i].len <= n) {
        n -= bufs[i].len;
        i++;
    }
    bufs.ptr += i;
    bufs.len -= i;
    if (bufs.len == 0) {
        if (n != 0) {
            ::core::panicking::panic("advancing io slices beyond their length", KELM_HERE());
        }
        return;
    }
    if (n > bufs[0].len) {
        ::core::panicking::panic("advancing IoSlice beyond its length", KELM_HERE());
    }
    bufs[0].ptr += n;
    bufs[0].len -= n;
}

Result<Unit> default_write_all_vectored(void* w, WriteVectoredFn write_vectored, SliceMut<IoSlice> bufs) {
    // Strips leading empty buffers. Without this, a list of only empty buffers could draw a count
    // of 0 from the writer and end as WRITE_ALL_EOF instead of success.
    advance_slices(bufs, 0);
    while (bufs.len > 0) {
        Result<usize> res = write_vectored(w, Slice<IoSlice>{bufs.ptr, bufs.len});
        if (res.is_err()) {
            if (res.error().is_interrupted()) continue;
            return Err(static_cast<Error&&>(res.error()));
        }
        usize n = res.value();
        if (n == 0) return Err(Error::from_static(&error::WRITE_ALL_EOF));
        // A partial write shortens the entries themselves, so the caller's array no longer
        // describes the original data.
        advance_slices(bufs, n);
    }
    return Unit{};
}

Result<u64> default_stream_position(void* s, SeekFn seek) { return seek(s, SeekFrom::current(0)); }

Result<u64> default_stream_len(void* s, SeekFn seek) {
    Result<u64> old = seek(s, SeekFrom::current(0));
    if (old.is_err()) return old;
    Result<u64> len = seek(s, SeekFrom::end(0));
    if (len.is_err()) return len;
    // A failed seek back is returned as an error although the length is known, because the stream
    // can no longer be assumed to stand at its old position.
    if (old.value() != len.value()) {
        Result<u64> back = seek(s, SeekFrom::start(old.value()));
        if (back.is_err()) return back;
    }
    return len;
}

Result<usize> default_write_vectored(void* w, WriteFn write, Slice<IoSlice> bufs) {
    for (usize i = 0; i < bufs.len; i++)
        if (bufs[i].len != 0) return write(w, bufs[i].as_slice());
    return write(w, Slice<u8>{reinterpret_cast<const u8*>(1), 0});
}

namespace default_write_fmt {

void formatter_error() {
    ::core::panicking::panic(
        "a formatting trait implementation returned an error when the underlying stream did not", KELM_HERE());
}

Result<Unit> write_fmt(void* w, WriteAllFn write_all, ::core::fmt::Arguments args) {
    return write_fmt_with(w, write_all, args);
}

}  // namespace default_write_fmt

// ---------------------------------------------------------------- the byte vector as writer

namespace vec_writer {

Result<usize> write(Vec<u8>& v, Slice<u8> buf) {
    v.extend_from_slice(buf);
    return buf.len;
}

Result<usize> write_vectored(Vec<u8>& v, Slice<IoSlice> bufs) {
    usize total = 0;
    for (usize i = 0; i < bufs.len; i++) total += bufs[i].len;
    // One reservation for the sum, so the appends below need not reallocate.
    v.reserve(total);
    for (usize i = 0; i < bufs.len; i++) v.extend_from_slice(bufs[i].as_slice());
    return total;
}

Result<Unit> write_all_vectored(Vec<u8>& v, SliceMut<IoSlice> bufs) {
    write_vectored(v, Slice<IoSlice>{bufs.ptr, bufs.len});
    return Unit{};
}

namespace {
struct VecSink {
    Vec<u8>* v;
    // False means success to the formatter; this sink has no failure of its own to report, so an
    // error in `write_fmt` must come from a formatting implementation.
    bool write_str(::core::Str s) {
        v->extend_from_slice(Slice<u8>{s.ptr, s.len});
        return false;
    }
};
}  // namespace

Result<Unit> write_fmt(Vec<u8>& v, ::core::fmt::Arguments args) {
    VecSink s{&v};
    if (::core::fmt::write(&s, &::core::fmt::write_vtable<VecSink>, args)) default_write_fmt::formatter_error();
    return Unit{};
}

usize buffer_size(const Vec<u8>& v) {
    // A capacity of 20000 with length 1000 gives 19000; 100 spare bytes give 8192.
    usize spare = v.capacity() - v.len();
    return spare > DEFAULT_BUF_SIZE ? spare : DEFAULT_BUF_SIZE;
}

}  // namespace vec_writer

// Entries are positional and must follow the field order of WriteVTable. The drop slot is null, so
// the table supplies no destructor, and flush has nothing to do because writes go straight into
// the vector.
const WriteVTable VEC_WRITE_VTABLE{
    nullptr,
    sizeof(Vec<u8>),
    alignof(Vec<u8>),
    [](void* s, Slice<u8> b) { return vec_writer::write(*static_cast<Vec<u8>*>(s), b); },
    [](void* s, Slice<IoSlice> b) { return vec_writer::write_vectored(*static_cast<Vec<u8>*>(s), b); },
    [](const void*) { return true; },
    [](void*) -> Result<Unit> { return Unit{}; },
    [](void* s, Slice<u8> b) -> Result<Unit> {
        static_cast<Vec<u8>*>(s)->extend_from_slice(b);
        return Unit{};
    },
    [](void* s, SliceMut<IoSlice> b) { return vec_writer::write_all_vectored(*static_cast<Vec<u8>*>(s), b); },
    [](void* s, ::core::fmt::Arguments a) { return vec_writer::write_fmt(*static_cast<Vec<u8>*>(s), a); },
};

}  // namespace vesk::io

namespace core::fmt {

bool Debug<::vesk::io::IoSlice>::fmt(const void* value, Formatter& f) {
    auto* s = static_cast<const ::vesk::io::IoSlice*>(value);
    return f.debug_list().entries(Slice<u8>{s->ptr, s->len}).finish();
}

bool Debug<::vesk::io::IoSliceMut>::fmt(const void* value, Formatter& f) {
    auto* s = static_cast<const ::vesk::io::IoSliceMut*>(value);
    return f.debug_list().entries(Slice<u8>{s->ptr, s->len}).finish();
}

}  // namespace core::fmt

// The descriptor's read-to-end is the shared loop over its single read: the
// platform layer runs no loop of its own.
namespace vesk::sys::fd::unix {
// The const is cast away only to fit the untyped stream pointer; the callback restores it before
// calling `read`.
Result<usize> FileDesc::read_to_end(::alloc::vec::Vec<u8>& buf) const {
    return ::vesk::io::default_read_to_end(
        const_cast<FileDesc*>(this), [](void* s, SliceMut<u8> b) { return static_cast<const FileDesc*>(s)->read(b); },
        buf, ::core::option::None);
}
}  // namespace vesk::sys::fd::unix
