// The in-place bit operators as traits: `<T as BitAndAssign<Rhs>>::bitand_assign`
// is `core::ops::bit::BitAndAssign<T, Rhs>::bitand_assign(T*, Rhs)`. Each type
// that has the operator specialises them.
#pragma once

namespace core::ops::bit {

template <class T, class Rhs>
struct BitAndAssign;
template <class T, class Rhs>
struct BitOrAssign;

}  // namespace core::ops::bit
