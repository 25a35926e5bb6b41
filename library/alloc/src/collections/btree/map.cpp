/*
 * Prints the ordered-insertion error as fixed text; the value is ignored, having no fields.
 */
#include <alloc/collections/btree/map.hpp>

namespace core::fmt {

bool Display<::alloc::collections::btree::map::UnorderedKeyError>::fmt(const void*, Formatter& f) {
    return f.write_str(Str("key is not properly ordered relative to neighbors"));
}

}  // namespace core::fmt
