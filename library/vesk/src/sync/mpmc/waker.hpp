// Thread identity for channel wake-up lists: the address of a one-byte
// thread-local, unique among live threads and free to compute.
#pragma once

#include <core/primitive.hpp>

namespace vesk::sync::mpmc::waker {

namespace current_thread_id_ {
// Its address identifies the thread; its value is never used.
extern __thread u8 DUMMY;
}  // namespace current_thread_id_

KELM_INLINE usize current_thread_id() { return reinterpret_cast<usize>(&current_thread_id_::DUMMY); }

}  // namespace vesk::sync::mpmc::waker
