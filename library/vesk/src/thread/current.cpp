/*
 * Keeps a thread's identity in two thread-local words, ID and CURRENT, and hands out references to
 * its record. current() and current_or_unnamed() clone the registered record when CURRENT holds an
 * address; an unset CURRENT leads to init_current, which moves it through initialising to the
 * address. Registration also arms the thread-exit key, whose destructor marks CURRENT destroyed
 * and drops the registered reference.
 */
#include <vesk/thread/current.hpp>

#include <core/panicking.hpp>
#include <vesk/rt.hpp>
#include <vesk/sys/pal/unix/abort.hpp>
#include <vesk/sys/thread_local/guard/key.hpp>

namespace vesk::thread::current {

using ::vesk::thread::thread::Thread;

namespace id {

__thread u64 ID __attribute__((tls_model("initial-exec"))) = 0;

::vesk::thread::id::ThreadId get_or_init() {
    u64 v = ID;
    if (v != 0) return ::vesk::thread::id::ThreadId{v};
    ::vesk::thread::id::ThreadId fresh = ::vesk::thread::id::ThreadId::new_();
    ID = fresh.value;
    return fresh;
}

}  // namespace id

__thread usize CURRENT = CURRENT_UNSET;

namespace {

Thread clone_registered(usize c) {
    auto* inner = reinterpret_cast<const ::vesk::thread::thread::Inner*>(c);
    Thread borrowed = Thread::from_raw(inner);
    Thread copy(borrowed);
    // `borrowed` stands for the registration's own reference: keep it.
    static_cast<void>(static_cast<Thread&&>(borrowed).into_raw());
    return copy;
}

[[noreturn]] void reentrant_init() {
    ::vesk::sys::pal::unix::fatal(
        "init_current() was re-entrant, which indicates a bug in the Kelm threading implementation");
}

}  // namespace

Thread current() {
    usize c = CURRENT;
    if (is_record(c)) return clone_registered(c);
    return init_current(c);
}

Thread current_or_unnamed() {
    usize c = CURRENT;
    if (is_record(c)) return clone_registered(c);
    if (c == CURRENT_DESTROYED) return Thread::new_unnamed(id::get_or_init_inline());
    return init_current(c);
}

Thread init_current(usize observed) {
    if (observed == CURRENT_INITIALISING) reentrant_init();
    if (observed == CURRENT_DESTROYED) {
        ::core::panicking::panic(
            "use of vesk::thread::current() is not possible after the thread's local data has been destroyed",
            KELM_HERE());
    }
    // Set before the record is built, so a nested current() call aborts in reentrant_init instead
    // of recursing.
    CURRENT = CURRENT_INITIALISING;
    Thread record = Thread::new_unnamed(id::get_or_init_inline());
    ::vesk::sys::thread_local_::guard::key::enable();
    // A second reference: this one is given up to CURRENT for the exit destructor to drop, the
    // other goes to the caller.
    Thread registered(record);
    CURRENT = reinterpret_cast<usize>(static_cast<Thread&&>(registered).into_raw());
    return record;
}

::core::option::Option<::core::Str> current_name() {
    usize c = CURRENT;
    if (is_record(c)) return Thread::name_of(*reinterpret_cast<const ::vesk::thread::thread::Inner*>(c));
    // Reads ID directly, so asking for a name never assigns an id; an unassigned 0 cannot match,
    // because startup must be nonzero.
    u64 startup = ::vesk::rt::STARTUP_THREAD_ID;
    if (startup != 0 && startup == id::ID) return ::core::Str("main");
    return ::core::option::None;
}

bool set_current(Thread record) {
    u64 mine = id::ID;
    if (CURRENT != CURRENT_UNSET || (mine != 0 && mine != record.id().value)) return false;
    id::ID = record.id().value;
    ::vesk::sys::thread_local_::guard::key::enable();
    // Stored last, once the exit destructor that releases this reference is armed.
    CURRENT = reinterpret_cast<usize>(static_cast<Thread&&>(record).into_raw());
    return true;
}

}  // namespace vesk::thread::current
