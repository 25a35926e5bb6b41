// A whole file mapped read-only into memory, owned: destroying it unmaps
// exactly its range.
#pragma once

#include <alloc/raw_vec.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <vesk/path.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf::mmap {

class Mmap {
    u8* ptr_;
    usize len_;

public:
    Mmap(u8* ptr, usize len) : ptr_(ptr), len_(len) {}
    Mmap(Mmap&& o) : ptr_(o.ptr_), len_(o.len_) { o.len_ = 0; }
    Mmap(const Mmap&) = delete;
    Mmap& operator=(const Mmap&) = delete;
    ~Mmap();

    core::Slice<u8> bytes() const { return {ptr_, len_}; }
};

// Maps the whole file at `path` read-only; none on any failure (an empty
// file included).
core::option::Option<Mmap> mmap(vesk::path::Path path);

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::mmap

// Moving the two words moves the ownership of the mapping.
template <>
struct alloc::raw_vec::TriviallyRelocatable<vesk::backtrace_kelm::symbolize::dwarf::mmap::Mmap> : std::true_type {};
