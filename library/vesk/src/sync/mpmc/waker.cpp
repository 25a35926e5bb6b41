/*
 * Defines the per-thread identity byte; its constant initialiser needs no start-up code.
 */
#include <vesk/sync/mpmc/waker.hpp>

namespace vesk::sync::mpmc::waker {

__thread u8 current_thread_id_::DUMMY = 0;

}  // namespace vesk::sync::mpmc::waker
