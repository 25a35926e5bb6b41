#include <alloc/alloc.hpp>

namespace alloc::alloc {

void handle_alloc_error(Layout layout) { __kelmc::__kelm_alloc_error_handler(layout.size, layout.align); }

}  // namespace alloc::alloc
