/*
 * Prints an Alignment as its value and the shift that produces it.
 */
#include <core/mem/alignment.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>

namespace core::fmt {

bool Debug<::core::mem::alignment::Alignment>::fmt(const void* value, Formatter& f) {
    const usize v = static_cast<const ::core::mem::alignment::Alignment*>(value)->value;
    // For a power of two the count of trailing zeros is the logarithm: 8 gives 3, printed as "8 (1
    // << 3)". Zero must not get here, as the builtin is undefined for it.
    const u32 log2 = static_cast<u32>(__builtin_ctzll(v));
    return ::core::fmt::write(f.sink, f.sink_vtable, format_args<"{:?} (1 << {:?})">(v, log2));
}

}  // namespace core::fmt
