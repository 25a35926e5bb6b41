#include <vesk/thread/thread.hpp>

#include <alloc/alloc.hpp>
#include <alloc/vec.hpp>
#include <core/fmt/builders.hpp>
#include <core/option/debug.hpp>
#include <core/panicking.hpp>
#include <vesk/rt.hpp>
#include <vesk/sys/pal/unix/futex.hpp>

namespace vesk::thread::thread {

namespace {
KELM_EMIT(&Thread::from_raw);
}  // namespace

namespace {

namespace futex = ::vesk::sys::pal::unix::futex;

// The error shown by the interior-NUL panic: the position of the first NUL
// and the rejected bytes, printed as NulError(position, [bytes]).
struct NulError {
    usize position;
    ::core::Slice<u8> bytes;
};

usize find_nul(const u8* p, usize n) {
    // Texts are short; a byte loop keeps this free of any search helper.
    for (usize i = 0; i < n; i++)
        if (p[i] == 0) return i;
    return n;
}

}  // namespace

}  // namespace vesk::thread::thread

namespace core::fmt {
template <>
struct Debug<::vesk::thread::thread::NulError> {
    static bool fmt(const void* value, Formatter& f);
};
}  // namespace core::fmt

bool core::fmt::Debug<::vesk::thread::thread::NulError>::fmt(const void* value, Formatter& f) {
    const auto* e = static_cast<const ::vesk::thread::thread::NulError*>(value);
    return f.debug_tuple("NulError").field(e->position).field(e->bytes).finish();
}

namespace vesk::thread::thread {

namespace thread_name_string {

ThreadNameString ThreadNameString::from(::alloc::string::String s,
                                        const ::core::panic::location::Location* loc) {
    ::core::Str text = s.as_str();
    usize nul = find_nul(text.ptr, text.len);
    if (nul != text.len) {
        static constexpr char msg[] = "thread name may not contain interior null bytes";
        NulError err{nul, {text.ptr, text.len}};
        ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1,
                                      ::core::panicking::debug_object(err), loc);
    }
    // Append the NUL and trim the buffer to exactly length + 1 bytes, so the
    // block can be freed with the stored length alone.
    ::alloc::vec::Vec<u8> bytes = s.into_bytes();
    bytes.reserve_exact(1);
    bytes.push(0);
    usize len = 0;
    ::alloc::raw_vec::RawVecInner raw = bytes.into_raw_parts(&len);
    u8* p = raw.ptr;
    if (raw.cap != len) {
        p = __kelmc::__kelm_realloc(raw.ptr, raw.cap, 1, len);
        if (p == nullptr) ::alloc::alloc::handle_alloc_error({len, 1});
    }
    return ThreadNameString{p, len};
}

}  // namespace thread_name_string

Thread Thread::new_unnamed(::vesk::thread::id::ThreadId id) {
    constexpr usize size = sizeof(ArcInner), align = alignof(ArcInner);
    auto* p = reinterpret_cast<ArcInner*>(__kelmc::__kdl_alloc(size, align));
    if (p == nullptr) ::alloc::alloc::handle_alloc_error({size, align});
    ::new (p) ArcInner{{1}, {1}, Inner{id, {nullptr, 0}, {PARK_IDLE}}};
    return Thread(p);
}

Thread Thread::new_(::vesk::thread::id::ThreadId id, ::core::option::Option<::alloc::string::String> name,
                    const ::core::panic::location::Location* loc) {
    thread_name_string::ThreadNameString n{nullptr, 0};
    if (name.is_some()) n = thread_name_string::ThreadNameString::from(name.take_value(), loc);
    Thread t = new_unnamed(id);
    t.ptr_->data.name = n;
    return t;
}

void Thread::drop_slow(ArcInner* p) {
    thread_name_string::ThreadNameString& n = p->data.name;
    if (n.ptr != nullptr) {
        n.ptr[0] = 0;
        __kelmc::__kelm_dealloc(n.ptr, n.len, 1);
    }
    // The implicit weak reference of the strong ones; release/acquire as for
    // the strong count, so every weak holder's reads precede the free.
    if (p->weak.fetch_sub(1, std::memory_order_release) == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        __kelmc::__kdl_dealloc(reinterpret_cast<u8*>(p), sizeof(ArcInner), alignof(ArcInner));
    }
}

::core::option::Option<::core::Str> Thread::name() const {
    const Inner& in = ptr_->data;
    if (in.name.ptr != nullptr) return in.name.as_str();
    u64 startup = ::vesk::rt::STARTUP_THREAD_ID;
    if (startup != 0 && startup == in.id.value) return ::core::Str("main");
    return ::core::option::None;
}

void Thread::park() const {
    std::atomic<u32>& w = ptr_->data.park_state;
    // Acquire: a consumed token must make the unparker's earlier writes
    // visible (pairs with the release swap in unpark).
    if (w.fetch_sub(1, std::memory_order_acquire) == PARK_TOKEN_READY) return;
    // The word is now Sleeping.
    for (;;) {
        futex::futex_wait(&w, PARK_SLEEPING, ::core::option::None);
        u32 expected = PARK_TOKEN_READY;
        if (w.compare_exchange_strong(expected, PARK_IDLE, std::memory_order_acquire,
                                      std::memory_order_relaxed))
            return;
        // Spurious wake-up: still Sleeping.
    }
}

void Thread::park_timeout(::core::time::Duration d) const {
    std::atomic<u32>& w = ptr_->data.park_state;
    if (w.fetch_sub(1, std::memory_order_acquire) == PARK_TOKEN_READY) return;
    futex::futex_wait(&w, PARK_SLEEPING, ::core::option::Option<::core::time::Duration>(d));
    // Whether a token came or the time ran out, leave the word Idle; acquire
    // pairs with an unpark that may have raced with the timeout.
    w.exchange(PARK_IDLE, std::memory_order_acquire);
}

void Thread::unpark() const {
    std::atomic<u32>& w = ptr_->data.park_state;
    // Release: what this thread wrote before unparking is visible to the
    // owner once it consumes the token.
    if (w.exchange(PARK_TOKEN_READY, std::memory_order_release) == PARK_SLEEPING) futex::futex_wake(&w);
}

}  // namespace vesk::thread::thread

bool core::fmt::Debug<::vesk::thread::thread::Thread>::fmt(const void* value, Formatter& f) {
    const auto* t = static_cast<const ::vesk::thread::thread::Thread*>(value);
    ::vesk::thread::id::ThreadId id = t->id();
    ::core::option::Option<Str> name = t->name();
    return f.debug_struct("Thread").field("id", id).field("name", name).finish_non_exhaustive();
}
