/*
 * Displays a member by its padded name or else its position; a null name decides, not a zero
 * length.
 */
#include <core/field.hpp>

#include <core/fmt/rt.hpp>

namespace core::fmt {

bool Display<::core::field::Member>::fmt(const void* value, Formatter& f) {
    const auto& m = *static_cast<const ::core::field::Member*>(value);
    if (m.name != nullptr) return f.pad(Str(m.name, m.name_len));
    return Display<u32>::fmt(&m.position, f);
}

}  // namespace core::fmt
