// `vesk::io::buffered::linewriter::LineWriter`: a BufWriter whose every
// write follows the line rules of LineWriterShim.
#pragma once

#include <core/primitive.hpp>
#include <vesk/io/buffered/bufwriter.hpp>
#include <vesk/io/buffered/linewritershim.hpp>

namespace vesk::io::buffered::linewriter {

using ::core::Slice;
using ::core::SliceMut;
using ::vesk::io::IoSlice;
using ::vesk::io::Result;
using ::vesk::io::buffered::bufwriter::BufWriter;
using ::vesk::io::buffered::linewritershim::LineWriterShim;
using ::vesk::io::error::Unit;

// The BufWriter is the only member, so no line state is kept beyond the buffered bytes; each write
// derives what it needs from those and the new data.
template <class W>
class LineWriter : public ::vesk::io::WriteDefaults<LineWriter<W>> {
public:
    LineWriter(usize capacity, W inner) : inner_(capacity, static_cast<W&&>(inner)) {}

    Result<usize> write(Slice<u8> b) { return shim().write(b); }
    Result<Unit> write_all(Slice<u8> b) { return shim().write_all(b); }
    Result<usize> write_vectored(Slice<IoSlice> bufs) { return shim().write_vectored(bufs); }
    bool is_write_vectored() const { return true; }
    // Skips the line rules: a partial line is written out too, and then W itself is flushed.
    Result<Unit> flush() { return inner_.flush(); }

    BufWriter<W>& get_buf_writer() { return inner_; }
    const BufWriter<W>& get_buf_writer() const { return inner_; }

private:
    // The shim holds a reference to inner_, so it must stay a temporary used within one call.
    LineWriterShim<W> shim() { return LineWriterShim<W>{inner_}; }
    BufWriter<W> inner_;
};

}  // namespace vesk::io::buffered::linewriter
