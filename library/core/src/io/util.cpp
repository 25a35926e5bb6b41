/*
 * Prints a Repeat without reading it, so the output is the same for every byte value.
 */
#include <core/io/util.hpp>

#include <core/fmt/builders.hpp>
#include <core/fmt/rt.hpp>

namespace core::fmt {

bool Debug<::core::io::util::Repeat>::fmt(const void*, Formatter& f) {
    return f.debug_struct("Repeat").finish_non_exhaustive();
}

}  // namespace core::fmt
