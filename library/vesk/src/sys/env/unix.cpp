/*
 * Wraps the C library's environment calls in a process-wide reader-writer lock and hands out owned
 * copies, so no pointer into the environment leaves these functions. The two environment readers
 * keep the shared hold until their bytes are copied. The setters turn their slices into C strings
 * first and hold the lock exclusively for the one C call. Only code that goes through the guards
 * is kept apart by this lock.
 */
#include <vesk/sys/env/unix.hpp>

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vesk/sys/helpers/small_c_string.hpp>

extern "C" char** environ;

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::env::unix {

using ::core::Slice;
using ::core::Unit;
using ::vesk::ffi::os_str::OsString;
using ::vesk::sys::helpers::small_c_string::run_with_cstr;
using ::vesk::sys::helpers::small_c_string::run_with_cstr2;
using Res = ::vesk::io::Result<Unit>;

EnvLock ENVIRONMENT_RWLOCK{};

namespace {
OsString copy_bytes(const char* p, usize n) {
    return OsString::from_vec(::alloc::vec::Vec<u8>::to_vec(Slice<u8>{reinterpret_cast<const u8*>(p), n}));
}
}  // namespace

::core::option::Option<OsString> getenv(const char* name) {
    // Must outlive the copy below: a setenv on another thread could otherwise replace the string
    // while it is being read.
    EnvReadGuard g;
    const char* v = ::getenv(name);
    if (v == nullptr) return ::core::option::None;
    return ::core::option::Some(copy_bytes(v, strlen(v)));
}

Res setenv(Slice<u8> name, Slice<u8> value) {
    return run_with_cstr2<Res>(name, value, [](const char* n, const char* v) -> Res {
        int r;
        {
            EnvWriteGuard g;
            r = ::setenv(n, v, 1);
        }
        if (r == -1) return ::core::result::Err(::vesk::io::Error::last_os_error());
        return Unit{};
    });
}

Res unsetenv(Slice<u8> name) {
    return run_with_cstr<Res>(name, [](const char* n) -> Res {
        int r;
        {
            EnvWriteGuard g;
            r = ::unsetenv(n);
        }
        if (r == -1) return ::core::result::Err(::vesk::io::Error::last_os_error());
        return Unit{};
    });
}

::vesk::sys::env::common::Env env() {
    using ::vesk::sys::env::common::EnvPair;
    ::alloc::vec::Vec<EnvPair> pairs;
    EnvReadGuard g;
    if (environ != nullptr) {
        for (char** e = environ; *e != nullptr; e++) {
            const char* s = *e;
            usize n = strlen(s);
            // An entry this short cannot have a '=' after its first byte, and for an empty one n -
            // 1 would wrap around.
            if (n < 2) continue;
            // From index 1: a leading '=' belongs to the name.
            const void* eq = memchr(s + 1, '=', n - 1);
            if (eq == nullptr) continue;
            // "A=b=c" gives at = 1, so the name is "A" and the value "b=c"; "=C:=x" gives at = 3,
            // name "=C:" and value "x".
            usize at = static_cast<usize>(static_cast<const char*>(eq) - s);
            pairs.push(EnvPair{copy_bytes(s, at), copy_bytes(s + at + 1, n - at - 1)});
        }
    }
    return ::vesk::sys::env::common::Env{::vesk::sys::helpers::vec_iter::VecIter<EnvPair>(
        static_cast<::alloc::vec::Vec<EnvPair>&&>(pairs))};
}

::core::option::Option<::alloc::vec::Vec<u8>> home_from_passwd() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit.
    if (size < 0) size = 512;
    ::alloc::vec::Vec<u8> buf = ::alloc::vec::Vec<u8>::with_capacity(static_cast<usize>(size));
    struct passwd record;
    struct passwd* result = nullptr;
    int r;
    {
        EnvReadGuard g;
        r = getpwuid_r(getuid(), &record, reinterpret_cast<char*>(buf.as_mut_ptr()), static_cast<usize>(size),
                       &result);
    }
    // A user without an entry is reported as r == 0 with a null result, so both are checked. A
    // buffer that is too small shows up as a nonzero r and also ends in None.
    if (r != 0 || result == nullptr || record.pw_dir == nullptr) return ::core::option::None;
    // pw_dir points into buf, which is freed on return, so the path is copied out.
    return ::core::option::Some(::alloc::vec::Vec<u8>::to_vec(
        Slice<u8>{reinterpret_cast<const u8*>(record.pw_dir), strlen(record.pw_dir)}));
}

}  // namespace vesk::sys::env::unix

#pragma pop_macro("unix")
