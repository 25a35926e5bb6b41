/*
 * Instantiates in the library the byte-vector mutex that the header declares extern.
 */
#include <vesk/sync/poison/mutex.hpp>

namespace vesk::sync::poison::mutex {

template struct Mutex<::alloc::vec::Vec<u8>>;

}  // namespace vesk::sync::poison::mutex
