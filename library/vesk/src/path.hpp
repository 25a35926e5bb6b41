// `vesk::path`: borrowed (`Path`) and owned (`PathBuf`) paths, byte strings
// in which '/' is the only separator, and their lexical split into
// components.
//
// Components: a leading '/' is the root; runs of separators count as one;
// "." is dropped except as the first component of a relative path; ".." is
// always kept; a trailing separator yields nothing. Iteration never
// allocates and never touches the file system.
#pragma once

#include <alloc/string.hpp>
#include <alloc/vec.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <vesk/ffi/os_str.hpp>
#include <vesk/io/error.hpp>

namespace vesk::path {

using ::alloc::vec::Vec;
using ::core::Slice;
using ::core::option::Option;
using ::vesk::ffi::os_str::OsStr;
using ::vesk::ffi::os_str::OsString;

struct Path;
class PathBuf;

enum class ComponentKind : u8 { Prefix = 0, RootDir = 1, CurDir = 2, ParentDir = 3, Normal = 4 };

// One component; `text` is its bytes ("/", ".", ".." or the name).
struct Component {
    ComponentKind kind;
    Slice<u8> text;

    OsStr as_os_str() const { return OsStr::new_(text); }
    bool operator==(const Component& o) const;
    bool operator!=(const Component& o) const { return !(*this == o); }
};

enum class ComponentsState : u8 { AtPrefix = 0, AtStartDir = 1, InBody = 2, Finished = 3 };

struct Components {
    const u8* ptr;  // rest: the bytes not yet consumed at either end
    usize len;
    bool has_prefix;  // always false on this platform
    bool starts_at_root;
    ComponentsState front;
    ComponentsState back;

    Option<Component> next();
    Option<Component> next_back();
    // The part not yet yielded, trimmed of separators and "." pieces.
    Path as_path() const;

    // Internals shared by the steps.
    bool finished() const {
        return front == ComponentsState::Finished || back == ComponentsState::Finished || front > back;
    }
    bool leading_dot() const;
    usize head_length() const;
    // Forward / backward step: bytes consumed, and the component if any.
    usize parse_next_component(Option<Component>& out) const;
    usize parse_next_component_back(Option<Component>& out) const;
    void trim_front();
    void trim_back();
};

// Yields the components' texts.
struct Iter {
    Components inner;
    Option<OsStr> next();
    Option<OsStr> next_back();
    Path as_path() const;
};

// -1, 0 or 1: the component-wise order behind path comparison.
i32 compare_components(Components left, Components right);

// Failure of _strip_prefix; Display "prefix not found".
struct StripPrefixError {
    ::core::Unit unit;
};
// Failure of normalize_lexically.
struct NormalizeError {};

// The display adapter: the bytes, shown lossily (Display) or quoted
// (Debug).
struct Display {
    Slice<u8> bytes;
};
static_assert(sizeof(Display) == 16);

struct Path {
    const u8* ptr;
    usize len;

    static Path new_(Slice<u8> bytes) { return {bytes.ptr, bytes.len}; }
    static Path from_os_str(OsStr s) { return new_(s.as_encoded_bytes()); }
    static Path from_str(const char* s) { return {reinterpret_cast<const u8*>(s), __builtin_strlen(s)}; }
    Slice<u8> as_bytes() const { return {ptr, len}; }
    OsStr as_os_str() const { return OsStr::new_(as_bytes()); }
    bool is_empty() const { return len == 0; }

    Components components() const;
    Iter iter() const { return Iter{components()}; }
    bool is_absolute() const { return len != 0 && ptr[0] == '/'; }
    bool has_root() const { return is_absolute(); }
    Option<OsStr> file_name() const;
    Option<OsStr> file_stem() const;
    Option<OsStr> extension() const;
    Option<OsStr> file_prefix() const;
    Option<Path> parent() const;
    bool _starts_with(Path base) const;
    bool _ends_with(Path child) const;
    ::core::result::Result<Path, StripPrefixError> _strip_prefix(Path base) const;
    bool has_trailing_sep() const { return len != 0 && ptr[len - 1] == '/'; }
    // File-type tests through metadata; every error reads as false.
    bool is_file() const;
    bool is_dir() const;
    bool is_symlink() const;

    PathBuf to_path_buf() const;
    PathBuf _join(Path other) const;
    PathBuf _with_file_name(OsStr name) const;
    PathBuf _with_extension(OsStr ext) const;
    ::core::result::Result<PathBuf, NormalizeError> normalize_lexically() const;
    Display display() const { return Display{as_bytes()}; }
    // Component-wise equality and order.
    bool operator==(const Path& o) const { return compare_components(components(), o.components()) == 0; }
    bool operator!=(const Path& o) const { return !(*this == o); }
};

class PathBuf {
public:
    PathBuf() = default;
    explicit PathBuf(Vec<u8> bytes) : inner_(static_cast<Vec<u8>&&>(bytes)) {}
    explicit PathBuf(OsString s) : inner_(s.into_vec()) {}
    PathBuf(PathBuf&&) = default;
    PathBuf& operator=(PathBuf&&) = default;
    static PathBuf with_capacity(usize n) { return PathBuf(Vec<u8>::with_capacity(n)); }
    static PathBuf from(Path p) { return p.to_path_buf(); }

    Path as_path() const { return {inner_.as_ptr(), inner_.len()}; }
    Slice<u8> as_bytes() const { return inner_.as_slice(); }
    OsStr as_os_str() const { return OsStr::new_(inner_.as_slice()); }
    OsString into_os_string() { return OsString::from_vec(static_cast<Vec<u8>&&>(inner_)); }
    usize capacity() const { return inner_.capacity(); }
    Vec<u8>& as_mut_vec() { return inner_; }
    Vec<u8> into_vec() { return static_cast<Vec<u8>&&>(inner_); }
    PathBuf clone() const { return PathBuf(inner_.clone()); }

    void _push(Path p);
    void push(Component c) { _push(Path::new_(c.text)); }
    bool pop();
    void _set_file_name(OsStr name);
    bool _set_extension(OsStr ext);
    bool _add_extension(OsStr ext);
    void push_trailing_sep();
    void pop_trailing_sep();
    void set_trailing_sep(bool on) { on ? push_trailing_sep() : pop_trailing_sep(); }
    // The buffer as text when it is valid UTF-8, else the buffer unchanged.
    ::core::result::Result<::alloc::string::String, PathBuf> into_string();

private:
    void truncate(usize n) { inner_.set_len(n); }
    Vec<u8> inner_;
};

}  // namespace vesk::path

KELM_FMT_FORM(core::fmt::Display, ::vesk::path::Display);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::path::Display);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::path::Path);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::path::PathBuf);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::path::Component);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::path::Components);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::path::Iter);
KELM_FMT_FORM(core::fmt::Display, ::vesk::path::StripPrefixError);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::path::StripPrefixError);
KELM_FMT_FORM(core::fmt::Display, ::vesk::path::NormalizeError);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::path::NormalizeError);
