/*
 * Compiles the two Copied members that the header declares extern.
 */
#include <core/iter/adapters/copied.hpp>

namespace core::iter::adapters::copied {

template ::core::option::Option<u8> BytesTake::next();
template usize Bytes::len() const;

}  // namespace core::iter::adapters::copied
