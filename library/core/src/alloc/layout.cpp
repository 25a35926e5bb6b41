#include <core/alloc/layout.hpp>

namespace core::fmt {

// Both forms go to the sink as is: no padding, no options.
bool Display<::core::alloc::layout::LayoutError>::fmt(const void*, Formatter& f) {
    return f.sink_vtable->write_str(f.sink, Str("invalid parameters to Layout::from_size_align"));
}

bool Debug<::core::alloc::layout::LayoutError>::fmt(const void*, Formatter& f) {
    return f.sink_vtable->write_str(f.sink, Str("LayoutError"));
}

}  // namespace core::fmt
