// Debug forms of the range-restricted wrappers: the held value's Debug form.
#include <core/num/niche_types.hpp>
#include <core/num/nonzero.hpp>

namespace core::fmt {

namespace {
// Works for any wrapper with a member called value: decltype picks up its declared type, and with
// it the Debug form to use. v must point to a W, as the cast is unchecked.
template <class W>
KELM_INLINE bool forward(const void* v, Formatter& f) {
    using T = decltype(W::value);
    // The same formatter is handed on, so the placeholder's options reach the inner value.
    return Debug<T>::fmt(&static_cast<const W*>(v)->value, f);
}
}  // namespace

#define KELM_NICHE_DEBUG(Name)                                                         \
    bool Debug<::core::num::niche_types::Name>::fmt(const void* v, Formatter& f) {     \
        return forward<::core::num::niche_types::Name>(v, f);                          \
    }
// Keep this list in step with the one in the header; a name declared there but left out here has
// no definition to link against.
KELM_NICHE_DEBUG(NonZeroU8Inner)
KELM_NICHE_DEBUG(NonZeroU16Inner)
KELM_NICHE_DEBUG(NonZeroU32Inner)
KELM_NICHE_DEBUG(NonZeroU64Inner)
KELM_NICHE_DEBUG(NonZeroU128Inner)
KELM_NICHE_DEBUG(NonZeroUsizeInner)
KELM_NICHE_DEBUG(NonZeroI8Inner)
KELM_NICHE_DEBUG(NonZeroI16Inner)
KELM_NICHE_DEBUG(NonZeroI32Inner)
KELM_NICHE_DEBUG(NonZeroI64Inner)
KELM_NICHE_DEBUG(NonZeroI128Inner)
KELM_NICHE_DEBUG(UsizeNoHighBit)
KELM_NICHE_DEBUG(U32NotAllOnes)
KELM_NICHE_DEBUG(U64NotAllOnes)
KELM_NICHE_DEBUG(I32NotAllOnes)
KELM_NICHE_DEBUG(I64NotAllOnes)
KELM_NICHE_DEBUG(CodePointInner)
KELM_NICHE_DEBUG(Nanoseconds)
KELM_NICHE_DEBUG(NonZeroCharInner)
#undef KELM_NICHE_DEBUG

bool Debug<::core::num::nonzero::NonZero<u64>>::fmt(const void* v, Formatter& f) {
    // Only the u64 and i32 instances are compiled here; the header's partial specialisation
    // forwards the other widths inline.
    return forward<::core::num::nonzero::NonZero<u64>>(v, f);
}
bool Debug<::core::num::nonzero::NonZero<i32>>::fmt(const void* v, Formatter& f) {
    return forward<::core::num::nonzero::NonZero<i32>>(v, f);
}

}  // namespace core::fmt
