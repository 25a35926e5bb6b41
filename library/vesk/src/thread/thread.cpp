/*
 * Creates, names, prints and destroys the reference-counted record of a thread, and forwards
 * parking to the futex code that works on the word inside it. A named record starts as an unnamed
 * one whose name is filled in before the handle is returned. When the last strong reference goes,
 * drop_slow frees the name and then gives up the weak reference that holds the block. Block and
 * name come from different allocators, and each must go back to its own.
 */
#include <vesk/thread/thread.hpp>

#include <alloc/alloc.hpp>
#include <alloc/ffi/c_str.hpp>
#include <alloc/vec.hpp>
#include <core/fmt/builders.hpp>
#include <core/option/debug.hpp>
#include <core/panicking.hpp>
#include <vesk/rt.hpp>

namespace vesk::thread::thread {
namespace {
KELM_EMIT(&Thread::from_raw);
}  // namespace
}  // namespace vesk::thread::thread

namespace vesk::thread::thread {

namespace thread_name_string {

ThreadNameString ThreadNameString::from(::alloc::string::String s,
                                        const ::core::panic::location::Location* loc) {
    ::core::option::Option<usize> nul = ::core::ffi::c_str::detail::find_nul(s.as_bytes());
    if (nul.is_some()) {
        static constexpr char msg[] = "thread name may not contain interior null bytes";
        ::alloc::ffi::c_str::NulError err{*nul, s.into_bytes()};
        ::core::result::unwrap_failed(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1,
                                      ::core::panicking::debug_object(err), loc);
    }
    // The block ends up exactly length + 1 bytes, so it can be freed with
    // the stored length alone.
    auto c = ::alloc::ffi::c_str::CString::_from_vec_unchecked(s.into_bytes());
    // Must be read before into_raw gives the buffer away. The count includes the NUL: "abc" stores
    // 4, and as_str subtracts 1 again.
    usize len = c.as_bytes_with_nul().len;
    return ThreadNameString{reinterpret_cast<u8*>(c.into_raw()), len};
}

}  // namespace thread_name_string

Thread Thread::new_unnamed(::vesk::thread::id::ThreadId id) {
    constexpr usize size = sizeof(ArcInner), align = alignof(ArcInner);
    auto* p = reinterpret_cast<ArcInner*>(__kelmc::__kdl_alloc(size, align));
    if (p == nullptr) ::alloc::alloc::handle_alloc_error({size, align});
    ::new (p) ArcInner{1, 1, Inner{id, {nullptr, 0}, {PARK_IDLE}}};
    // The handle adopts the strong count of 1 set above, so nothing is incremented here.
    return Thread(p);
}

Thread Thread::new_(::vesk::thread::id::ThreadId id, ::core::option::Option<::alloc::string::String> name,
                    const ::core::panic::location::Location* loc) {
    thread_name_string::ThreadNameString n{nullptr, 0};
    // Converting first means that a rejected name panics before a record has been allocated.
    if (name.is_some()) n = thread_name_string::ThreadNameString::from(name.take_value(), loc);
    Thread t = new_unnamed(id);
    // A plain write is enough because t is still the sole handle to the record.
    t.ptr_->data.name = n;
    return t;
}

void Thread::drop_slow(ArcInner* p) {
    thread_name_string::ThreadNameString& n = p->data.name;
    if (n.ptr != nullptr) {
        // In bounds even for an empty name, since the stored length includes the NUL and is at
        // least 1.
        n.ptr[0] = 0;
        __kelmc::__kelm_dealloc(n.ptr, n.len, 1);
    }
    // The implicit weak reference of the strong ones, by the same protocol;
    // the block came from the system allocator.
    if (::alloc::sync::detail::count_dec(&p->weak))
        __kelmc::__kdl_dealloc(reinterpret_cast<u8*>(p), sizeof(ArcInner), alignof(ArcInner));
}

::core::option::Option<::core::Str> Thread::name_of(const Inner& in) {
    if (in.name.ptr != nullptr) return in.name.as_str();
    u64 startup = ::vesk::rt::STARTUP_THREAD_ID;
    // Reached only without a stored name, so an explicit name wins on the startup thread too. A
    // startup id of 0 matches no thread.
    if (startup != 0 && startup == in.id.value) return ::core::Str("main");
    return ::core::option::None;
}

namespace parking = ::vesk::sys::sync::thread_parking::futex;

void Thread::park() const { parking::park(&ptr_->data.park_state); }

void Thread::park_timeout(::core::time::Duration d) const { parking::park_timeout(&ptr_->data.park_state, d); }

void Thread::unpark() const { parking::unpark(&ptr_->data.park_state); }

}  // namespace vesk::thread::thread

bool core::fmt::Debug<::vesk::thread::thread::Thread>::fmt(const void* value, Formatter& f) {
    // The name comes from name(), so an unnamed startup thread prints as "main" here as well.
    const auto* t = static_cast<const ::vesk::thread::thread::Thread*>(value);
    ::vesk::thread::id::ThreadId id = t->id();
    ::core::option::Option<Str> name = t->name();
    return f.debug_struct("Thread").field("id", id).field("name", name).finish_non_exhaustive();
}
