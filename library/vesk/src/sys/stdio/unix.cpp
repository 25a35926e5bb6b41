/*
 * Defines the one shared standard-error writer, which holds no state.
 */
#include <vesk/sys/stdio/unix.hpp>

namespace vesk::sys::stdio::unix {

const Stderr STDERR{};

}  // namespace vesk::sys::stdio::unix
