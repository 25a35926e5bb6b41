/*
 * Both families forward to the condition variable they hold; no mutex is taken here, and the
 * wrappers add no state.
 */
#include <vesk/sync/nonpoison/condvar.hpp>

namespace vesk::sync::nonpoison::condvar {

void Condvar::notify_one() { inner.notify_one(); }
void Condvar::notify_all() { inner.notify_all(); }

}  // namespace vesk::sync::nonpoison::condvar

namespace vesk::sync::poison::condvar {

void Condvar::notify_one() { inner.notify_one(); }
void Condvar::notify_all() { inner.notify_all(); }

}  // namespace vesk::sync::poison::condvar
