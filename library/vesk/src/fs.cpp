/*
 * Implements opening, reading, writing, listing and copying on top of the platform layer: a path
 * becomes a C string, the platform file is opened, and its result or error is rewrapped in the
 * public types. Whole-file reads take a size from the metadata, reserve memory for it and then
 * hand a small callback to the generic loops in vesk::io. Recursive directory creation climbs to
 * an ancestor it can build on and then works back down. Copying uses up to two in-kernel methods
 * before a plain read and write loop, adding up the bytes each one moved.
 */
#include <vesk/fs.hpp>

#include <sys/stat.h>

#include <core/fmt/builders.hpp>
#include <core/panicking.hpp>
#include <vesk/sys/helpers/small_c_string.hpp>
#include <vesk/sys/io/kernel_copy/linux.hpp>

namespace vesk::fs {

using ::core::io::error::ErrorKind;
using ::core::result::Err;
using ::vesk::io::Error;

namespace {

// Adapter for the vesk::io loops, which carry their source as void*. Callers cast const away to
// pass a File through it, and the cast back to const here keeps that harmless.
Result<usize> read_fn(void* s, SliceMut<u8> b) { return static_cast<const File*>(s)->read(b); }

Error out_of_memory() { return Error::from_kind(ErrorKind::OutOfMemory); }

// The body is a plain function pointer, so a lambda passed here cannot capture. The File lives
// only until the body returns, so no reference to it may leave the body.
template <class T>
Result<T> with_file(Path p, const ::vesk::sys::fs::unix::OpenOptions& o, Result<T> (*body)(File&)) {
    return ::vesk::sys::helpers::small_c_string::run_with_cstr<Result<T>>(p.as_bytes(), [&](const char* c) -> Result<T> {
        Result<::vesk::sys::fs::unix::File> f = ::vesk::sys::fs::unix::File::open_c(c, o);
        if (f.is_err()) return Err(static_cast<Error&&>(f.error()));
        File file(static_cast<::vesk::sys::fs::unix::File&&>(f.value()));
        return body(file);
    });
}

::core::result::Result<Unit, TryLockError> lock_result(Result<Unit> r) {
    if (r.is_ok()) return Unit{};
    // WouldBlock carries a filler error, since the field has to hold something; readers must look
    // at kind first.
    if (r.error().kind() == ErrorKind::WouldBlock) return Err(TryLockError{TryLockError::Kind::WouldBlock, Error::from_raw(0)});
    return Err(TryLockError{TryLockError::Kind::Error, static_cast<Error&&>(r.error())});
}

// The hint as the whole-file readers take it: the size from the new
// descriptor's metadata (the position is 0).
Option<usize> size_hint(const File& f) {
    Result<Metadata> m = f.metadata();
    if (m.is_err()) return ::core::option::None;
    return static_cast<usize>(m.value().len());
}

}  // namespace

Result<File> File::open(Path p) { return OpenOptions().read(true)._open(p); }

Result<File> File::create(Path p) { return OpenOptions().write(true).create(true).truncate(true)._open(p); }

Result<File> OpenOptions::_open(Path p) const {
    Result<::vesk::sys::fs::unix::File> f = ::vesk::sys::fs::unix::File::open(p, inner);
    // The error is moved across unchanged; only the Result type around it differs.
    if (f.is_err()) return Err(static_cast<Error&&>(f.error()));
    return File(static_cast<::vesk::sys::fs::unix::File&&>(f.value()));
}

Result<Metadata> File::metadata() const {
    Result<::vesk::sys::fs::unix::FileAttr> a = inner_.file_attr();
    if (a.is_err()) return Err(static_cast<Error&&>(a.error()));
    return Metadata{a.value()};
}

::core::result::Result<Unit, TryLockError> File::try_lock() const { return lock_result(inner_.try_lock()); }
::core::result::Result<Unit, TryLockError> File::try_lock_shared() const { return lock_result(inner_.try_lock_shared()); }

Result<File> File::try_clone() const {
    Result<::vesk::sys::fs::unix::File> f = inner_.duplicate();
    if (f.is_err()) return Err(static_cast<Error&&>(f.error()));
    return File(static_cast<::vesk::sys::fs::unix::File&&>(f.value()));
}

Result<Unit> File::read_exact(SliceMut<u8> b) const { return ::vesk::io::default_read_exact(const_cast<File*>(this), read_fn, b); }

Result<Unit> File::read_buf_exact(::core::io::borrowed_buf::BorrowedBuf& c) const {
    return ::vesk::io::default_read_buf_exact(
        const_cast<File*>(this), [](void* s, ::core::io::borrowed_buf::BorrowedBuf& b) { return static_cast<const File*>(s)->read_buf(b); }, c);
}

// Subtracts only when the size is past the position, because the values are unsigned: size 100 at
// position 40 gives 60, while position 120 gives 0 instead of wrapping to a huge number. None
// means that the size or the position could not be read.
Option<usize> buffer_capacity_required(const File& f) {
    Result<Metadata> m = f.metadata();
    if (m.is_err()) return ::core::option::None;
    Result<u64> pos = f.stream_position();
    if (pos.is_err()) return ::core::option::None;
    u64 size = m.value().len();
    return static_cast<usize>(size > pos.value() ? size - pos.value() : 0);
}

Result<usize> File::read_to_end(Vec<u8>& v) const {
    Option<usize> hint = buffer_capacity_required(*this);
    // Reserving before the first read means that a failure here leaves the file position where it
    // was. An unknown size reserves nothing and the reading loop starts without a hint.
    if (v.try_reserve(hint.value_or(0)).is_err()) return Err(out_of_memory());
    return ::vesk::io::default_read_to_end(const_cast<File*>(this), read_fn, v, hint);
}

// The callback is this class's own read_to_end, so text reads get the same size hint and early
// reservation as byte reads.
Result<usize> File::read_to_string(String& s) const {
    return ::vesk::io::default_read_to_string(const_cast<File*>(this),
                                              [](void* f, Vec<u8>& v) { return static_cast<const File*>(f)->read_to_end(v); }, s);
}

Result<u64> File::stream_len() const {
    Result<Metadata> m = metadata();
    if (m.is_err()) return Err(static_cast<Error&&>(m.error()));
    if (m.value().len() > 0) return m.value().len();
    // A reported size of 0 may not be the real one, so the end is looked up by seeking. With the
    // position at 3 and the end at 12, this seeks to 12, goes back to 3 and returns 12; when both
    // are equal the third seek is skipped.
    Result<u64> pos = seek(SeekTarget::current(0));
    if (pos.is_err()) return pos;
    Result<u64> end = seek(SeekTarget::end(0));
    if (end.is_err()) return end;
    if (pos.value() != end.value()) {
        Result<u64> back = seek(SeekTarget::start(pos.value()));
        if (back.is_err()) return back;
    }
    return end.value();
}

namespace read {
Result<Vec<u8>> inner(Path p) {
    ::vesk::sys::fs::unix::OpenOptions o;
    o.read = true;
    return with_file<Vec<u8>>(p, o, [](File& f) -> Result<Vec<u8>> {
        // The file has just been opened, so its whole size is still to be read and no position
        // query is needed, unlike in File::read_to_end.
        Option<usize> hint = size_hint(f);
        Vec<u8> v;
        // A size above 2^63 - 1 is answered with the same error as a failed reservation, without
        // trying to reserve it.
        if (hint.is_some() && *hint > 0x7FFFFFFFFFFFFFFFull) return Err(out_of_memory());
        if (v.try_reserve_exact(hint.value_or(0)).is_err()) return Err(out_of_memory());
        Result<usize> r = ::vesk::io::default_read_to_end(&f, read_fn, v, hint);
        if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
        return v;
    });
}
}  // namespace read

namespace read_to_string {
Result<String> inner(Path p) {
    ::vesk::sys::fs::unix::OpenOptions o;
    o.read = true;
    return with_file<String>(p, o, [](File& f) -> Result<String> {
        Option<usize> hint = size_hint(f);
        String s;
        if (s.try_reserve_exact(hint.value_or(0)).is_err()) return Err(out_of_memory());
        // The callback receives a single pointer, so the file and its hint travel together in this
        // struct. It sits on the stack, which suffices because it is used only during the call
        // below.
        struct Ctx {
            File* f;
            Option<usize> hint;
        } ctx{&f, hint};
        Result<usize> r = ::vesk::io::default_read_to_string(&ctx, [](void* c, Vec<u8>& v) {
            auto* x = static_cast<Ctx*>(c);
            return ::vesk::io::default_read_to_end(x->f, read_fn, v, x->hint);
        }, s);
        if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
        return s;
    });
}
}  // namespace read_to_string

namespace write {
// Opens the file by itself instead of through with_file, because the lambda has to capture the
// bytes. Truncation happens on opening, so the former contents are gone even if the write then
// fails.
Result<Unit> inner(Path p, Slice<u8> bytes) {
    ::vesk::sys::fs::unix::OpenOptions o;
    o.write = o.create = o.truncate = true;
    return ::vesk::sys::helpers::small_c_string::run_with_cstr<Result<Unit>>(p.as_bytes(), [&](const char* c) -> Result<Unit> {
        Result<::vesk::sys::fs::unix::File> f = ::vesk::sys::fs::unix::File::open_c(c, o);
        if (f.is_err()) return Err(static_cast<Error&&>(f.error()));
        File file(static_cast<::vesk::sys::fs::unix::File&&>(f.value()));
        return file.write_all(bytes);
    });
}
}  // namespace write

Result<FileType> DirEntry::file_type() const {
    auto t = inner_.file_type();
    if (t.is_err()) return Err(static_cast<Error&&>(t.error()));
    return FileType{t.value()};
}

Result<Metadata> DirEntry::metadata() const {
    auto m = inner_.metadata();
    if (m.is_err()) return Err(static_cast<Error&&>(m.error()));
    return Metadata{m.value()};
}

// None marks the end of the listing, while a failed step comes back as Some holding an error, so
// callers must check both layers.
Option<Result<DirEntry>> ReadDir::next() {
    auto n = inner_.next();
    if (n.is_none()) return ::core::option::None;
    if (n->is_err()) return Result<DirEntry>(Err(static_cast<Error&&>(n->error())));
    return Result<DirEntry>(DirEntry(static_cast<::vesk::sys::fs::unix::DirEntry&&>(n->value())));
}

namespace {

bool is_existing_dir(Path p) {
    auto m = ::vesk::sys::fs::metadata(p);
    return m.is_ok() && m.value().file_type().is_dir();
}

}  // namespace

Result<Unit> DirBuilder::_create(Path path) const {
    // Without recursive there is one mkdir, and a directory that already exists is an error; the
    // recursive branch below accepts it.
    if (!recursive) return ::vesk::sys::fs::mkdir(path, inner.mode);
    const Path empty{reinterpret_cast<const u8*>(""), 0};
    if (path == empty || path.parent().is_none()) return Unit{};
    // Up to the first ancestor that exists (or is created by someone else
    // meanwhile), counting the missing levels.
    usize missing = 0;
    Path a = path;
    for (;;) {
        // Running out of ancestors also ends the climb; the levels counted so far are then created
        // from there.
        if (a == empty || a.parent().is_none()) break;
        Result<Unit> r = ::vesk::sys::fs::mkdir(a, inner.mode);
        if (r.is_ok()) break;
        ErrorKind k = r.error().kind();
        if (k == ErrorKind::NotFound) {
            missing++;
            a = *a.parent();
            continue;
        }
        // An existing directory is a base to build on. An existing entry of another kind falls
        // through to the return below and its AlreadyExists error reaches the caller.
        if (k == ErrorKind::AlreadyExists && is_existing_dir(a)) break;
        return r;
    }
    // Holds the missing levels, deepest first, and is then emptied from the back so that parents
    // come before children. If /a/b/c is wanted and only / exists, the climb counts /a/b/c and
    // /a/b and creates /a; the list then yields /a/b and after it /a/b/c.
    Vec<Path> todo = Vec<Path>::with_capacity(missing);
    Path p = path;
    for (usize i = 0; i < missing; i++) {
        todo.push(p);
        p = *p.parent();
    }
    while (todo.len() != 0) {
        Path q = todo[todo.len() - 1];
        todo.set_len(todo.len() - 1);
        Result<Unit> r = ::vesk::sys::fs::mkdir(q, inner.mode);
        // Another process may have created this level since the climb, so an existing directory
        // counts as success here too.
        if (r.is_err() && !(r.error().kind() == ErrorKind::AlreadyExists && is_existing_dir(q))) return r;
    }
    return Unit{};
}

}  // namespace vesk::fs

namespace core::fmt {

bool Debug<::vesk::fs::FileType>::fmt(const void* value, Formatter& f) {
    auto* t = static_cast<const ::vesk::fs::FileType*>(value);
    return f.debug_struct("FileType")
        .field("is_file", t->is_file())
        .field("is_dir", t->is_dir())
        .field("is_symlink", t->is_symlink())
        .finish_non_exhaustive();
}

bool Debug<::vesk::fs::Permissions>::fmt(const void* value, Formatter& f) {
    return f.debug_tuple_field1_finish("Permissions",
                                       ::core::panicking::debug_object(static_cast<const ::vesk::fs::Permissions*>(value)->inner));
}

// Timestamps are fetched as results, and one that cannot be had is left out of the output instead
// of failing the whole format.
bool Debug<::vesk::fs::Metadata>::fmt(const void* value, Formatter& f) {
    auto* m = static_cast<const ::vesk::fs::Metadata*>(value);
    ::vesk::fs::FileType t = m->file_type();
    ::vesk::fs::Permissions p = m->permissions();
    u64 len = m->len();
    auto b = f.debug_struct("Metadata");
    b.field("file_type", t).field("permissions", p).field("len", len);
    auto mod = m->modified();
    if (mod.is_ok()) b.field("modified", mod.value());
    auto acc = m->accessed();
    if (acc.is_ok()) b.field("accessed", acc.value());
    auto cre = m->created();
    if (cre.is_ok()) b.field("created", cre.value());
    return b.finish_non_exhaustive();
}

bool Display<::vesk::fs::TryLockError>::fmt(const void* value, Formatter& f) {
    if (static_cast<const ::vesk::fs::TryLockError*>(value)->kind == ::vesk::fs::TryLockError::Kind::WouldBlock)
        return f.pad("lock acquisition failed because the operation would block");
    return f.pad("lock acquisition failed due to I/O error");
}

bool Debug<::vesk::fs::TryLockError>::fmt(const void* value, Formatter& f) {
    auto* e = static_cast<const ::vesk::fs::TryLockError*>(value);
    // The temporary Str lives until the end of the full expression, so its address stays valid
    // throughout the fmt call.
    if (e->kind == ::vesk::fs::TryLockError::Kind::WouldBlock) return Debug<Str>::fmt(&static_cast<const Str&>(Str("WouldBlock")), f);
    return Debug<::vesk::io::Error>::fmt(&e->error, f);
}

// Prints the platform file's form directly. Taking the address works because as_inner returns a
// reference to the member, not a copy; DirEntry and ReadDir below rely on the same.
bool Debug<::vesk::fs::File>::fmt(const void* value, Formatter& f) {
    return Debug<::vesk::sys::fs::unix::File>::fmt(&static_cast<const ::vesk::fs::File*>(value)->as_inner(), f);
}

bool Debug<::vesk::fs::DirEntry>::fmt(const void* value, Formatter& f) {
    return Debug<::vesk::sys::fs::unix::DirEntry>::fmt(&static_cast<const ::vesk::fs::DirEntry*>(value)->as_inner(), f);
}

bool Debug<::vesk::fs::ReadDir>::fmt(const void* value, Formatter& f) {
    return Debug<::vesk::sys::fs::unix::ReadDir>::fmt(&static_cast<const ::vesk::fs::ReadDir*>(value)->as_inner(), f);
}

}  // namespace core::fmt

// ---------------------------------------------------------------- copying by path

// Copying keeps the platform's name but is built here from the platform's
// single calls: the in-kernel copy loops and the read/write fallback are
// vesk::io's algorithms.
namespace vesk::sys::fs {

namespace {

using ::core::result::Err;
using ::core::Slice;
using ::vesk::io::Error;
using ::vesk::sys::fs::unix::FileAttr;
namespace kc = ::vesk::sys::io::kernel_copy::linux;
namespace raw = ::vesk::sys::fd::unix::raw;

// Reads everything left in `from` into `to` through a stack buffer; reads
// and writes interrupted by a signal are repeated.
Result<u64> copy_loop(i32 from, i32 to) {
    u8 buf[8192];
    u64 total = 0;
    for (;;) {
        Result<usize> n = raw::read(from, {buf, sizeof buf});
        if (n.is_err()) {
            if (n.error().is_interrupted()) continue;
            return Err(static_cast<Error&&>(n.error()));
        }
        if (n.value() == 0) return total;
        // A write may take fewer bytes than offered, so the chunk goes through the write-all loop,
        // and total grows only once the whole chunk is out.
        Result<Unit> w = ::vesk::io::default_write_all(
            &to, [](void* fd, Slice<u8> b) { return raw::write(*static_cast<i32*>(fd), b); }, {buf, n.value()});
        if (w.is_err()) return Err(static_cast<Error&&>(w.error()));
        total += n.value();
    }
}

// The source is opened and checked before the destination is touched, so a missing or non-regular
// source neither creates nor changes the target.
Result<u64> copy_c(const char* from, const char* to) {
    unix::OpenOptions ro;
    ro.read = true;
    Result<unix::File> src = unix::File::open_c(from, ro);
    if (src.is_err()) return Err(static_cast<Error&&>(src.error()));
    Result<FileAttr> sa = src.value().file_attr();
    if (sa.is_err()) return Err(static_cast<Error&&>(sa.error()));
    const struct stat64& s = sa.value().stat;
    if (!S_ISREG(s.st_mode)) return Err(Error::from_static(&COPY_NOT_REGULAR));
    // The privilege bits stay with the source.
    u32 mode = s.st_mode & ~static_cast<u32>(S_ISUID | S_ISGID);

    // Opened without O_TRUNC: truncating before checking that the two are
    // not the same file would destroy the source.
    unix::OpenOptions wo;
    wo.write = true;
    wo.create = true;
    wo.mode = mode;
    Result<unix::File> dst = unix::File::open_c(to, wo);
    if (dst.is_err()) return Err(static_cast<Error&&>(dst.error()));
    Result<FileAttr> da = dst.value().file_attr();
    if (da.is_err()) return Err(static_cast<Error&&>(da.error()));
    const struct stat64& d = da.value().stat;
    // Device and inode together identify a file, so this also catches two different names for it,
    // such as hard links. It must stay ahead of truncate.
    if (d.st_dev == s.st_dev && d.st_ino == s.st_ino) return Err(Error::from_static(&COPY_ONTO_ITSELF));
    i32 in = src.value().as_raw_fd(), out = dst.value().as_raw_fd();
    bool dst_regular = S_ISREG(d.st_mode);
    if (dst_regular) {
        Result<Unit> t = dst.value().truncate(0);
        if (t.is_err()) return Err(static_cast<Error&&>(t.error()));
        // The mode given to open counts only for a newly created file and is reduced by the umask.
        // Setting it again gives existing targets the source's bits as well: 04755 on the source
        // becomes 0755 here.
        Result<Unit> c = dst.value().set_permissions(mode);
        if (c.is_err()) return Err(static_cast<Error&&>(c.error()));
    }

    u64 written = 0;
    // A source reporting size 0 may still have content, as files under /proc do, so it skips both
    // in-kernel methods and is read to its real end by copy_loop.
    if (dst_regular && s.st_size > 0) {
        kc::KernelCopyOutcome r = kc::copy_regular_files(in, out, ~u64{0});
        if (r.kind == kc::KernelCopyOutcome::Kind::Done) return r.bytes;
        if (r.kind == kc::KernelCopyOutcome::Kind::Failed) return Err(static_cast<Error&&>(r.error));
        // Neither done nor failed means that the method stopped early or does not apply. Its bytes
        // are kept and the next method carries on from the current file positions: 4096 bytes here
        // and 1000 from sendfile make 5096.
        written = r.bytes;
    }
    if (s.st_size > 0 && !S_ISFIFO(d.st_mode) && !S_ISSOCK(d.st_mode)) {
        kc::KernelCopyOutcome r = kc::sendfile_splice(kc::KernelCopyMode::Sendfile, in, out, ~u64{0});
        if (r.kind == kc::KernelCopyOutcome::Kind::Done) return written + r.bytes;
        if (r.kind == kc::KernelCopyOutcome::Kind::Failed) return Err(static_cast<Error&&>(r.error));
        written += r.bytes;
    }
    Result<u64> rest = copy_loop(in, out);
    if (rest.is_err()) return rest;
    return written + rest.value();
}

}  // namespace

// Both paths are turned into C strings first, and copy_c runs with the two of them.
Result<u64> copy(Path from, Path to) {
    return ::vesk::sys::helpers::small_c_string::run_with_cstr2<Result<u64>>(from.as_bytes(), to.as_bytes(), copy_c);
}

}  // namespace vesk::sys::fs
