/*
 * The error carries no data, so Display writes one fixed message.
 */
#include <core/alloc.hpp>

#include <core/fmt/rt.hpp>

namespace core::fmt {

bool Display<::core::alloc::AllocError>::fmt(const void*, Formatter& f) {
    return f.write_str(Str("memory allocation failed"));
}

}  // namespace core::fmt
