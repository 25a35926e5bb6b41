// The objects the dynamic loader has loaded: name, load bias and the
// ranges of every program header.
#pragma once

#include <alloc/vec.hpp>
#include <vesk/ffi/os_str.hpp>

namespace vesk::backtrace_kelm::symbolize::dwarf {

struct LoadedSegment {
    usize stated_virtual_memory_address;  // p_vaddr
    usize len;                            // p_memsz
};

struct Library {
    vesk::ffi::os_str::OsString name;  // the object's file; may be empty
    ::alloc::vec::Vec<LoadedSegment> segments;
    usize bias;  // run-time address = stated address + bias
};

}  // namespace vesk::backtrace_kelm::symbolize::dwarf

template <>
struct alloc::raw_vec::TriviallyRelocatable<vesk::backtrace_kelm::symbolize::dwarf::Library> : std::true_type {};

namespace vesk::backtrace_kelm::symbolize::dwarf::libs_dl_iterate_phdr {

// Every loaded object, in the loader's order; the main program is named
// from the mapping list or the executable's path when the loader gives no
// name.
::alloc::vec::Vec<Library> loaded_libraries();

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::libs_dl_iterate_phdr
