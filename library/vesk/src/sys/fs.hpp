// `vesk::sys::fs`: the file-system operations by path. Every path goes
// through the C-string conversion first (an interior NUL fails before any
// system call).
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/primitive.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/fs/unix/attr.hpp>
#include <vesk/sys/fs/unix/dir.hpp>
#include <vesk/sys/fs/unix/file.hpp>
#include <vesk/sys/fs/unix/read_dir.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::fs {

using ::core::Unit;
using ::vesk::io::Result;
using ::vesk::path::Path;
using ::vesk::path::PathBuf;
using unix::FileAttr;
using unix::FileTimestamps;

Result<FileAttr> metadata(Path p);
Result<FileAttr> symlink_metadata(Path p);
Result<unix::ReadDir> read_dir(Path p);
Result<Unit> mkdir(Path p, u32 mode);
Result<Unit> remove_dir(Path p);
// The symlink-safe descriptor walk; a path whose last piece is "." or ".."
// fails with InvalidInput and removes nothing.
Result<Unit> remove_dir_all(Path p);
Result<Unit> remove_file(Path p);
// Contents and permission bits (set-user-id and set-group-id dropped) of a
// regular file; copying a file onto itself fails with InvalidInput.
Result<u64> copy(Path from, Path to);
Result<Unit> rename(Path from, Path to);
Result<Unit> hard_link(Path existing, Path link);
Result<Unit> symlink(Path target, Path link);
Result<PathBuf> read_link(Path p);
Result<PathBuf> canonicalize(Path p);
Result<Unit> set_permissions(Path p, u32 mode);
// Never follows a final link (FilesystemLoop), never opens for reading.
Result<Unit> set_permissions_nofollow(Path p, u32 mode);
Result<Unit> set_times(Path p, const FileTimestamps& t);
Result<Unit> set_times_nofollow(Path p, const FileTimestamps& t);
Result<bool> exists(Path p);

// Fixed messages of copy and recursive removal.
extern const ::vesk::io::error::StaticErrorMessage COPY_NOT_REGULAR;
extern const ::vesk::io::error::StaticErrorMessage COPY_ONTO_ITSELF;
extern const ::vesk::io::error::StaticErrorMessage REMOVE_DOT_DIR;

namespace unix {
Result<Unit> chown(Path p, u32 uid, u32 gid);
Result<Unit> lchown(Path p, u32 uid, u32 gid);
Result<Unit> fchown(i32 fd, u32 uid, u32 gid);
Result<Unit> chroot(Path p);
Result<Unit> mkfifo(Path p, u32 mode);
namespace remove_dir_impl {
Result<Unit> remove_dir_all_modern(Path p);
// The walk below one directory; `parent` is -1 for the starting path.
Result<Unit> remove_dir_all_recursive(i32 parent, const char* name);
}  // namespace remove_dir_impl
}  // namespace unix

}  // namespace vesk::sys::fs

#pragma pop_macro("unix")
