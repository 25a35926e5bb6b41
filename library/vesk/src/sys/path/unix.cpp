/*
 * Builds absolute paths purely from text, asking the system only for the working directory. A
 * relative path starts from current_dir, whose failure is returned unchanged; the remaining
 * components are then pushed one by one onto that base.
 */
#include <vesk/sys/path/unix.hpp>

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace vesk::sys::path::unix {

using ::core::result::Err;
using ::vesk::io::Error;
using ::vesk::path::Component;
using ::vesk::path::Path;
using ::vesk::path::PathBuf;

::vesk::io::Result<PathBuf> current_dir() {
    ::alloc::vec::Vec<u8> buf = ::alloc::vec::Vec<u8>::with_capacity(512);
    for (;;) {
        if (::getcwd(reinterpret_cast<char*>(buf.as_mut_ptr()), buf.capacity()) != nullptr) {
            buf.set_len(strlen(reinterpret_cast<const char*>(buf.as_ptr())));
            return PathBuf(static_cast<::alloc::vec::Vec<u8>&&>(buf));
        }
        if (errno != ERANGE) return Err(Error::last_os_error());
        // The vector's length is still 0, so asking for one byte more than the capacity forces a
        // larger buffer for the next try.
        buf.reserve(buf.capacity() + 1);
    }
}

::vesk::io::Result<PathBuf> absolute(Path p) {
    auto stripped = p._strip_prefix(Path::from_str("."));
    ::vesk::path::Components comps = stripped.is_ok() ? stripped.value().components() : p.components();
    PathBuf out;
    if (!p.is_absolute()) {
        auto cwd = current_dir();
        if (cwd.is_err()) return cwd;
        out = static_cast<PathBuf&&>(cwd.value());
    } else if (p.len >= 2 && p.ptr[1] == '/' && (p.len == 2 || p.ptr[2] != '/')) {
        // POSIX leaves exactly two leading slashes implementation-defined:
        // keep them.
        comps.next();
        // The root component was consumed just above, so the loop cannot push it over this prefix:
        // "//a/./b" becomes "//a/b".
        out = Path::from_str("//").to_path_buf();
    }
    for (auto c = comps.next(); c.is_some(); c = comps.next()) out.push(*c);
    if (p.has_trailing_sep()) out._push(Path::from_str(""));
    return out;
}

}  // namespace vesk::sys::path::unix
