// A cursor over a fixed byte slice as a writer: writes copy what fits from
// the position on (min(position, length)) and advance the position.
#pragma once

#include <core/fmt/rt.hpp>
#include <core/io/cursor.hpp>
#include <vesk/io.hpp>

namespace vesk::io::cursor {

using ::core::io::cursor::Cursor;

// Copies as much as fits; 0 once the slice is full.
usize write_slice(Cursor& c, Slice<u8> buf);
// The formatting adapter over the cursor: a piece that does not fit whole
// is cut, and the request fails with WriteZero "failed to write whole
// buffer" (the part that fitted stays written).
Result<Unit> write_fmt(Cursor& c, ::core::fmt::Arguments args);

}  // namespace vesk::io::cursor
