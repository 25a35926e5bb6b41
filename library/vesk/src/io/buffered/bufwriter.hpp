// `vesk::io::buffered::bufwriter::BufWriter`: a fixed-capacity write buffer
// in front of an inner writer W.
//
// W provides write, write_vectored, is_write_vectored, flush and write_all
// (the vesk::io::Write operations). The buffer's capacity never changes, so
// appending never allocates. `panicked` is set only while a call into W is
// running: if that call unwinds it stays set, and the buffered bytes are
// never written again (neither by destruction nor by the exit-time flush).
#pragma once

#include <alloc/vec.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>
#include <vesk/io.hpp>

namespace vesk::io::buffered::bufwriter {

using ::alloc::vec::Vec;
using ::core::Slice;
using ::vesk::io::IoSlice;
using ::vesk::io::Result;
using ::vesk::io::Error;
using ::vesk::io::error::Unit;

template <class W>
class BufWriter;

// The error that hands back the buffered bytes of a writer whose inner
// writer panicked: nobody knows which of them were written.
struct WriterPanicked {
    Vec<u8> buffer;

    Vec<u8> into_inner() { return static_cast<Vec<u8>&&>(buffer); }
};

namespace flush_buf {
// Removes the prefix already handed to the inner writer when it goes out
// of scope (normally, on an error or during unwinding), so the buffer holds
// exactly the bytes not yet accepted.
struct BufGuard {
    Vec<u8>* buffer;
    u64 written;

    Slice<u8> remaining() const { return {buffer->as_ptr() + written, buffer->len() - written}; }
    bool done() const { return written >= buffer->len(); }
    ~BufGuard() noexcept(false) {
        if (written == 0) return;
        // An inner writer that claims more than it was given took it all.
        usize rest = written < buffer->len() ? buffer->len() - written : 0;
        if (rest != 0) __builtin_memmove(buffer->as_mut_ptr(), buffer->as_ptr() + written, rest);
        buffer->set_len(rest);
    }
};
}  // namespace flush_buf

template <class W>
class BufWriter : public ::vesk::io::WriteDefaults<BufWriter<W>> {
public:
    BufWriter(usize capacity, W inner)
        : buf_(capacity == 0 ? Vec<u8>() : Vec<u8>::with_capacity(capacity)), panicked_(false),
          inner_(static_cast<W&&>(inner)) {}
    BufWriter(BufWriter&& o) = default;
    BufWriter& operator=(BufWriter&& o) {
        if (this != &o) {
            drop_flush();
            buf_ = static_cast<Vec<u8>&&>(o.buf_);
            panicked_ = o.panicked_;
            inner_ = static_cast<W&&>(o.inner_);
        }
        return *this;
    }
    ~BufWriter() noexcept(false) { drop_flush(); }

    usize capacity() const { return buf_.capacity(); }
    usize spare_capacity() const { return buf_.capacity() - buf_.len(); }
    Slice<u8> buffer() const { return buf_.as_slice(); }
    bool panicked() const { return panicked_; }
    W& get_mut() { return inner_; }
    const W& get_ref() const { return inner_; }

    Result<usize> write(Slice<u8> b) {
        if (b.len < spare_capacity()) {
            append(b);
            return b.len;
        }
        return write_cold(b);
    }

    Result<Unit> write_all(Slice<u8> b) {
        if (b.len < spare_capacity()) {
            append(b);
            return Unit{};
        }
        return write_all_cold(b);
    }

    Result<usize> write_vectored(Slice<IoSlice> bufs) {
        usize total = 0;
        for (usize i = 0; i < bufs.len; i++) {
            if (__builtin_add_overflow(total, bufs[i].len, &total)) total = ~usize{0};
            if (total > spare_capacity() && buf_.len() != 0) {
                Result<Unit> r = flush_buf();
                if (r.is_err()) return ::core::result::Err(static_cast<Error&&>(r.error()));
            }
            if (total >= capacity()) {
                panicked_ = true;
                Result<usize> r = inner_.write_vectored(bufs);
                panicked_ = false;
                return r;
            }
        }
        for (usize i = 0; i < bufs.len; i++) append(bufs[i].as_slice());
        return total;
    }

    bool is_write_vectored() const { return true; }

    Result<Unit> flush() {
        Result<Unit> r = flush_buf();
        if (r.is_err()) return r;
        return inner_.flush();
    }

    // Writes the buffered bytes out; on every failure the unaccepted bytes
    // stay buffered.
    // The first write runs without the guard (nothing is written yet, so
    // there is no prefix to remove, also if it unwinds); one that takes
    // everything empties the buffer, any other outcome continues the loop.
    Result<Unit> flush_buf() {
        if (buf_.len() == 0) return Unit{};
        panicked_ = true;
        Result<usize> r = inner_.write(buf_.as_slice());
        panicked_ = false;
        if (r.is_ok() && r.value() >= buf_.len()) [[likely]] {
            buf_.set_len(0);
            return Unit{};
        }
        return flush_buf_rest(static_cast<Result<usize>&&>(r));
    }

    // Precondition: b.len <= spare_capacity().
    void append(Slice<u8> b) {
        if (b.len == 1) {
            buf_.as_mut_ptr()[buf_.len()] = b.ptr[0];
        } else if (b.len != 0) {
            __builtin_memcpy(buf_.as_mut_ptr() + buf_.len(), b.ptr, b.len);
        }
        buf_.set_len(buf_.len() + b.len);
    }

    // Swaps in another buffer (the exit-time flush installs an empty one).
    Vec<u8>& buffer_mut() { return buf_; }

private:
    KELM_NOINLINE Result<usize> write_cold(Slice<u8> b) {
        if (spare_capacity() < b.len) {
            Result<Unit> r = flush_buf();
            if (r.is_err()) return ::core::result::Err(static_cast<Error&&>(r.error()));
        }
        if (b.len < capacity()) {
            append(b);
            return b.len;
        }
        panicked_ = true;
        Result<usize> r = inner_.write(b);
        panicked_ = false;
        return r;
    }

    KELM_NOINLINE Result<Unit> write_all_cold(Slice<u8> b) {
        if (spare_capacity() < b.len) {
            Result<Unit> r = flush_buf();
            if (r.is_err()) return r;
        }
        if (b.len < capacity()) {
            append(b);
            return Unit{};
        }
        panicked_ = true;
        Result<Unit> r = inner_.write_all(b);
        panicked_ = false;
        return r;
    }

    // flush_buf from the outcome of its first write on.
    KELM_NOINLINE Result<Unit> flush_buf_rest(Result<usize> r) {
        flush_buf::BufGuard g{&buf_, 0};
        for (;;) {
            if (r.is_err()) {
                if (!r.error().is_interrupted()) return ::core::result::Err(static_cast<Error&&>(r.error()));
            } else {
                if (r.value() == 0)
                    return ::core::result::Err(Error::from_static(&::vesk::io::error::WRITE_BUFFERED_EOF));
                g.written += r.value();
                if (g.done()) return Unit{};
            }
            panicked_ = true;
            r = inner_.write(g.remaining());
            panicked_ = false;
        }
    }

    void drop_flush() {
        if (!panicked_) (void)flush_buf();
    }

    Vec<u8> buf_;
    bool panicked_;
    [[no_unique_address]] W inner_;
};

}  // namespace vesk::io::buffered::bufwriter

// "BufWriter inner writer panicked, what data remains unwritten is not
// known"; Debug: WriterPanicked { buffer: LEN/CAPACITY }.
KELM_FMT_FORM(core::fmt::Display, ::vesk::io::buffered::bufwriter::WriterPanicked);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::buffered::bufwriter::WriterPanicked);
