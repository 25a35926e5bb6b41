#include <vesk/thread/id.hpp>

#include <core/fmt/builders.hpp>
#include <core/panicking.hpp>

namespace vesk::thread::id {

constinit std::atomic<u64> THREAD_ID_COUNTER{0};

void ThreadId::exhausted() {
    ::core::panicking::panic("failed to generate unique thread ID: bitspace exhausted", KELM_HERE());
}

ThreadId ThreadId::new_() {
    // Relaxed throughout: ids only need to be unique, and a compare-and-swap
    // on one word gives that under any ordering; nothing else is published
    // through the counter.
    u64 c = THREAD_ID_COUNTER.load(std::memory_order_relaxed);
    for (;;) {
        if (c == ~u64{0}) exhausted();
        if (THREAD_ID_COUNTER.compare_exchange_weak(c, c + 1, std::memory_order_relaxed,
                                                    std::memory_order_relaxed))
            return ThreadId{c + 1};
    }
}

}  // namespace vesk::thread::id

bool core::fmt::Debug<::vesk::thread::id::ThreadId>::fmt(const void* value, Formatter& f) {
    const u64& id = static_cast<const ::vesk::thread::id::ThreadId*>(value)->value;
    return f.debug_tuple("ThreadId").field(id).finish();
}
