/*
 * Parses, compares, edits and prints paths held as plain bytes with '/' as separator. Most queries
 * run on `Components`, a cursor over a byte range that is consumed from the front by `next` and
 * from the back by `next_back`, each end with its own state; `as_path` turns what is left into a
 * borrowed path. `PathBuf` edits its buffer by asking such a query for a slice of itself, cutting
 * the buffer at that slice's end and appending. Apart from the three file type checks, everything
 * works on the text alone and does not consult the file system.
 */
#include <vesk/path.hpp>

#include <alloc/borrow.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/panic/location.hpp>
#include <core/panicking.hpp>
#include <core/slice/memchr.hpp>
#include <core/str/converts.hpp>
#include <core/str/lossy.hpp>
#include <vesk/sys/fs.hpp>

namespace vesk::path {

using ::core::option::None;
using ::core::result::Err;

namespace {

using State = ComponentsState;

// Root, "." and ".." components carry these static texts rather than bytes of the path, so their
// pointers must not be used to compute offsets into a path. Only a Normal component's text lies
// inside the path itself.
const u8 SLASH[1] = {'/'};
const u8 DOT[1] = {'.'};
const u8 DOTDOT[2] = {'.', '.'};

bool eq_bytes(Slice<u8> s, const char* lit, usize n) { return s.len == n && __builtin_memcmp(s.ptr, lit, n) == 0; }

// Classifies the piece between separators; empty and "." are no component.
Option<Component> classify(Slice<u8> piece) {
    // This drops "." inside the body, so "a/./b" gives just a and b. A "." at the very start is
    // reported by `next` and `next_back` through `leading_dot` instead.
    if (piece.len == 0 || eq_bytes(piece, ".", 1)) return None;
    if (eq_bytes(piece, "..", 2)) return Component{ComponentKind::ParentDir, {DOTDOT, 2}};
    return Component{ComponentKind::Normal, piece};
}

Option<usize> find_last(Slice<u8> s, u8 b) { return ::core::slice::memchr::memrchr(b, s); }

// Short spans byte by byte, longer ones two words per step.
Option<usize> find_first(Slice<u8> s, u8 b) {
    if (s.len >= 16) return ::core::slice::memchr::memchr_aligned(b, s);
    for (usize i = 0; i < s.len; i++)
        if (s.ptr[i] == b) return i;
    return None;
}

i32 cmp_bytes(Slice<u8> a, Slice<u8> b) {
    usize n = a.len < b.len ? a.len : b.len;
    // Empty input skips memcmp, so an empty slice's pointer is not handed to it. On a tie the
    // shorter slice sorts first: "ab" before "abc".
    int c = n ? __builtin_memcmp(a.ptr, b.ptr, n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return a.len < b.len ? -1 : a.len > b.len ? 1 : 0;
}

i32 cmp_component(const Component& a, const Component& b) {
    // Components of different kinds are ordered by the enum's values, so reordering
    // `ComponentKind` would change how paths sort.
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.kind == ComponentKind::Normal || a.kind == ComponentKind::Prefix) return cmp_bytes(a.text, b.text);
    return 0;
}

[[noreturn]] KELM_COLD void extension_has_separator(Slice<u8> ext) {
    ::core::str::lossy::Debug d{ext};
    ::core::panicking::panic_fmt(::core::fmt::format_args<"extension cannot contain path separators: {:?}">(d),
                                 KELM_HERE());
}

// Panics on a separator, as "x/y" appended after a dot would add a component instead of an
// extension. The editing methods call it before they touch the buffer.
void check_extension(Slice<u8> ext) {
    if (find_first(ext, '/').is_some()) extension_has_separator(ext);
}

struct LastDotSplit {
    Slice<u8> stem;
    Option<Slice<u8>> ext;
};

// Splits at the last dot: "a.tar.gz" gives "a.tar" and "gz". A dot at index 0 does not count, so
// ".profile" is all stem, while "foo." has an extension that is present but empty.
LastDotSplit split_last_dot(Slice<u8> name) {
    if (eq_bytes(name, "..", 2)) return {name, None};
    Option<usize> i = find_last(name, '.');
    if (i.is_none() || *i == 0) return {name, None};
    return {{name.ptr, *i}, Slice<u8>{name.ptr + *i + 1, name.len - *i - 1}};
}

}  // namespace

bool Component::operator==(const Component& o) const {
    if (kind != o.kind) return false;
    if (kind == ComponentKind::Normal || kind == ComponentKind::Prefix)
        return text.len == o.text.len && (text.len == 0 || __builtin_memcmp(text.ptr, o.text.ptr, text.len) == 0);
    return true;
}

// ---------------------------------------------------------------- Components

bool Components::leading_dot() const {
    // The dot counts only when it is a whole piece: "." and "./a" qualify, ".a" and ".." do not.
    if (starts_at_root || len == 0 || ptr[0] != '.') return false;
    return len == 1 || ptr[1] == '/';
}

// Number of bytes at the front that stand for the root or a leading "." and are not consumed yet.
// Parsing from the back must stop before them, or the root's '/' would be taken for an ordinary
// separator.
usize Components::head_length() const {
    if (front >= State::InBody) return 0;
    if (starts_at_root) return 1;
    return leading_dot() ? 1 : 0;
}

// Returns how many bytes to skip, the separator included, and leaves the cursor alone. `out` is
// None for a piece that is no component: "a//b" is consumed as 2 bytes (a), 1 byte (nothing) and 1
// byte (b).
usize Components::parse_next_component(Option<Component>& out) const {
    Slice<u8> rest{ptr, len};
    Option<usize> i = find_first(rest, '/');
    if (i.is_some()) {
        out = classify({ptr, *i});
        return *i + 1;
    }
    out = classify(rest);
    return len;
}

// The mirror image, counting the separator before the piece: with "/a/b" the head is 1 byte, the
// body "a/b" yields b and 2, which leaves "/a". The last body piece has no separator in front and
// counts only its own length.
usize Components::parse_next_component_back(Option<Component>& out) const {
    usize start = head_length();
    Slice<u8> body{ptr + start, len - start};
    Option<usize> j = find_last(body, '/');
    if (j.is_some()) {
        Slice<u8> piece{body.ptr + *j + 1, body.len - *j - 1};
        out = classify(piece);
        return piece.len + 1;
    }
    out = classify(body);
    return body.len;
}

Option<Component> Components::next() {
    while (!finished()) {
        if (front == State::AtStartDir) {
            // The state moves on before the checks, so a path with neither root nor leading dot
            // falls through to the body on the next turn of the loop.
            front = State::InBody;
            if (starts_at_root) {
                // Only one '/' is taken for the root; further ones, as in "//a", are skipped in
                // the body as empty pieces.
                ptr++;
                len--;
                return Component{ComponentKind::RootDir, {SLASH, 1}};
            }
            if (leading_dot()) {
                ptr++;
                len--;
                return Component{ComponentKind::CurDir, {DOT, 1}};
            }
        } else if (front == State::InBody) {
            if (len == 0) {
                front = State::Finished;
                return None;
            }
            Option<Component> c;
            usize n = parse_next_component(c);
            ptr += n;
            len -= n;
            if (c.is_some()) return c;
        } else {
            break;
        }
    }
    return None;
}

Option<Component> Components::next_back() {
    while (!finished()) {
        if (back == State::InBody) {
            if (len > head_length()) {
                Option<Component> c;
                usize n = parse_next_component_back(c);
                len -= n;
                if (c.is_some()) return c;
            } else {
                // The body is used up and only the head, if there is one, is left for the next
                // turn.
                back = State::AtStartDir;
            }
        } else if (back == State::AtStartDir) {
            // This step takes the head byte without looking at `len`, so it must not be reached
            // once `next` has taken that byte; the loop's `finished()` test has to rule that out.
            back = State::Finished;
            if (starts_at_root) {
                len--;
                return Component{ComponentKind::RootDir, {SLASH, 1}};
            }
            if (leading_dot()) {
                len--;
                return Component{ComponentKind::CurDir, {DOT, 1}};
            }
            return None;
        } else {
            break;
        }
    }
    return None;
}

// Skips empty and "." pieces but stops in front of the first real component without consuming it.
// Left in place, the rest of "a//b" after a would be "/b" and look absolute, and the rest of
// "a/./b" would gain a leading ".".
void Components::trim_front() {
    while (len != 0) {
        Option<Component> c;
        usize n = parse_next_component(c);
        if (c.is_some()) return;
        ptr += n;
        len -= n;
    }
}

void Components::trim_back() {
    // Stopping at the head keeps a root or leading "." that has not been yielded yet.
    while (len > head_length()) {
        Option<Component> c;
        usize n = parse_next_component_back(c);
        if (c.is_some()) return;
        len -= n;
    }
}

Path Components::as_path() const {
    // Trimming works on a copy, so asking for the rest does not advance the iterator. An end that
    // is still at the start state is left untrimmed, which keeps the result starting at the same
    // byte; `PathBuf::pop` depends on that.
    Components c = *this;
    if (c.front == State::InBody) c.trim_front();
    if (c.back == State::InBody) c.trim_back();
    return {c.ptr, c.len};
}

Option<OsStr> Iter::next() {
    Option<Component> c = inner.next();
    if (c.is_none()) return None;
    return c->as_os_str();
}

Option<OsStr> Iter::next_back() {
    Option<Component> c = inner.next_back();
    if (c.is_none()) return None;
    return c->as_os_str();
}

Path Iter::as_path() const { return inner.as_path(); }

// Orders two paths component by component, after skipping the directories their bytes share. For
// "a/b/c" and "a/b/d" the bytes differ at index 4, the last separator before that is at 3, and
// only c and d are parsed.
i32 compare_components(Components left, Components right) {
    if (!left.has_prefix && !right.has_prefix && left.front == right.front) {
        usize common = left.len < right.len ? left.len : right.len;
        usize mismatch = 0;
        while (mismatch < common && left.ptr[mismatch] == right.ptr[mismatch]) mismatch++;
        if (mismatch == common && left.len == right.len) return 0;
        // Equal bytes up to a separator are equal components.
        Option<usize> k = find_last({left.ptr, mismatch}, '/');
        // Goes back to a separator because the first differing byte may lie in the middle of a
        // component. The difference may also be mere spelling: "a/b" and "a//b" leave "b" and
        // "/b", which the loop below still finds equal.
        if (k.is_some()) {
            left.ptr += *k + 1;
            left.len -= *k + 1;
            right.ptr += *k + 1;
            right.len -= *k + 1;
            // Past a separator the cursor is in the body, so a "." found there is not mistaken for
            // a leading one.
            left.front = right.front = State::InBody;
        }
    }
    for (;;) {
        Option<Component> a = left.next();
        Option<Component> b = right.next();
        // The path that runs out first sorts first, so "a" comes before "a/b".
        if (a.is_none()) return b.is_none() ? 0 : -1;
        if (b.is_none()) return 1;
        i32 c = cmp_component(*a, *b);
        if (c != 0) return c;
    }
}

// ---------------------------------------------------------------- Path

Components Path::components() const {
    return Components{ptr, len, false, len != 0 && ptr[0] == '/', State::AtStartDir, State::InBody};
}

namespace {

// The last component if it is an ordinary name: "a/" and "a/." both give a, while "", "/", "." and
// "a/.." give None. The slice points into the path's own bytes, which the extension setters use to
// find where to cut.
Option<Slice<u8>> name_bytes(const Path& p) {
    Option<Component> c = p.components().next_back();
    if (c.is_some() && c->kind == ComponentKind::Normal) return c->text;
    return None;
}

}  // namespace

Option<OsStr> Path::file_name() const {
    Option<Slice<u8>> n = name_bytes(*this);
    if (n.is_none()) return None;
    return OsStr::new_(*n);
}

Option<OsStr> Path::file_stem() const {
    Option<Slice<u8>> n = name_bytes(*this);
    if (n.is_none()) return None;
    return OsStr::new_(split_last_dot(*n).stem);
}

Option<OsStr> Path::extension() const {
    Option<Slice<u8>> n = name_bytes(*this);
    if (n.is_none()) return None;
    Option<Slice<u8>> e = split_last_dot(*n).ext;
    if (e.is_none()) return None;
    return OsStr::new_(*e);
}

Option<OsStr> Path::file_prefix() const {
    Option<Slice<u8>> n = name_bytes(*this);
    if (n.is_none()) return None;
    Slice<u8> name = *n;
    if (eq_bytes(name, "..", 2) || name.len == 1) return OsStr::new_(name);
    // The search starts at byte 1 so that a leading dot stays in the prefix: for ".config.toml"
    // the dot is found at 6, and the added 1 gives the 7 bytes ".config".
    Option<usize> i = find_first({name.ptr + 1, name.len - 1}, '.');
    if (i.is_none()) return OsStr::new_(name);
    return OsStr::new_(Slice<u8>{name.ptr, *i + 1});
}

Option<Path> Path::parent() const {
    Components comps = components();
    Option<Component> c = comps.next_back();
    // The root and the empty path have no parent, but a single name does: the parent of "a" is the
    // empty path. The parent of "a/.." is "a", since ".." is just the last component here.
    if (c.is_none() || c->kind == ComponentKind::RootDir || c->kind == ComponentKind::Prefix) return None;
    return comps.as_path();
}

namespace {

// Walks base's components against the path's; on success `self_it` stands
// right after the matched run.
bool match_front(Components& self_it, Components base_it) {
    for (;;) {
        Option<Component> b = base_it.next();
        if (b.is_none()) return true;
        Option<Component> s = self_it.next();
        if (s.is_none() || *s != *b) return false;
    }
}

}  // namespace

// Matches whole components, so "/ab" does not start with "/a", but "/a//b" does start with "/a/".
// An empty base matches every path.
bool Path::_starts_with(Path base) const {
    Components it = components();
    return match_front(it, base.components());
}

// Compares from the back by whole components. "/a/b" ends with "b" but not with "/b", because the
// child's root would have to match a.
bool Path::_ends_with(Path child) const {
    Components self_it = components(), child_it = child.components();
    for (;;) {
        Option<Component> c = child_it.next_back();
        if (c.is_none()) return true;
        Option<Component> s = self_it.next_back();
        if (s.is_none() || *s != *c) return false;
    }
}

::core::result::Result<Path, StripPrefixError> Path::_strip_prefix(Path base) const {
    Components it = components();
    if (!match_front(it, base.components())) return Err(StripPrefixError{});
    // The rest has its leading separators trimmed, so "/a//b" without "/a" is "b". A path equal to
    // its base leaves the empty path.
    return it.as_path();
}

// A failed metadata query counts as false, so false does not tell a missing path from one of
// another type. The two checks below treat errors the same way.
bool Path::is_file() const {
    auto m = ::vesk::sys::fs::metadata(*this);
    return m.is_ok() && m.value().file_type().is_file();
}

bool Path::is_dir() const {
    auto m = ::vesk::sys::fs::metadata(*this);
    return m.is_ok() && m.value().file_type().is_dir();
}

bool Path::is_symlink() const {
    auto m = ::vesk::sys::fs::symlink_metadata(*this);
    return m.is_ok() && m.value().file_type().is_symlink();
}

PathBuf Path::to_path_buf() const { return PathBuf(Vec<u8>::to_vec(as_bytes())); }

PathBuf Path::_join(Path other) const {
    PathBuf p = to_path_buf();
    p._push(other);
    return p;
}

PathBuf Path::_with_file_name(OsStr name) const {
    PathBuf p = to_path_buf();
    p._set_file_name(name);
    return p;
}

PathBuf Path::_with_extension(OsStr ext_os) const {
    Slice<u8> ext = ext_os.as_encoded_bytes();
    check_extension(ext);
    Option<OsStr> old = extension();
    usize old_len = old.is_some() ? old->len() : 0;
    // Exact final size, so that setting the extension need not grow the buffer: "foo.rs" with
    // "txt" needs 6 + 3 - 2 = 7 bytes. Without an old extension one more byte is needed for the
    // dot.
    usize cap = old.is_some() ? len + ext.len - old_len : len + ext.len + 1;
    usize keep = len - old_len;
    PathBuf p = PathBuf::with_capacity(cap);
    p.as_mut_vec().extend_from_slice({ptr, keep});
    // The kept bytes still end in the old dot ("foo."); this call cuts back to the stem "foo"
    // before it appends ".txt".
    p._set_extension(ext_os);
    return p;
}

::core::result::Result<PathBuf, NormalizeError> Path::normalize_lexically() const {
    Components it = components();
    PathBuf out;
    Option<Component> first = it.next();
    // The empty path normalizes to itself.
    if (first.is_none()) return out;
    usize root_len = 0;
    switch (first->kind) {
        case ComponentKind::ParentDir: return Err(NormalizeError{});
        case ComponentKind::RootDir:
        case ComponentKind::CurDir:
            out.push(*first);
            // Marks the floor that ".." may not go below: 1 byte for "/" or ".". For a path that
            // starts with a name it stays 0, so "a/.." gives the empty path and "a/../.." fails.
            root_len = out.as_bytes().len;
            break;
        default: out.push(*first); break;
    }
    for (Option<Component> c = it.next(); c.is_some(); c = it.next()) {
        switch (c->kind) {
            case ComponentKind::CurDir: break;
            case ComponentKind::ParentDir:
                // This check has to precede the pop, which would otherwise remove a leading "." or
                // silently do nothing at the root.
                if (out.as_bytes().len == root_len) return Err(NormalizeError{});
                out.pop();
                break;
            default: out.push(*c); break;
        }
    }
    return out;
}

// ---------------------------------------------------------------- PathBuf

void PathBuf::_push(Path p) {
    const u8* base = inner_.as_ptr();
    if (p.len != 0 && p.ptr >= base && p.ptr < base + inner_.capacity()) {
        // The argument lives in this buffer, which growth may move: push a copy.
        PathBuf copy = p.to_path_buf();
        // The copy has a buffer of its own, so the nested call does not take this branch again.
        _push(copy.as_path());
        return;
    }
    // Read before the buffer changes. An absolute argument replaces the old content altogether, so
    // "/a" with "/b" pushed is "/b"; pushing an empty path onto "a" gives "a/".
    bool need_sep = inner_.len() != 0 && inner_[inner_.len() - 1] != '/';
    if (p.is_absolute()) truncate(0);
    else if (need_sep) inner_.push('/');
    inner_.extend_from_slice(p.as_bytes());
}

bool PathBuf::pop() {
    Option<Path> parent = as_path().parent();
    if (parent.is_none()) return false;
    // The parent starts at the buffer's first byte, so its length is the length to keep.
    // Separators before the removed name go too: "/a//b" becomes "/a".
    truncate(parent->len);
    return true;
}

void PathBuf::_set_file_name(OsStr name) {
    // Without a file name nothing is removed and the new name is appended, so "a/.." becomes
    // "a/../c". An absolute `name` replaces the whole path through `_push`.
    if (as_path().file_name().is_some()) pop();
    _push(Path::from_os_str(name));
}

bool PathBuf::_set_extension(OsStr ext_os) {
    Slice<u8> ext = ext_os.as_encoded_bytes();
    check_extension(ext);
    Option<OsStr> stem = as_path().file_stem();
    if (stem.is_none()) return false;
    Slice<u8> sb = stem->as_encoded_bytes();
    // The stem is a slice of this buffer, so the distance from the buffer's start to the stem's
    // end is the length to keep. This drops the old extension and trailing separators alike:
    // "/a/foo.rs/" is cut to 6 bytes, "/a/foo".
    truncate(static_cast<usize>(sb.ptr + sb.len - inner_.as_ptr()));
    // With an empty extension the cut above is the whole job, and no dot is left behind.
    if (ext.len != 0) {
        inner_.reserve_exact(ext.len + 1);
        inner_.push('.');
        inner_.extend_from_slice(ext);
    }
    return true;
}

bool PathBuf::_add_extension(OsStr ext_os) {
    Slice<u8> ext = ext_os.as_encoded_bytes();
    check_extension(ext);
    Option<OsStr> name = as_path().file_name();
    if (name.is_none()) return false;
    // Returns before the cut, so adding nothing leaves trailing separators in place as well.
    if (ext.len == 0) return true;
    Slice<u8> nb = name->as_encoded_bytes();
    // Cuts after the full name, not the stem, so the old extension stays: "foo.rs" with "bak"
    // becomes "foo.rs.bak".
    truncate(static_cast<usize>(nb.ptr + nb.len - inner_.as_ptr()));
    inner_.reserve_exact(ext.len + 1);
    inner_.push('.');
    inner_.extend_from_slice(ext);
    return true;
}

void PathBuf::push_trailing_sep() {
    // An empty buffer is left empty, since a lone '/' would turn it into the root.
    if (inner_.len() != 0 && inner_[inner_.len() - 1] != '/') inner_.push('/');
}

void PathBuf::pop_trailing_sep() {
    if (inner_.len() == 0 || inner_[inner_.len() - 1] != '/') return;
    // A path that is only the root keeps its separators; stripping them would leave an empty,
    // relative path.
    if (as_path().is_absolute() && as_path().parent().is_none()) return;
    usize n = inner_.len();
    while (n != 0 && inner_[n - 1] == '/') n--;
    truncate(n);
}

::core::result::Result<::alloc::string::String, PathBuf> PathBuf::into_string() {
    // Validation comes before either move, so invalid bytes are handed back as the same path, and
    // the unchecked conversion below gets only bytes that passed. Both outcomes move the content
    // out of this object.
    if (::core::str::converts::from_utf8(inner_.as_slice()).is_err()) return Err(static_cast<PathBuf&&>(*this));
    return ::alloc::string::String::from_utf8_unchecked(static_cast<Vec<u8>&&>(inner_));
}

}  // namespace vesk::path

// ---------------------------------------------------------------- text forms

namespace core::fmt {

using ::vesk::path::Component;
using ::vesk::path::ComponentKind;

namespace {

bool lossy_debug(Slice<u8> b, Formatter& f) {
    ::core::str::lossy::Debug d{b};
    return Debug<::core::str::lossy::Debug>::fmt(&d, f);
}

// The components of `p` re-parsed from the start, as a list.
struct ComponentList {
    ::vesk::path::Path p;
    // True lists each component's text, as `Iter` prints it; false lists the components themselves
    // with their kinds.
    bool texts;
};

}  // namespace
}  // namespace core::fmt

// An explicit specialisation must be declared before the first use that would instantiate it, so
// it stands ahead of the `Components` and `Iter` printers.
template <>
struct core::fmt::Debug<core::fmt::ComponentList> {
    static bool fmt(const void* value, Formatter& f) {
        auto* l = static_cast<const ComponentList*>(value);
        auto list = f.debug_list();
        ::vesk::path::Components it = l->p.components();
        for (auto c = it.next(); c.is_some(); c = it.next()) {
            if (l->texts) {
                ::core::str::lossy::Debug d{c->text};
                list.entry(::core::panicking::debug_object(d));
            } else {
                list.entry(::core::panicking::debug_object(*c));
            }
        }
        return list.finish();
    }
};

namespace core::fmt {

bool Display<::vesk::path::Display>::fmt(const void* value, Formatter& f) {
    Slice<u8> b = static_cast<const ::vesk::path::Display*>(value)->bytes;
    // The whole text is converted first because `pad` takes one finished string.
    auto text = ::alloc::string::String::from_utf8_lossy(b);
    return f.pad(text.as_str());
}

bool Debug<::vesk::path::Display>::fmt(const void* value, Formatter& f) {
    return lossy_debug(static_cast<const ::vesk::path::Display*>(value)->bytes, f);
}

bool Debug<::vesk::path::Path>::fmt(const void* value, Formatter& f) {
    return lossy_debug(static_cast<const ::vesk::path::Path*>(value)->as_bytes(), f);
}

bool Debug<::vesk::path::PathBuf>::fmt(const void* value, Formatter& f) {
    return lossy_debug(static_cast<const ::vesk::path::PathBuf*>(value)->as_bytes(), f);
}

bool Debug<Component>::fmt(const void* value, Formatter& f) {
    auto* c = static_cast<const Component*>(value);
    switch (c->kind) {
        case ComponentKind::RootDir: return f.write_str("RootDir");
        case ComponentKind::CurDir: return f.write_str("CurDir");
        case ComponentKind::ParentDir: return f.write_str("ParentDir");
        default: {
            ::core::str::lossy::Debug d{c->text};
            return f.debug_tuple_field1_finish(c->kind == ComponentKind::Normal ? Str("Normal") : Str("Prefix"),
                                               ::core::panicking::debug_object(d));
        }
    }
}

bool Debug<::vesk::path::Components>::fmt(const void* value, Formatter& f) {
    // Prints what the iterator has left, not the path it began with. `as_path` has trimmed the
    // rest, so parsing it afresh does not invent a root or a leading ".".
    ComponentList l{static_cast<const ::vesk::path::Components*>(value)->as_path(), false};
    return f.debug_tuple_field1_finish("Components", ::core::panicking::debug_object(l));
}

bool Debug<::vesk::path::Iter>::fmt(const void* value, Formatter& f) {
    ComponentList l{static_cast<const ::vesk::path::Iter*>(value)->as_path(), true};
    return f.debug_tuple_field1_finish("Iter", ::core::panicking::debug_object(l));
}

bool Display<::vesk::path::StripPrefixError>::fmt(const void*, Formatter& f) { return f.pad("prefix not found"); }

bool Debug<::vesk::path::StripPrefixError>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple_field1_finish(
        "StripPrefixError", ::core::panicking::debug_object(static_cast<const ::vesk::path::StripPrefixError*>(value)->unit));
}

bool Display<::vesk::path::NormalizeError>::fmt(const void*, Formatter& f) {
    return f.write_str("parent reference `..` points outside of base directory");
}

bool Debug<::vesk::path::NormalizeError>::fmt(const void*, Formatter& f) { return f.write_str("NormalizeError"); }

}  // namespace core::fmt
