/*
 * Steps through an error's chain of causes and writes the Debug text of a request.
 */
#include <core/error.hpp>

namespace core::error {

::core::option::Option<DynError> Source::next() {
    // The null entry stays in place, so later calls return None too.
    if (current.is_none()) return ::core::option::None;
    DynError out = current;
    current = out.vtable->source(out.data);
    return out;
}

}  // namespace core::error

namespace core::fmt {

bool Debug<::core::error::Request>::fmt(const void*, Formatter& f) {
    return f.write_str(Str("Request")) || f.write_str(Str(" { .. }"));
}

}  // namespace core::fmt
