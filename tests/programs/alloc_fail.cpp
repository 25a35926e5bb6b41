// Allocation failure as a compiled program meets it.
//   alloc_fail default   handle_alloc_error with the default hook
//   alloc_fail hook      with a hook installed through vesk::alloc::HOOK
//   alloc_fail twice     the default hook twice in one process (second report)
//   alloc_fail lower-layer  the lower layer's default handler
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <alloc/alloc.hpp>
#include <kelm_main.hpp>
#include <vesk/alloc.hpp>

namespace {

void hook(core::alloc::layout::Layout l) {
    char buf[96];
    int n = snprintf(buf, sizeof buf, "hook saw %zu bytes, alignment %zu\n", l.size, l.align);
    (void)!write(2, buf, n);
}

}  // namespace

int kelm_main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "default";
    if (!strcmp(mode, "hook")) vesk::alloc::set_alloc_error_hook(&hook);
    if (!strcmp(mode, "lower-layer")) __kelmc::__kdl_alloc_error_handler(4096, 8);
    if (!strcmp(mode, "twice")) vesk::alloc::default_alloc_error_hook({64, 8});
    alloc::alloc::handle_alloc_error({1099511627776, 8});
}

KELM_PROGRAM_MAIN()
