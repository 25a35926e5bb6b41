// Recursive removal through descriptors only: openat with O_NOFOLLOW and
// unlinkat, so no path grows with the depth and no symbolic link is ever
// followed (a link in the tree is removed as a link).
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <vesk/sys/fs.hpp>
#include <vesk/sys/fs/unix/cvt.hpp>
#include <vesk/sys/helpers/small_c_string.hpp>

namespace vesk::sys::fs::unix::remove_dir_impl {

using ::core::result::Err;
using ::vesk::io::Error;

namespace {

bool is_enoent(const Error& e) {
    auto code = e.raw_os_error();
    return code.is_some() && *code == ENOENT;
}

}  // namespace

Result<Unit> remove_dir_all_recursive(i32 parent, const char* name) {
    int at = parent == -1 ? AT_FDCWD : parent;
    Result<int> opened = cvt::retry([&] { return ::openat64(at, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY); });
    if (opened.is_err()) {
        // Not a directory, or a link: removed as a name, never entered.
        auto code = opened.error().raw_os_error();
        if (parent != -1 && code.is_some() && (*code == ENOTDIR || *code == ELOOP)) return cvt::unit(::unlinkat(parent, name, 0));
        return Err(static_cast<Error&&>(opened.error()));
    }
    int fd = opened.value();
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        Error e = Error::last_os_error();
        ::close(fd);
        return Err(static_cast<Error&&>(e));
    }
    {
        DirStream stream(d);
        int dfd = ::dirfd(d);
        for (;;) {
            Option<Result<RawEntry>> next = next_raw_entry(d);
            if (next.is_none()) break;
            if (next->is_err()) return Err(static_cast<Error&&>(next->error()));
            const RawEntry& ent = next->value();
            Result<Unit> r = Unit{};
            if (ent.d_type == DT_DIR || ent.d_type == DT_UNKNOWN) {
                r = remove_dir_all_recursive(dfd, ent.name);
            } else {
                r = cvt::unit(::unlinkat(dfd, ent.name, 0));
            }
            if (r.is_err() && !is_enoent(r.error())) return r;
        }
    }
    if (::unlinkat(at, name, AT_REMOVEDIR) == -1) {
        Error e = Error::last_os_error();
        if (e.kind() == ::core::io::error::ErrorKind::NotFound) return Unit{};
        return Err(static_cast<Error&&>(e));
    }
    return Unit{};
}

Result<Unit> remove_dir_all_modern(Path p) {
    Result<FileAttr> m = symlink_metadata(p);
    if (m.is_err()) return Err(static_cast<Error&&>(m.error()));
    if (m.value().file_type().is_symlink()) return remove_file(p);
    return ::vesk::sys::helpers::small_c_string::run_with_cstr<Result<Unit>>(
        p.as_bytes(), [](const char* c) { return remove_dir_all_recursive(-1, c); });
}

}  // namespace vesk::sys::fs::unix::remove_dir_impl
