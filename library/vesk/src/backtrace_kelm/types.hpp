// A borrowed file name as the symbolizer hands it out.
#pragma once

#include <core/primitive.hpp>

namespace vesk::backtrace_kelm::types {

struct BytesOrWideString {
    enum class Kind : u8 { Bytes = 0, Wide = 1 };
    Kind kind;
    core::Slice<u8> bytes;  // Kind::Bytes
    core::Slice<u16> wide;  // Kind::Wide (never produced on this platform)
};

}  // namespace vesk::backtrace_kelm::types
