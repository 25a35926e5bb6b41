// Directory listing: a stream shared by the iterator and every entry it
// produced (entries ask for metadata relative to the stream's descriptor),
// closed when the last of them goes.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <dirent.h>

#include <alloc/sync.hpp>
#include <alloc/vec.hpp>
#include <core/fmt/traits.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/path.hpp>
#include <vesk/sys/fs/unix/attr.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::sys::fs::unix {

using ::alloc::vec::Vec;

// The C library's stream, never null; closedir failing with anything but
// EINTR panics.
class DirStream {
public:
    explicit DirStream(DIR* d) : dir_(d) {}
    DirStream(DirStream&& o) : dir_(o.dir_) { o.dir_ = nullptr; }
    DirStream(const DirStream&) = delete;
    ~DirStream() noexcept(false);
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

struct InnerReadDir {
    DirStream dirp;
    ::vesk::path::PathBuf root;
};

// One listed name and its dirent64 type byte.
struct RawEntry {
    u64 ino;
    u8 d_type;
    const char* name;
};

// The next entry other than "." and "..": None at the end; errno is cleared
// before each readdir64 so the end and an error are told apart.
Option<Result<RawEntry>> next_raw_entry(DIR* d);

class DirEntry {
public:
    DirEntry(::alloc::sync::Arc<InnerReadDir> dir, u64 ino, u8 d_type, Vec<u8> name)
        : dir_(static_cast<::alloc::sync::Arc<InnerReadDir>&&>(dir)), ino_(ino), d_type_(d_type),
          name_(static_cast<Vec<u8>&&>(name)) {}

    ::vesk::path::PathBuf path() const;
    // Without the NUL.
    ::core::Slice<u8> file_name_bytes() const { return {name_.as_ptr(), name_.len() - 1}; }
    const char* name_cstr() const { return reinterpret_cast<const char*>(name_.as_ptr()); }
    u64 ino() const { return ino_; }
    u8 d_type() const { return d_type_; }
    Result<FileAttr> metadata() const;
    Result<FileType> file_type() const;

private:
    ::alloc::sync::Arc<InnerReadDir> dir_;
    u64 ino_;
    u8 d_type_;
    Vec<u8> name_;  // with its NUL
};

class ReadDir {
public:
    explicit ReadDir(::alloc::sync::Arc<InnerReadDir> inner)
        : inner_(static_cast<::alloc::sync::Arc<InnerReadDir>&&>(inner)) {}
    Option<Result<DirEntry>> next();
    const InnerReadDir& inner() const { return *inner_; }

private:
    ::alloc::sync::Arc<InnerReadDir> inner_;
    bool end_of_stream_ = false;
};

// opendir(path).
Result<ReadDir> readdir(const char* path, ::vesk::path::Path p);

struct DirBuilder {
    u32 mode;
    // mkdir(path, mode), one call.
    Result<::core::Unit> mkdir(const char* path) const;
};

}  // namespace vesk::sys::fs::unix

KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fs::unix::ReadDir);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fs::unix::DirEntry);
KELM_FMT_FORM(core::fmt::Debug, ::vesk::sys::fs::unix::DirBuilder);

#pragma pop_macro("unix")
