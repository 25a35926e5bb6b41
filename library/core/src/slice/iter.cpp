#include <core/slice/iter.hpp>

namespace core::slice::iter {

// The remaining counts of the lock-step iterator's halves.
template struct Iter<u16>;
template struct IterMut<u32>;

}  // namespace core::slice::iter
