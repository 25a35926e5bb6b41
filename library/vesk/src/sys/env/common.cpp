/*
 * Debug output of the environment snapshot: the list comes from its iterator, and a pair prints as
 * an unnamed tuple such as ("HOME", "/root").
 */
#include <vesk/sys/env/common.hpp>

#include <core/fmt/builders.hpp>

bool core::fmt::Debug<::vesk::sys::env::common::EnvPair>::fmt(const void* value, Formatter& f) {
    auto* p = static_cast<const ::vesk::sys::env::common::EnvPair*>(value);
    return f.debug_tuple("").field(p->name).field(p->value).finish();
}

bool core::fmt::Debug<::vesk::sys::env::common::Env>::fmt(const void* value, Formatter& f) {
    return static_cast<const ::vesk::sys::env::common::Env*>(value)->iter.fmt_debug(f);
}
