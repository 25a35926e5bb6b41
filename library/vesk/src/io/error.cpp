/*
 * Builds, classifies, frees and prints the one-word I/O error. Kind lookup, Display and Debug all
 * branch on the word's tag, and only the Custom form owns heap memory. Such an error is a record
 * pointing to a boxed object: _new takes over the object and allocates the record, and drop_custom
 * releases the object before the record. An OS error stores just its number, so its kind and
 * message are worked out each time they are asked for.
 */
#include <vesk/io/error.hpp>

#include <alloc/alloc.hpp>
#include <alloc/borrow.hpp>
#include <alloc/string.hpp>
#include <alloc/string/string_error.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/fmt.hpp>
#include <core/panicking.hpp>
#include <vesk/sys/io/error/unix.hpp>

namespace vesk::io::error {

namespace sys = ::vesk::sys::io::error::unix;

// The addresses of these records serve as error words, so raising one allocates nothing. Their
// 8-byte alignment leaves the two low bits 0, which is the StaticMessage tag.
const StaticErrorMessage INVALID_UTF8 = KELM_IO_CONST_ERROR(InvalidData, "stream did not contain valid UTF-8");
const StaticErrorMessage UNEXPECTED_EOF = KELM_IO_CONST_ERROR(UnexpectedEof, "failed to fill whole buffer");
const StaticErrorMessage WRITE_ALL_EOF = KELM_IO_CONST_ERROR(WriteZero, "failed to write whole buffer");
const StaticErrorMessage WRITE_BUFFERED_EOF =
    KELM_IO_CONST_ERROR(WriteZero, "failed to write the buffered data");
const StaticErrorMessage NUL_IN_DATA = KELM_IO_CONST_ERROR(InvalidInput, "data provided contains a nul byte");
const StaticErrorMessage INVALID_TIMESTAMP = KELM_IO_CONST_ERROR(InvalidData, "invalid timestamp");

Error Error::last_os_error() { return from_raw_os_error(sys::errno_()); }

ErrorKind Error::kind() const {
    switch (tag()) {
        case ErrorTag::StaticMessage: return reinterpret_cast<const StaticErrorMessage*>(repr_)->kind;
        case ErrorTag::Custom: return custom()->kind;
        // The code sits in the upper half: the word 0x0000000400000002 has tag 2 and code 4.
        case ErrorTag::Os: return sys::decode_error_kind(static_cast<i32>(repr_ >> 32));
        case ErrorTag::BareKind: break;
    }
    return static_cast<ErrorKind>(repr_ >> 32);
}

bool Error::is_interrupted() const {
    // Goes by kind rather than by errno, so a static, custom or bare error of kind Interrupted
    // counts too.
    return kind() == ErrorKind::Interrupted;
}

namespace {

// Releases a boxed error object: its drop, then its memory, the memory
// also when the drop unwinds.
void release_object(void* data, const ErrorVTable* vt) {
    struct FreeData {
        void* data;
        const ErrorVTable* vt;
        ~FreeData() noexcept(false) {
            // An object of size 0 is treated as having no allocation, so its pointer must not
            // reach the deallocator.
            if (vt->size != 0) __kelmc::__kelm_dealloc(static_cast<u8*>(data), vt->size, vt->align);
        }
    } free_data{data, vt};
    // A null drop entry means no destruction is needed; free_data still returns the memory
    // afterwards.
    if (vt->drop) vt->drop(data);
}

}  // namespace

// The Custom tag is 1, so word - 1 is the record's address. The guard is set up before the object
// is released, so the record is freed last, even when the object's drop unwinds.
void Error::drop_custom(u64 word) {
    CustomError* c = reinterpret_cast<CustomError*>(word - 1);
    struct FreeRecord {
        CustomError* c;
        ~FreeRecord() noexcept(false) { __kelmc::__kelm_dealloc(reinterpret_cast<u8*>(c), sizeof(CustomError), alignof(CustomError)); }
    } free_record{c};
    release_object(c->data, c->vtable);
}

Error Error::_new(ErrorKind kind, void* data, const ErrorVTable* vtable) {
    constexpr ::alloc::alloc::Layout layout{sizeof(CustomError), alignof(CustomError)};
    u8* p = ::alloc::alloc::alloc_fresh(layout);
    if (p == nullptr) {
        release_object(data, vtable);
        ::alloc::alloc::handle_alloc_error(layout);
    }
    ::new (p) CustomError{data, vtable, kind};
    // The record is 8-aligned, so adding 1 sets the tag without losing address bits: a record at
    // 0x1000 becomes the word 0x1001.
    return Error(reinterpret_cast<u64>(p) + 1);
}

// Makes two allocations, the box for the value here and the record in _new, which also frees the
// box if the second one fails. The layout used here has to agree with the size and align in the
// table, because release_object frees by those.
Error Error::new_(ErrorKind kind, ::core::num::error::TryFromIntError value) {
    constexpr ::alloc::alloc::Layout layout{sizeof(value), alignof(::core::num::error::TryFromIntError)};
    u8* p = ::alloc::alloc::alloc_fresh(layout);
    if (p == nullptr) ::alloc::alloc::handle_alloc_error(layout);
    ::new (p)::core::num::error::TryFromIntError(value);
    return _new(kind, p, &::core::num::error::TRY_FROM_INT_ERROR_VTABLE);
}

Error Error::from(::alloc::ffi::c_str::NulError e) {
    // The bytes go with `e` at the end of this call.
    (void)e;
    return from_static(&NUL_IN_DATA);
}

Error Error::new_str(ErrorKind kind, ::core::Str text) {
    ::alloc::string::string_error::BoxDynError obj = ::alloc::string::string_error::from_str(text);
    // Fetched in a statement of its own because C++ does not fix the order in which call arguments
    // are evaluated, and into_raw gives the object up.
    const ErrorVTable* vt = obj.vtable();
    return _new(kind, obj.into_raw(), vt);
}

DynError Error::source() const {
    const CustomError* c = custom();
    // A pair of nulls stands for no source; callers have to check for it before using the table.
    if (c == nullptr) return {nullptr, nullptr};
    return c->vtable->source(c->data);
}

DynError Error::cause() const {
    const CustomError* c = custom();
    if (c == nullptr) return {nullptr, nullptr};
    return c->vtable->cause(c->data);
}

}  // namespace vesk::io::error

namespace core::fmt {

using ::vesk::io::error::CustomError;
using IoError = ::vesk::io::error::Error;
using ::vesk::io::error::ErrorTag;
using ::vesk::io::error::StaticErrorMessage;

namespace {

// The C library's message for an OS error number, made valid UTF-8.
struct OsMessage {
    // Must stay declared before text: members are initialized in declaration order, and the
    // initializer of text fills buf. The Cow may borrow from buf, so text is usable only while
    // this object lives and stays in place.
    u8 buf[::vesk::sys::io::error::unix::ERROR_STRING_BUF];
    ::alloc::borrow::Cow<Str> text;

    explicit OsMessage(i32 code)
        : text(::alloc::string::String::from_utf8_lossy(
              Slice<u8>{buf, ::vesk::sys::io::error::unix::error_string(code, buf)})) {}
};

// The boxed object's Debug through its table: the interface table starts
// with [drop, size, align, Debug], the shape of a Debug table.
::core::panicking::DebugObject custom_debug_object(const CustomError* c) {
    // The cast depends on that shared prefix; reordering the first entries of either table would
    // make Debug call the wrong one.
    return {c->data, reinterpret_cast<const ::core::panicking::DebugVTable*>(c->vtable)};
}

}  // namespace

bool Display<IoError>::fmt(const void* value, Formatter& f) {
    const IoError& e = *static_cast<const IoError*>(value);
    switch (e.tag()) {
        case ErrorTag::StaticMessage: {
            const auto* m = reinterpret_cast<const StaticErrorMessage*>(e.repr());
            Str s(m->message, m->len);
            return Display<Str>::fmt(&s, f);
        }
        case ErrorTag::Custom: {
            const CustomError* c = e.custom();
            return c->vtable->display(c->data, f);
        }
        case ErrorTag::BareKind: {
            ::core::io::error::ErrorKind k = e.kind();
            return Display<::core::io::error::ErrorKind>::fmt(&k, f);
        }
        case ErrorTag::Os: break;
    }
    // Only the Os form gets here, so raw_os_error holds a value and may be dereferenced.
    i32 code = *e.raw_os_error();
    // Kept as a named local because the text passed on below may point into its buffer.
    OsMessage msg(code);
    return f.write_fmt(::core::fmt::format_args<"{} (os error {})">(msg.text.as_str(), code));
}

bool Debug<IoError>::fmt(const void* value, Formatter& f) {
    const IoError& e = *static_cast<const IoError*>(value);
    ::core::io::error::ErrorKind kind = e.kind();
    switch (e.tag()) {
        case ErrorTag::StaticMessage: {
            const auto* m = reinterpret_cast<const StaticErrorMessage*>(e.repr());
            Str s(m->message, m->len);
            return f.debug_struct_field2_finish("Error", "kind", ::core::panicking::debug_object(kind), "message",
                                                ::core::panicking::debug_object(s));
        }
        // Prints the boxed object through its own Debug entry, whereas Display above uses the
        // table's display entry.
        case ErrorTag::Custom:
            return f.debug_struct_field2_finish("Custom", "kind", ::core::panicking::debug_object(kind), "error",
                                                custom_debug_object(e.custom()));
        case ErrorTag::BareKind:
            return f.debug_tuple_field1_finish("Kind", ::core::panicking::debug_object(kind));
        case ErrorTag::Os: break;
    }
    i32 code = *e.raw_os_error();
    OsMessage msg(code);
    // Borrows from msg, which outlives the call that formats it.
    Str text = msg.text.as_str();
    return f.debug_struct_field3_finish("Os", "code", ::core::panicking::debug_object(code), "kind",
                                        ::core::panicking::debug_object(kind), "message",
                                        ::core::panicking::debug_object(text));
}

// An Err nests the error's own Debug form, so errno 4 starts as Err(Os { code: 4 in the compact
// layout.
bool Debug<::vesk::io::error::Result<isize>>::fmt(const void* value, Formatter& f) {
    const auto& r = *static_cast<const ::vesk::io::error::Result<isize>*>(value);
    if (r.is_ok()) return f.debug_tuple_field1_finish("Ok", ::core::panicking::debug_object(r.value()));
    return f.debug_tuple_field1_finish("Err", ::core::panicking::debug_object(r.error()));
}

}  // namespace core::fmt

namespace vesk::io::error {
bool display_fmt(const void* value, ::core::fmt::Formatter& f) { return ::core::fmt::Display<Error>::fmt(value, f); }
bool debug_fmt(const void* value, ::core::fmt::Formatter& f) { return ::core::fmt::Debug<Error>::fmt(value, f); }
}  // namespace vesk::io::error
