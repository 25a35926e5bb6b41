// `vesk::io::error::Error`: the one-word I/O error value.
//
// The word's two low bits are the tag:
//   0 StaticMessage  address of a constant StaticErrorMessage (4-aligned)
//   1 Custom         address of a heap CustomError record, plus 1
//   2 Os             errno (signed 32 bits) in the high half, low half 2
//   3 BareKind       ErrorKind in the high half, low half 3
// No valid error word is 0; a moved-from Error holds 0 and owns nothing.
#pragma once

#include <alloc/ffi/c_str.hpp>
#include <core/error.hpp>
#include <core/fmt/rt.hpp>
#include <core/fmt/traits.hpp>
#include <core/io/error.hpp>
#include <core/num/error.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>

namespace vesk::io::error {

using ::core::io::error::ErrorKind;

enum class ErrorTag : u8 { StaticMessage = 0, Custom = 1, Os = 2, BareKind = 3 };

// A fixed message in constant data; never freed.
struct alignas(8) StaticErrorMessage {
    const char* message;  // UTF-8, not NUL-terminated
    u64 len;
    ErrorKind kind;
};
static_assert(sizeof(StaticErrorMessage) == 24);

// A constant StaticErrorMessage for a kind and a literal text.
#define KELM_IO_CONST_ERROR(kind_, text_) \
    ::vesk::io::error::StaticErrorMessage { text_, sizeof(text_) - 1, ::core::io::error::ErrorKind::kind_ }

using ::core::error::DynError;
using ::core::error::ErrorVTable;

// The heap record behind the Custom form; the error value owns it and the
// boxed object in it.
struct CustomError {
    void* data;
    const ErrorVTable* vtable;
    ErrorKind kind;
};
static_assert(sizeof(CustomError) == 24 && alignof(CustomError) == 8);

class Error {
public:
    static constexpr u64 TAG_MASK = 3;

    static Error from_raw_os_error(i32 code) {
        return Error((static_cast<u64>(static_cast<u32>(code)) << 32) | static_cast<u64>(ErrorTag::Os));
    }
    // The calling thread's errno, read at once.
    static Error last_os_error();
    static Error from_kind(ErrorKind k) {
        return Error((static_cast<u64>(k) << 32) | static_cast<u64>(ErrorTag::BareKind));
    }
    static Error from_static(const StaticErrorMessage* m) { return Error(reinterpret_cast<u64>(m)); }
    // Boxes the error object {data, vtable} (owned by the new value) with
    // the kind. An allocation failure releases the object and does not
    // return.
    static Error _new(ErrorKind kind, void* data, const ErrorVTable* vtable);
    // A custom error whose object is a copy of the text.
    static Error new_str(ErrorKind kind, ::core::Str text);
    // A custom error holding a boxed integer-conversion error (one byte).
    static Error new_(ErrorKind kind, ::core::num::error::TryFromIntError value);
    // InvalidInput "data provided contains a nul byte"; the rejected bytes
    // are released.
    static Error from(::alloc::ffi::c_str::NulError e);
    // Takes a word produced by into_raw.
    static Error from_raw(u64 word) { return Error(word); }

    Error(Error&& o) : repr_(o.repr_) { o.repr_ = 0; }
    Error& operator=(Error&& o) {
        if (this != &o) {
            drop_repr();
            repr_ = o.repr_;
            o.repr_ = 0;
        }
        return *this;
    }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() noexcept(false) { drop_repr(); }

    u64 repr() const { return repr_; }
    // Gives up ownership of the word.
    u64 into_raw() {
        u64 w = repr_;
        repr_ = 0;
        return w;
    }
    ErrorTag tag() const { return static_cast<ErrorTag>(repr_ & TAG_MASK); }

    ErrorKind kind() const;
    ::core::option::Option<i32> raw_os_error() const {
        if (tag() == ErrorTag::Os) return static_cast<i32>(repr_ >> 32);
        return ::core::option::None;
    }
    // True when the kind is Interrupted; the retry loops use it.
    bool is_interrupted() const;
    // The Custom form's record, null for the other forms.
    const CustomError* custom() const {
        return tag() == ErrorTag::Custom ? reinterpret_cast<const CustomError*>(repr_ - 1) : nullptr;
    }
    // The error interface's source and cause: the boxed object's for the
    // Custom form, none for the others.
    DynError source() const;
    DynError cause() const;

private:
    explicit Error(u64 w) : repr_(w) {}
    void drop_repr() {
        if ((repr_ & TAG_MASK) == static_cast<u64>(ErrorTag::Custom)) drop_custom(repr_);
    }
    static void drop_custom(u64 word);

    u64 repr_;
};
static_assert(sizeof(Error) == 8);

}  // namespace vesk::io::error

namespace core::result {

// The I/O result without a value is one word, the word compiled code
// exchanges with the library: 0 for success, otherwise the error's own word
// (never 0). Results that carry a value keep the general layout.
template <>
class Result<::core::Unit, ::vesk::io::error::Error> {
    using Error = ::vesk::io::error::Error;
    Error e_;  // word 0: success
    [[no_unique_address]] ::core::Unit unit_;

public:
    Result(const ::core::Unit&) : e_(Error::from_raw(0)) {}
    template <class F>
    Result(ErrValue<F>&& e) : e_(static_cast<F&&>(e.value)) {}
    Result(Result&& o) = default;
    Result& operator=(Result&& o) = default;
    ~Result() noexcept(false) = default;

    bool is_ok() const { return e_.repr() == 0; }
    bool is_err() const { return e_.repr() != 0; }

    // Preconditions: is_ok() / is_err() respectively.
    ::core::Unit& value() { return unit_; }
    const ::core::Unit& value() const { return unit_; }
    Error& error() { return e_; }
    const Error& error() const { return e_; }

    // The word itself, handed over with its ownership.
    u64 into_raw() { return e_.into_raw(); }
    static Result from_raw(u64 word) { return Result(Error::from_raw(word)); }

private:
    explicit Result(Error e) : e_(static_cast<Error&&>(e)) {}
};
static_assert(sizeof(Result<::core::Unit, ::vesk::io::error::Error>) == 8);

}  // namespace core::result

namespace vesk::io::error {

// The success-or-error value of every I/O operation.
template <class T>
using Result = ::core::result::Result<T, Error>;
using Unit = ::core::Unit;

// The Display and Debug forms as plain formatting functions (the same as
// core::fmt::Display<Error>::fmt and core::fmt::Debug<Error>::fmt).
bool display_fmt(const void* value, ::core::fmt::Formatter& f);
bool debug_fmt(const void* value, ::core::fmt::Formatter& f);

// The library's fixed messages, one record each, shared by every raiser.
extern const StaticErrorMessage INVALID_UTF8;          // InvalidData
extern const StaticErrorMessage UNEXPECTED_EOF;        // UnexpectedEof
extern const StaticErrorMessage WRITE_ALL_EOF;         // WriteZero
extern const StaticErrorMessage WRITE_BUFFERED_EOF;    // WriteZero, buffered writer's flush
extern const StaticErrorMessage NUL_IN_DATA;           // InvalidInput, from a C-string NUL error
extern const StaticErrorMessage INVALID_TIMESTAMP;     // InvalidData, clock and file times

}  // namespace vesk::io::error

KELM_FMT_FORM(core::fmt::Display, ::vesk::io::error::Error);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::error::Error);
// Ok(n) or Err(error), each as a one-field tuple.
KELM_FMT_FORM(core::fmt::Debug, ::vesk::io::error::Result<core::isize>);

namespace vesk::io {
using error::Error;
using error::Result;
}  // namespace vesk::io
