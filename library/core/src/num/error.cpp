/*
 * Gives the integer error types their texts and provides the table that presents TryFromIntError
 * as an error object. The formatters at the end look up a fixed string by kind or ignore the kind,
 * then pass it to the Formatter. The table's formatting entries are thin functions that call those
 * same formatters, so an error prints alike whether it is reached directly or through the table.
 */
#include <core/num/error.hpp>

#include <core/fmt/builders.hpp>
#include <core/panicking.hpp>

namespace core::num::error {

namespace {

Str kind_name(IntErrorKind k) {
    switch (k) {
        case IntErrorKind::Empty: return Str("Empty");
        case IntErrorKind::InvalidDigit: return Str("InvalidDigit");
        case IntErrorKind::PosOverflow: return Str("PosOverflow");
        case IntErrorKind::NegOverflow: return Str("NegOverflow");
        // Zero leaves the switch for the return below it, so each path returns a string. With no
        // default label, a compiler can still warn when a new kind is not handled.
        case IntErrorKind::Zero: break;
    }
    return Str("Zero");
}

Str parse_message(IntErrorKind k) {
    switch (k) {
        case IntErrorKind::Empty: return Str("cannot parse integer from empty string");
        case IntErrorKind::InvalidDigit: return Str("invalid digit found in string");
        case IntErrorKind::PosOverflow: return Str("number too large to fit in target type");
        case IntErrorKind::NegOverflow: return Str("number too small to fit in target type");
        case IntErrorKind::Zero: break;
    }
    return Str("number would be zero for non-zero type");
}

bool try_from_debug(const void* self, ::core::fmt::Formatter& f) {
    return ::core::fmt::Debug<TryFromIntError>::fmt(self, f);
}
bool try_from_display(const void* self, ::core::fmt::Formatter& f) {
    return ::core::fmt::Display<TryFromIntError>::fmt(self, f);
}

::core::error::DynError no_error(const void*) { return {nullptr, nullptr}; }
::core::any::TypeId try_from_type_id(const void*) { return TYPE_ID_TRY_FROM_INT_ERROR; }
Str deprecated_description(const void*) { return Str("description() is deprecated; use Display"); }
void provide_nothing(const void*, ::core::error::Request*) {}

// The Display-only table: [drop, size, align, fmt].
struct DisplayVTable {
    void (*drop)(void*);
    usize size;
    usize align;
    ::core::fmt::FormatFn fmt;
};
// The error table stores this object's address, so it has to stay at namespace scope and live as
// long as the program.
constexpr DisplayVTable TRY_FROM_DISPLAY_VTABLE{nullptr, sizeof(TryFromIntError), alignof(TryFromIntError),
                                                &try_from_display};

}  // namespace

// The entries are positional and must follow the field order of ErrorVTable. no_error fills two
// slots, both answering with a null pair.
const ::core::error::ErrorVTable TRY_FROM_INT_ERROR_VTABLE{
    nullptr,           sizeof(TryFromIntError), alignof(TryFromIntError), &try_from_debug,
    &try_from_display, &TRY_FROM_DISPLAY_VTABLE, &no_error,             &try_from_type_id,
    &deprecated_description, &no_error,         &provide_nothing,
};

}  // namespace core::num::error

namespace core::fmt {

using ::core::num::error::IntErrorKind;
using ::core::num::error::ParseIntError;
using ::core::num::error::TryFromIntError;

bool Debug<IntErrorKind>::fmt(const void* value, Formatter& f) {
    return f.write_str(::core::num::error::kind_name(*static_cast<const IntErrorKind*>(value)));
}

bool Display<ParseIntError>::fmt(const void* value, Formatter& f) {
    return f.pad(::core::num::error::parse_message(static_cast<const ParseIntError*>(value)->kind));
}

bool Debug<ParseIntError>::fmt(const void* value, Formatter& f) {
    // debug_object wraps the kind so that the struct helper can print it without knowing its type.
    return f.debug_struct_field1_finish(Str("ParseIntError"), Str("kind"),
                                        ::core::panicking::debug_object(static_cast<const ParseIntError*>(value)->kind));
}

// The value is not read: PosOverflow and NegOverflow print the same sentence, and only Debug tells
// them apart.
bool Display<TryFromIntError>::fmt(const void*, Formatter& f) {
    return f.pad(Str("out of range integral type conversion attempted"));
}

bool Debug<TryFromIntError>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple_field1_finish(Str("TryFromIntError"),
                                       ::core::panicking::debug_object(static_cast<const TryFromIntError*>(value)->kind));
}

}  // namespace core::fmt
