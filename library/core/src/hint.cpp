#include <core/hint.hpp>

namespace core::hint::select_unpredictable_ {

// A plain integer needs no destruction: the guard's drop does nothing.
template struct DropOnPanic<usize>;

}  // namespace core::hint::select_unpredictable_
