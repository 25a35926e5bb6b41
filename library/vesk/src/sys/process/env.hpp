// The environment changes a command asks for: an ordered map from name to
// an optional value (absent: remove the variable), a flag to start from an
// empty environment, and whether PATH was touched (the program search of a
// spawn then uses the child's PATH).
#pragma once

#include <alloc/collections/btree/map.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/ffi/os_str.hpp>

namespace alloc::collections::btree::node {
// Names order bytewise, a prefix first.
template <>
struct KeyOrder<::vesk::ffi::os_str::OsString> {
    static std::strong_ordering cmp(const ::vesk::ffi::os_str::OsString& a, const ::vesk::ffi::os_str::OsString& b) {
        return cmp_bytes(a.as_os_str().as_encoded_bytes(), b.as_os_str().as_encoded_bytes());
    }
};
}  // namespace alloc::collections::btree::node

namespace alloc::raw_vec {
template <>
struct TriviallyRelocatable<::core::option::Option<::vesk::ffi::os_str::OsString>> : std::true_type {};
}  // namespace alloc::raw_vec

namespace vesk::sys::process::env {

using ::vesk::ffi::os_str::OsStr;
using ::vesk::ffi::os_str::OsString;
using EnvMap = ::alloc::collections::btree::map::BTreeMap<OsString, ::core::option::Option<OsString>>;
using ResolvedMap = ::alloc::collections::btree::map::BTreeMap<OsString, OsString>;

// One change: the name and the value, absent for a removal.
struct EnvChange {
    OsStr key;
    ::core::option::Option<OsStr> value;
};

// The changes in name order.
class CommandEnvs {
    ::alloc::collections::btree::map::Iter<OsString, ::core::option::Option<OsString>> iter_;

public:
    explicit CommandEnvs(::alloc::collections::btree::map::Iter<OsString, ::core::option::Option<OsString>> it)
        : iter_(it) {}
    usize len() const { return iter_.len(); }
    ::core::option::Option<EnvChange> next();
    const ::alloc::collections::btree::map::Iter<OsString, ::core::option::Option<OsString>>& raw() const {
        return iter_;
    }
};

// The resolved environment, consumed pair by pair in name order; what is
// not taken is freed with the iterator.
class CommandResolvedEnvs {
    ::alloc::collections::btree::map::IntoIter<OsString, OsString> iter_;

public:
    explicit CommandResolvedEnvs(ResolvedMap m) : iter_(static_cast<ResolvedMap&&>(m).into_iter()) {}
    usize len() const { return iter_.len(); }
    ::core::option::Option<::alloc::collections::btree::map::Pair<OsString, OsString>> next() {
        return iter_.next();
    }
};

class CommandEnv {
    EnvMap vars_;
    bool clear_ = false;
    bool path_changed_ = false;

    void note_path(::core::Slice<u8> key);

public:
    CommandEnv() = default;
    CommandEnv(CommandEnv&&) = default;

    void set(::core::Slice<u8> key, ::core::Slice<u8> value);
    void remove(::core::Slice<u8> key);
    // Starts from an empty environment and forgets every change so far;
    // the PATH flag stays.
    void clear();

    bool does_clear() const { return clear_; }
    bool have_changed_path() const { return path_changed_; }
    bool is_unchanged() const { return !clear_ && vars_.is_empty(); }
    const EnvMap& vars() const { return vars_; }
    CommandEnvs iter() const { return CommandEnvs(vars_.iter()); }

    // The environment the child would get: the current one (a snapshot
    // under the shared environment lock) unless cleared, with every change
    // applied in name order.
    ResolvedMap capture() const;
};

}  // namespace vesk::sys::process::env

// CommandEnv { clear: .., vars: {..} }.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::process::env::CommandEnv);
