// Byte strings to text: the one validator every conversion goes through.
#pragma once

#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/str/error.hpp>

namespace core::str::converts {

// The same bytes viewed as text, or where and how they stop being UTF-8.
core::result::Result<Str, error::Utf8Error> from_utf8(core::Slice<u8> bytes);
core::result::Result<core::SliceMut<u8>, error::Utf8Error> from_utf8_mut(core::SliceMut<u8> bytes);

}  // namespace core::str::converts
