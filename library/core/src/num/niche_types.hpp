// Range-restricted integer wrappers; each one's Debug form is exactly the
// Debug form of the value it holds.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::num::niche_types {

// Makes a plain aggregate with no constructor, so nothing checks the range: whoever fills in value
// must keep to it. Each name is a type of its own even when the held type is the same, which lets
// every wrapper have its own Debug specialisation.
#define KELM_NICHE_TYPE(Name, T) \
    struct Name {                \
        T value;                 \
    }
KELM_NICHE_TYPE(NonZeroU8Inner, u8);
KELM_NICHE_TYPE(NonZeroU16Inner, u16);
KELM_NICHE_TYPE(NonZeroU32Inner, u32);
KELM_NICHE_TYPE(NonZeroU64Inner, u64);
KELM_NICHE_TYPE(NonZeroU128Inner, u128);
KELM_NICHE_TYPE(NonZeroUsizeInner, usize);
KELM_NICHE_TYPE(NonZeroI8Inner, i8);
KELM_NICHE_TYPE(NonZeroI16Inner, i16);
KELM_NICHE_TYPE(NonZeroI32Inner, i32);
KELM_NICHE_TYPE(NonZeroI64Inner, i64);
KELM_NICHE_TYPE(NonZeroI128Inner, i128);
// The limit is a rule for the code that stores the value; the field itself can hold any usize.
KELM_NICHE_TYPE(UsizeNoHighBit, usize);  // below 2^63
KELM_NICHE_TYPE(U32NotAllOnes, u32);
KELM_NICHE_TYPE(U64NotAllOnes, u64);
KELM_NICHE_TYPE(I32NotAllOnes, i32);
KELM_NICHE_TYPE(I64NotAllOnes, i64);
// Held as u32, so its Debug form is that of a number, unlike the char32_t wrapper below.
KELM_NICHE_TYPE(CodePointInner, u32);    // at most 0x10FFFF
KELM_NICHE_TYPE(Nanoseconds, u32);       // below 10^9
// char32_t is a distinct type from u32, so forwarding selects the Debug form of char32_t.
KELM_NICHE_TYPE(NonZeroCharInner, char32_t);
#undef KELM_NICHE_TYPE

}  // namespace core::num::niche_types

namespace core::fmt {
// Declares the Debug form of one wrapper; the definitions are in the source file, generated from a
// matching list. A new wrapper needs a line in the type list above, one here and one there.
#define KELM_NICHE_DEBUG(Name) KELM_FMT_FORM(Debug, ::core::num::niche_types::Name)
KELM_NICHE_DEBUG(NonZeroU8Inner);
KELM_NICHE_DEBUG(NonZeroU16Inner);
KELM_NICHE_DEBUG(NonZeroU32Inner);
KELM_NICHE_DEBUG(NonZeroU64Inner);
KELM_NICHE_DEBUG(NonZeroU128Inner);
KELM_NICHE_DEBUG(NonZeroUsizeInner);
KELM_NICHE_DEBUG(NonZeroI8Inner);
KELM_NICHE_DEBUG(NonZeroI16Inner);
KELM_NICHE_DEBUG(NonZeroI32Inner);
KELM_NICHE_DEBUG(NonZeroI64Inner);
KELM_NICHE_DEBUG(NonZeroI128Inner);
KELM_NICHE_DEBUG(UsizeNoHighBit);
KELM_NICHE_DEBUG(U32NotAllOnes);
KELM_NICHE_DEBUG(U64NotAllOnes);
KELM_NICHE_DEBUG(I32NotAllOnes);
KELM_NICHE_DEBUG(I64NotAllOnes);
KELM_NICHE_DEBUG(CodePointInner);
KELM_NICHE_DEBUG(Nanoseconds);
KELM_NICHE_DEBUG(NonZeroCharInner);
#undef KELM_NICHE_DEBUG
}  // namespace core::fmt
