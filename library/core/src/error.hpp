// `core::error::Error`: the interface of error values, called through its
// dispatch table, and the iterator over an error's chain of causes.
#pragma once

#include <core/any.hpp>
#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::error {

// An opaque request handed to `provide`.
struct Request {};

struct ErrorVTable;

// A borrowed error object; `data` null means none (an absent source).
struct DynError {
    const void* data;
    const ErrorVTable* vtable;
    bool is_none() const { return data == nullptr; }
};
static_assert(sizeof(DynError) == 16);

// [drop, size, align, Debug fmt, Display fmt, the Display-only table
// (drop, size, align, fmt), source, type_id, description, cause, provide].
struct ErrorVTable {
    void (*drop)(void* self);
    usize size;
    usize align;
    ::core::fmt::FormatFn debug;
    ::core::fmt::FormatFn display;
    const void* display_vtable;
    DynError (*source)(const void* self);
    ::core::any::TypeId (*type_id)(const void* self);
    Str (*description)(const void* self);
    DynError (*cause)(const void* self);
    void (*provide)(const void* self, Request* request);
};
static_assert(sizeof(ErrorVTable) == 88);

// Walks an error and its causes: each `next` yields the held error and
// replaces it by that error's source.
struct Source {
    DynError current;

    ::core::option::Option<DynError> next();
};

}  // namespace core::error

// "Request" then " { .. }", as is.
KELM_FMT_FORM(core::fmt::Debug, ::core::error::Request);
