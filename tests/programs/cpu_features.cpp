// Prints the CPU-feature cache after detection on the running processor.
#include <stdio.h>

#include <kelm_main.hpp>
#include <vesk_detect/detect/cache.hpp>

KELM_PROGRAM_MAIN()

int kelm_main(int, char**) {
    namespace cache = vesk_detect::detect::cache;
    printf("before: %#llx\n", static_cast<unsigned long long>(cache::CACHE[0].load()));
    cache::detect_and_initialize();
    for (int k = 0; k < 3; k++) printf("word %d: %#llx\n", k, static_cast<unsigned long long>(cache::CACHE[k].load()));
    return 0;
}
