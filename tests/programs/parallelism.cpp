// available_parallelism as a program sees it after narrowing its own
// affinity, as `taskset -c 0-3` would.
//   parallelism N   restrict the main thread to CPUs 0..N-1 first (0: leave it)
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>

#include <kelm_main.hpp>
#include <vesk/thread/functions.hpp>

KELM_PROGRAM_MAIN()

int kelm_main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 0;
    if (n > 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < n; i++) CPU_SET(i, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            printf("cannot narrow the affinity\n");
            return 1;
        }
    }
    auto r = vesk::thread::functions::available_parallelism();
    if (r.is_err()) {
        printf("error\n");
        return 1;
    }
    printf("%zu\n", static_cast<size_t>(r.value()));
    return 0;
}
