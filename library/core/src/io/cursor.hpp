// `core::io::cursor::Cursor` over a caller's fixed byte slice: the slice
// and a position that may lie beyond its end.
#pragma once

#include <core/primitive.hpp>

namespace core::io::cursor {

struct Cursor {
    u8* ptr;
    usize len;
    u64 pos;
};
static_assert(sizeof(Cursor) == 24);

}  // namespace core::io::cursor
