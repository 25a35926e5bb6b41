/*
 * Records edits to a child's environment in an ordered map and replays them over a snapshot of the
 * current one. The map holds at most one entry per name, so the last edit of a name wins. Clearing
 * drops the pending edits and makes the replay start from nothing. The replay copies out of the
 * record, which stays intact for another run.
 */
#include <vesk/sys/process/env.hpp>

#include <core/fmt/builders.hpp>
#include <core/option/debug.hpp>
#include <vesk/sys/env/unix.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::process::env {

namespace {
OsString copy(::core::Slice<u8> bytes) { return OsString::from_vec(::alloc::vec::Vec<u8>::to_vec(bytes)); }
OsString copy(const OsString& s) { return copy(s.as_os_str().as_encoded_bytes()); }
}  // namespace

::core::option::Option<EnvChange> CommandEnvs::next() {
    auto p = iter_.next();
    if (!p) return ::core::option::None;
    // The change only views strings the map owns, so it must not outlive them or a later edit.
    EnvChange c{p->key->as_os_str(), ::core::option::None};
    if (p->value->is_some()) c.value = (**p->value).as_os_str();
    return c;
}

void CommandEnv::note_path(::core::Slice<u8> key) {
    // Testing the length first lets the compare read exactly four bytes; "PATHS" and "Path" both
    // fail.
    if (!path_changed_ && key.len == 4 && __builtin_memcmp(key.ptr, "PATH", 4) == 0) path_changed_ = true;
}

void CommandEnv::set(::core::Slice<u8> key, ::core::Slice<u8> value) {
    OsString k = copy(key);
    OsString v = copy(value);
    note_path(key);
    vars_.insert(static_cast<OsString&&>(k), ::core::option::Option<OsString>(static_cast<OsString&&>(v)));
}

void CommandEnv::remove(::core::Slice<u8> key) {
    OsString k = copy(key);
    note_path(key);
    // A cleared environment has nothing to remove: only drop a pending set.
    if (clear_)
        vars_.remove(k);
    else
        vars_.insert(static_cast<OsString&&>(k), ::core::option::None);
}

void CommandEnv::clear() {
    clear_ = true;
    vars_ = EnvMap();
}

ResolvedMap CommandEnv::capture() const {
    ResolvedMap result;
    if (!clear_) {
        // Later duplicates of a name replace earlier ones.
        auto snap = ::vesk::sys::env::unix::env();
        while (auto p = snap.next()) result.insert(static_cast<OsString&&>(p->name), static_cast<OsString&&>(p->value));
    }
    // An inherited A=1 and B=2, with A removed and B set to 3, leaves only B=3.
    auto it = vars_.iter();
    while (auto p = it.next()) {
        if (p->value->is_some())
            result.insert(copy(*p->key), copy(**p->value));
        else
            result.remove(*p->key);
    }
    return result;
}

}  // namespace vesk::sys::process::env

bool core::fmt::Debug<::vesk::sys::process::env::CommandEnv>::fmt(const void* value, Formatter& f) {
    const auto& e = *static_cast<const ::vesk::sys::process::env::CommandEnv*>(value);
    bool clear = e.does_clear();
    return f.debug_struct("CommandEnv").field("clear", clear).field("vars", e.vars()).finish();
}

#pragma pop_macro("unix")
