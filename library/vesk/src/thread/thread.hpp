// `vesk::thread::thread::Thread`: the shared record of one thread (its id,
// optional name and park word) and the park protocol on that word.
//
// A Thread is one pointer to a reference-counted block laid out as the
// shared-pointer block: strong count, weak count, then the Inner (48 bytes,
// alignment 8), allocated with the system allocator so that records can be
// made while a program-supplied global allocator is itself running. The
// name is a separate NUL-terminated block from the allocation entry points.
#pragma once

#include <atomic>
#include <utility>

#include <alloc/string.hpp>
#include <alloc/sync.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/time.hpp>
#include <vesk/sys/sync/thread_parking/futex.hpp>
#include <vesk/thread/id.hpp>

namespace vesk::thread::thread {

namespace thread_name_string {

// An owned NUL-terminated name {pointer, length including the NUL}; a null
// pointer means no name.
struct ThreadNameString {
    u8* ptr;
    usize len;

    // Takes the text's buffer and appends the NUL. Panics "thread name may
    // not contain interior null bytes" when the text holds a NUL byte.
    static ThreadNameString from(::alloc::string::String s,
                                 const ::core::panic::location::Location* loc = KELM_HERE());

    ::core::Str as_str() const { return ::core::Str(ptr, len - 1); }
};
static_assert(sizeof(ThreadNameString) == 16);

}  // namespace thread_name_string

// The park word: Idle 0 (no token, nobody parked), Sleeping -1 (the owner
// is parked or about to sleep), TokenReady 1 (an unpark is pending). Held
// as the unsigned futex word; -1 is 0xFFFFFFFF.
enum class ParkState : i32 { Idle = 0, Sleeping = -1, TokenReady = 1 };
using ::vesk::sys::sync::thread_parking::futex::PARK_IDLE;
using ::vesk::sys::sync::thread_parking::futex::PARK_SLEEPING;
using ::vesk::sys::sync::thread_parking::futex::PARK_TOKEN_READY;

struct Inner {
    ::vesk::thread::id::ThreadId id;
    thread_name_string::ThreadNameString name;  // ptr null: no name
    std::atomic<u32> park_state;
};
static_assert(sizeof(Inner) == 32 && alignof(Inner) == 8);
static_assert(__builtin_offsetof(Inner, name) == 8 && __builtin_offsetof(Inner, park_state) == 24);

// The shared block around an Inner: the shared pointer's own block, with
// its count protocol (alloc/sync.hpp).
using ArcInner = ::alloc::sync::ArcInner<Inner>;
static_assert(sizeof(ArcInner) == 48 && __builtin_offsetof(ArcInner, data) == 16);

class Thread {
    ArcInner* ptr_;  // null only in a moved-from handle

    explicit Thread(ArcInner* p) : ptr_(p) {}

public:
    // A fresh record with one strong reference; the name is converted as
    // ThreadNameString::from does.
    static Thread new_(::vesk::thread::id::ThreadId id,
                       ::core::option::Option<::alloc::string::String> name,
                       const ::core::panic::location::Location* loc = KELM_HERE());
    static Thread new_unnamed(::vesk::thread::id::ThreadId id);

    // The raw form is a pointer to the Inner, two words after the block
    // start. from_raw takes over the reference the raw pointer stood for.
    KELM_EXPORTED_INLINE static Thread from_raw(const Inner* raw) {
        return Thread(reinterpret_cast<ArcInner*>(reinterpret_cast<usize>(raw) - 2 * sizeof(usize)));
    }
    const Inner* into_raw() && { return &std::exchange(ptr_, nullptr)->data; }
    const Inner* as_raw() const { return &ptr_->data; }

    // A new handle to the same record (strong count plus one).
    Thread(const Thread& o) : ptr_(o.ptr_) { acquire_ref(ptr_); }
    Thread(Thread&& o) : ptr_(std::exchange(o.ptr_, nullptr)) {}
    Thread& operator=(Thread o) {
        std::swap(ptr_, o.ptr_);
        return *this;
    }
    ~Thread() noexcept(false) {
        if (ptr_) release_ref(ptr_);
    }

    ::vesk::thread::id::ThreadId id() const { return ptr_->data.id; }

    // The stored name; else "main" when the id equals a nonzero
    // STARTUP_THREAD_ID; else none.
    ::core::option::Option<::core::Str> name() const { return name_of(ptr_->data); }
    static ::core::option::Option<::core::Str> name_of(const Inner& in);

    // Only the owning thread parks on its record.
    void park() const;
    void park_timeout(::core::time::Duration d) const;
    // Leaves a token; wakes the owner when it sleeps. Any thread may call it.
    void unpark() const;

    ArcInner* block() const { return ptr_; }
    usize strong_count() const { return __atomic_load_n(&ptr_->strong, __ATOMIC_ACQUIRE); }
    usize weak_count() const { return __atomic_load_n(&ptr_->weak, __ATOMIC_ACQUIRE); }

    // The shared pointer's count protocol: relaxed increment (trapping
    // beyond isize::MAX), release decrement with an acquire fence before
    // the last owner frees.
    static void acquire_ref(ArcInner* p) { ::alloc::sync::detail::count_inc(&p->strong); }
    static void release_ref(ArcInner* p) {
        if (::alloc::sync::detail::count_dec(&p->strong)) drop_slow(p);
    }
    // Frees the name, then gives up the implicit weak reference.
    static void drop_slow(ArcInner* p);
};
static_assert(sizeof(Thread) == 8);

}  // namespace vesk::thread::thread

namespace core::fmt {
// Thread { id: ThreadId(..), name: Some("..") | None, .. }.
template <>
struct Debug<::vesk::thread::thread::Thread> {
    static bool fmt(const void* value, Formatter& f);
};
}  // namespace core::fmt
