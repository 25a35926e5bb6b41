/*
 * Compiles the one Zip instantiation that the header declares extern.
 */
#include <core/iter/adapters/zip.hpp>

namespace core::iter::adapters::zip {

template struct Zip<::core::slice::iter::Iter<u16>, ::core::slice::iter::IterMut<u32>>;

}  // namespace core::iter::adapters::zip
