// The C environment behind one process-wide reader-writer lock: reading one
// variable, taking a snapshot, and starting a child hold it shared; setting
// and removing a variable hold it exclusively.
#pragma once

#include <core/option.hpp>
#include <vesk/ffi/os_str.hpp>
#include <vesk/io/error.hpp>
#include <vesk/sync/poison.hpp>
#include <vesk/sys/env/common.hpp>
#include <vesk/sys/sync/rwlock/futex.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::env::unix {

// Statically unlocked and unpoisoned, never destroyed. The poison flag is
// kept but never refuses an acquisition.
struct EnvLock {
    ::vesk::sys::sync::rwlock::futex::RwLock lock;
    ::vesk::sync::poison::Flag poison;
};
extern EnvLock ENVIRONMENT_RWLOCK;

// Shared hold of ENVIRONMENT_RWLOCK for as long as it lives: around every
// C library call that reads the environment.
class EnvReadGuard {
public:
    EnvReadGuard() { ENVIRONMENT_RWLOCK.lock.read(); }
    EnvReadGuard(const EnvReadGuard&) = delete;
    ~EnvReadGuard() { ENVIRONMENT_RWLOCK.lock.read_unlock(); }
};

// Exclusive hold; poisons the lock when released by a thread that started
// panicking while holding it.
class EnvWriteGuard {
    ::vesk::sync::poison::Guard poison_;

public:
    EnvWriteGuard() : poison_{false} {
        ENVIRONMENT_RWLOCK.lock.write();
        poison_ = ENVIRONMENT_RWLOCK.poison.guard();
    }
    EnvWriteGuard(const EnvWriteGuard&) = delete;
    ~EnvWriteGuard() {
        ENVIRONMENT_RWLOCK.poison.done(poison_);
        ENVIRONMENT_RWLOCK.lock.write_unlock();
    }
};

// One variable, copied before the lock is released; an empty value is
// present and empty.
::core::option::Option<::vesk::ffi::os_str::OsString> getenv(const char* name);

// setenv(name, value, 1) and unsetenv(name). A NUL in the name (checked
// first) or the value is InvalidInput "file name contained an unexpected
// NUL byte" and nothing is changed; the C library's refusal (an empty name,
// a name with '=') comes back as its errno.
::vesk::io::Result<::core::Unit> setenv(::core::Slice<u8> name, ::core::Slice<u8> value);
::vesk::io::Result<::core::Unit> unsetenv(::core::Slice<u8> name);

// Every entry of `environ` that has a '=' after its first byte, split at
// that '=', in the array's order.
::vesk::sys::env::common::Env env();

// The home directory from the password database entry of the real user
// (one getpwuid_r, no retry), read under the shared lock since the lookup
// may consult the environment.
::core::option::Option<::alloc::vec::Vec<u8>> home_from_passwd();

}  // namespace vesk::sys::env::unix

#pragma pop_macro("unix")
