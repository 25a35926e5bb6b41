#include <vesk/sys/pal/unix/abort.hpp>

#include <stdlib.h>

namespace vesk::sys::pal::unix {
void abort_internal() { ::abort(); }
}  // namespace vesk::sys::pal::unix
