// `vesk::io`: the reader and writer interfaces, their buffer types and the
// shared algorithms every stream reuses.
//
// An interface is a dispatch table [drop, size, align, operations...]; a
// concrete stream type gets its constant table from ReadTable<T> or
// WriteTable<T>. The shared algorithms are plain functions over a stream
// pointer and the one primitive they need, so one copy serves every stream.
#pragma once

#include <alloc/string.hpp>
#include <alloc/vec.hpp>
#include <core/fmt.hpp>
#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/io/borrowed_buf.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/io/error.hpp>

namespace vesk::io {

using ::alloc::string::String;
using ::alloc::vec::Vec;
using ::core::Slice;
using ::core::SliceMut;
using ::core::io::borrowed_buf::BorrowedBuf;
using ::core::option::Option;
using error::Unit;

// One buffer of a vectored write, laid out as the C struct iovec.
struct IoSlice {
    const u8* ptr;
    u64 len;
    Slice<u8> as_slice() const { return {ptr, len}; }
};
static_assert(sizeof(IoSlice) == 16);

// One buffer of a vectored read, laid out as the C struct iovec.
struct IoSliceMut {
    u8* ptr;
    u64 len;
    SliceMut<u8> into_slice() const { return {ptr, len}; }
};
static_assert(sizeof(IoSliceMut) == 16);

// At most this many buffers go to one readv/writev.
inline constexpr usize IOV_LIMIT = 1024;
// One read or write never asks for more than isize::MAX bytes.
inline constexpr usize READ_LIMIT = 0x7FFFFFFFFFFFFFFF;
// Size of the stack buffer that probes for more data before growing.
inline constexpr usize PROBE_READ_SIZE = 32;
inline constexpr usize DEFAULT_BUF_SIZE = 8192;

// ---------------------------------------------------------------- primitives

using ReadFn = Result<usize> (*)(void* self, SliceMut<u8> buf);
using ReadBufFn = Result<Unit> (*)(void* self, BorrowedBuf& cursor);
using ReadToEndFn = Result<usize> (*)(void* self, Vec<u8>& buf);
using WriteFn = Result<usize> (*)(void* self, Slice<u8> buf);
using WriteVectoredFn = Result<usize> (*)(void* self, Slice<IoSlice> bufs);
using WriteAllFn = Result<Unit> (*)(void* self, Slice<u8> buf);
using FillBufFn = Result<Slice<u8>> (*)(void* self);
using ConsumeFn = void (*)(void* self, usize n);

// `vesk::io::Read` dispatch table.
struct ReadVTable {
    void (*drop)(void*);
    usize size;
    usize align;
    ReadFn read;
    Result<usize> (*read_vectored)(void* self, SliceMut<IoSliceMut> bufs);
    ReadBufFn read_buf;
    Result<Unit> (*read_exact)(void* self, SliceMut<u8> buf);
    Result<Unit> (*read_buf_exact)(void* self, BorrowedBuf& cursor);
    ReadToEndFn read_to_end;
    Result<usize> (*read_to_string)(void* self, String& buf);
};
static_assert(sizeof(ReadVTable) == 80);

// `vesk::io::Write` dispatch table.
struct WriteVTable {
    void (*drop)(void*);
    usize size;
    usize align;
    WriteFn write;
    WriteVectoredFn write_vectored;
    bool (*is_write_vectored)(const void* self);
    Result<Unit> (*flush)(void* self);
    WriteAllFn write_all;
    Result<Unit> (*write_all_vectored)(void* self, SliceMut<IoSlice> bufs);
    Result<Unit> (*write_fmt)(void* self, ::core::fmt::Arguments args);
};
static_assert(sizeof(WriteVTable) == 80);

// Where a seek counts from.
enum class SeekOrigin : u64 { Start = 0, End = 1, Current = 2 };

// A seek target: from the start the offset is unsigned, from the end or the
// current position it is signed (the same 64 bits).
struct SeekFrom {
    SeekOrigin origin;
    u64 offset;

    static SeekFrom start(u64 n) { return {SeekOrigin::Start, n}; }
    static SeekFrom end(i64 n) { return {SeekOrigin::End, static_cast<u64>(n)}; }
    static SeekFrom current(i64 n) { return {SeekOrigin::Current, static_cast<u64>(n)}; }
};
static_assert(sizeof(SeekFrom) == 16);

using SeekFn = Result<u64> (*)(void* self, SeekFrom pos);

// `vesk::io::Seek` dispatch table.
struct SeekVTable {
    void (*drop)(void*);
    usize size;
    usize align;
    SeekFn seek;
    Result<u64> (*stream_len)(void* self);
    Result<u64> (*stream_position)(void* self);
};
static_assert(sizeof(SeekVTable) == 48);

// ---------------------------------------------------------------- shared algorithms

// Reads until end of stream, appending to `buf`; see the probe and growth
// rules in the source. `hint` is the number of bytes the caller expects.
Result<usize> default_read_to_end(void* r, ReadFn read, Vec<u8>& buf, Option<usize> hint);
// One 32-byte stack read appended to `buf`; EINTR repeats it.
Result<usize> small_probe_read(void* r, ReadFn read, Vec<u8>& buf);
// Runs `read_to_end` on the string's bytes and keeps only a valid UTF-8
// result: invalid bytes are cut off again and InvalidData reported.
Result<usize> default_read_to_string(void* r, ReadToEndFn read_to_end, String& buf);
// Runs `fill` on the string's bytes and keeps what it appended only when
// that is valid UTF-8 (the shared frame of read-to-string and read_line);
// the length is restored also when `fill` unwinds.
Result<usize> append_to_string(String& buf, void* ctx, ReadToEndFn fill);
Result<Unit> default_read_exact(void* r, ReadFn read, SliceMut<u8> buf);
Result<Unit> default_read_buf_exact(void* r, ReadBufFn read_buf, BorrowedBuf& cursor);
// The unfilled part as a plain buffer through `read`.
Result<Unit> default_read_buf(void* r, ReadFn read, BorrowedBuf& cursor);
// The first non-empty buffer through `read`.
Result<usize> default_read_vectored(void* r, ReadFn read, SliceMut<IoSliceMut> bufs);
Result<usize> read_until(void* r, FillBufFn fill_buf, ConsumeFn consume, u8 delim, Vec<u8>& buf);

Result<Unit> default_write_all(void* w, WriteFn write, Slice<u8> buf);
Result<Unit> default_write_all_vectored(void* w, WriteVectoredFn write_vectored, SliceMut<IoSlice> bufs);
// The first non-empty buffer through `write`.
Result<usize> default_write_vectored(void* w, WriteFn write, Slice<IoSlice> bufs);
namespace default_write_fmt {
// Panics "a formatting trait implementation returned an error when the
// underlying stream did not".
[[noreturn]] KELM_COLD void formatter_error();

// The text sink behind every writer's write_fmt: each piece goes through
// write_all; a failure replaces any error stored before. F is the function
// pointer type of the plain form, or a stateless callable with which the
// per-piece call is direct and can be inlined into the sink.
template <class F>
struct Adapter {
    void* inner;
    F write_all;
    Option<Error> error;

    bool write_str(::core::Str s) {
        Result<Unit> res = write_all(inner, Slice<u8>{s.ptr, s.len});
        if (res.is_ok()) [[likely]]
            return false;
        error = Option<Error>(static_cast<Error&&>(res.error()));
        return true;
    }
};

// Formats through the adapter, one write_all per piece; the last I/O error
// wins; a formatting failure without one panics.
template <class F>
Result<Unit> write_fmt_with(void* w, F write_all, ::core::fmt::Arguments args) {
    Adapter<F> a{w, write_all, {}};
    if (!::core::fmt::write(&a, &::core::fmt::write_vtable<Adapter<F>>, args))
        return Unit{};  // an error the formatter ignored is released with `a`
    if (a.error.is_some()) return ::core::result::Err(a.error.take_value());
    formatter_error();
}

Result<Unit> write_fmt(void* w, WriteAllFn write_all, ::core::fmt::Arguments args);
}  // namespace default_write_fmt

// The position as seek(Current(0)).
Result<u64> default_stream_position(void* s, SeekFn seek);
// Seeks to the end for the length and back to where the stream was (the
// second seek only when the position was not already the end).
Result<u64> default_stream_len(void* s, SeekFn seek);

// Drops leading buffers covered by `n` and shortens the next one.
void advance_slices(SliceMut<IoSlice>& bufs, usize n);

// ---------------------------------------------------------------- tables

// Default operations for a writer type W that has write, write_vectored,
// is_write_vectored, flush; it may shadow the others.
template <class W>
struct WriteDefaults {
    Result<Unit> write_all(Slice<u8> buf) {
        return default_write_all(
            static_cast<W*>(this), [](void* s, Slice<u8> b) { return static_cast<W*>(s)->write(b); }, buf);
    }
    Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) {
        return default_write_all_vectored(
            static_cast<W*>(this), [](void* s, Slice<IoSlice> b) { return static_cast<W*>(s)->write_vectored(b); }, bufs);
    }
    Result<Unit> write_fmt(::core::fmt::Arguments args) {
        return default_write_fmt::write_fmt(
            static_cast<W*>(this), [](void* s, Slice<u8> b) { return static_cast<W*>(s)->write_all(b); }, args);
    }
};

// Default operations for a seekable type S that has seek.
template <class S>
struct SeekDefaults {
    Result<u64> stream_len() {
        return default_stream_len(static_cast<S*>(this), [](void* p, SeekFrom f) { return static_cast<S*>(p)->seek(f); });
    }
    Result<u64> stream_position() {
        return default_stream_position(static_cast<S*>(this),
                                       [](void* p, SeekFrom f) { return static_cast<S*>(p)->seek(f); });
    }
};

template <class S>
struct SeekTable {
    static constexpr SeekVTable vtable{
        nullptr,
        sizeof(S),
        alignof(S),
        [](void* p, SeekFrom f) { return static_cast<S*>(p)->seek(f); },
        [](void* p) { return static_cast<S*>(p)->stream_len(); },
        [](void* p) { return static_cast<S*>(p)->stream_position(); },
    };
};

template <class R>
struct ReadTable {
    static constexpr ReadVTable vtable{
        nullptr,
        sizeof(R),
        alignof(R),
        [](void* s, SliceMut<u8> b) { return static_cast<R*>(s)->read(b); },
        [](void* s, SliceMut<IoSliceMut> b) { return static_cast<R*>(s)->read_vectored(b); },
        [](void* s, BorrowedBuf& c) { return static_cast<R*>(s)->read_buf(c); },
        [](void* s, SliceMut<u8> b) { return static_cast<R*>(s)->read_exact(b); },
        [](void* s, BorrowedBuf& c) { return static_cast<R*>(s)->read_buf_exact(c); },
        [](void* s, Vec<u8>& v) { return static_cast<R*>(s)->read_to_end(v); },
        [](void* s, String& v) { return static_cast<R*>(s)->read_to_string(v); },
    };
};

template <class W>
struct WriteTable {
    static constexpr WriteVTable vtable{
        nullptr,
        sizeof(W),
        alignof(W),
        [](void* s, Slice<u8> b) { return static_cast<W*>(s)->write(b); },
        [](void* s, Slice<IoSlice> b) { return static_cast<W*>(s)->write_vectored(b); },
        [](const void* s) { return static_cast<const W*>(s)->is_write_vectored(); },
        [](void* s) { return static_cast<W*>(s)->flush(); },
        [](void* s, Slice<u8> b) { return static_cast<W*>(s)->write_all(b); },
        [](void* s, SliceMut<IoSlice> b) { return static_cast<W*>(s)->write_all_vectored(b); },
        [](void* s, ::core::fmt::Arguments a) { return static_cast<W*>(s)->write_fmt(a); },
    };
};

// ---------------------------------------------------------------- the byte vector as writer

namespace vec_writer {
Result<usize> write(Vec<u8>& v, Slice<u8> buf);
Result<usize> write_vectored(Vec<u8>& v, Slice<IoSlice> bufs);
Result<Unit> write_all_vectored(Vec<u8>& v, SliceMut<IoSlice> bufs);
Result<Unit> write_fmt(Vec<u8>& v, ::core::fmt::Arguments args);
// The copy buffer size: max(8192, spare capacity).
usize buffer_size(const Vec<u8>& v);
}  // namespace vec_writer

// `alloc::vec::Vec<u8>` as a `vesk::io::Write` object.
extern const WriteVTable VEC_WRITE_VTABLE;

}  // namespace vesk::io

// Debug of both buffer kinds: the bytes as a decimal list.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::IoSlice);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::IoSliceMut);
