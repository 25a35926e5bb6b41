// Process-unique thread identities.
//
// A ThreadId is a nonzero u64 drawn from one process-wide counter holding
// the last id handed out; the first id is 1 and each allocation adds one.
#pragma once

#include <atomic>

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace vesk::thread::id {

struct ThreadId {
    u64 value;  // never 0

    // The next id. Panics "failed to generate unique thread ID: bitspace
    // exhausted" once u64::MAX has been handed out.
    static ThreadId new_();
    [[noreturn]] static void exhausted();

    u64 as_u64() const { return value; }
    bool operator==(const ThreadId&) const = default;
};
static_assert(sizeof(ThreadId) == 8);

// The last id handed out (0 at load). Advanced only by ThreadId::new_.
extern std::atomic<u64> THREAD_ID_COUNTER;

}  // namespace vesk::thread::id

namespace core::fmt {
// ThreadId(<u64 Debug>).
template <>
struct Debug<::vesk::thread::id::ThreadId> {
    static bool fmt(const void* value, Formatter& f);
};
}  // namespace core::fmt
