/*
 * Lists the objects loaded in this process by letting dl_iterate_phdr call back once per object.
 * loaded_libraries reads the mapping list first, then passes a LibraryScan through the C
 * interface's void pointer; callback hands each object to record, which appends a Library. The
 * mapping list serves only to name a main program that the loader reports without a name.
 */
#include <vesk/backtrace_kelm/symbolize/dwarf/libs_dl_iterate_phdr.hpp>

#include <link.h>
#include <string.h>

#include <core/panicking/trampoline.hpp>
#include <vesk/backtrace_kelm/symbolize/dwarf/parse_running_mmaps.hpp>
#include <vesk/env.hpp>

#pragma push_macro("unix")
#undef unix

namespace vesk::backtrace_kelm::symbolize::dwarf::libs_dl_iterate_phdr {

using parse_running_mmaps::MapsEntry;
using vesk::ffi::os_str::OsString;

namespace {

// Borrows two locals of loaded_libraries, so it is valid only during that call.
struct LibraryScan {
    ::alloc::vec::Vec<Library>* libraries;
    const core::option::Option<::alloc::vec::Vec<MapsEntry>>* maps;
};

OsString bytes_name(const u8* p, usize n) { return OsString::from_vec(::alloc::vec::Vec<u8>::to_vec({p, n})); }

// A failure to find the path gives an empty name, not an error.
OsString exe_name() {
    auto exe = vesk::env::current_exe();
    if (exe.is_err()) return OsString();
    return bytes_name(exe.value().as_bytes().ptr, exe.value().as_bytes().len);
}

// Takes the first named mapping that contains addr, and falls back to the executable's path when
// there is no list or no match.
OsString main_program_name(const LibraryScan& scan, usize addr) {
    if (scan.maps->is_some()) {
        const auto& maps = **scan.maps;
        for (usize i = 0; i < maps.len(); i++) {
            const MapsEntry& e = maps.as_slice()[i];
            if (e.start <= addr && addr < e.end && e.pathname.len())
                return bytes_name(e.pathname.as_os_str().as_encoded_bytes().ptr, e.pathname.len());
        }
    }
    return exe_name();
}

// An object with bias 0 gets the executable's path. Otherwise the loader's name is used, except
// that an empty one on the first object, which is the main program, is replaced; a later object
// may keep an empty name.
void record(dl_phdr_info* info, LibraryScan& scan) {
    bool first = scan.libraries->len() == 0;
    OsString name;
    if (info->dlpi_addr == 0) name = exe_name();
    else if (info->dlpi_name && (!first || info->dlpi_name[0]))
        name = bytes_name(reinterpret_cast<const u8*>(info->dlpi_name), strlen(info->dlpi_name));
    else if (first) name = main_program_name(scan, info->dlpi_addr);
    ::alloc::vec::Vec<LoadedSegment> segments;
    // Program headers of every type are recorded, so a segment's index equals its header's index.
    if (info->dlpi_phdr)
        for (u32 i = 0; i < info->dlpi_phnum; i++)
            segments.push({usize(info->dlpi_phdr[i].p_vaddr), usize(info->dlpi_phdr[i].p_memsz)});
    scan.libraries->push(Library{static_cast<OsString&&>(name), static_cast<::alloc::vec::Vec<LoadedSegment>&&>(segments),
                                 usize(info->dlpi_addr)});
}

// Packs both arguments of record, since the trampoline passes on a single pointer.
struct Call {
    dl_phdr_info* info;
    LibraryScan* scan;
};

}  // namespace

// Records one object of the loader's list; always 0, to go on with the
// next one. A panic here must not unwind into the C library: the no-unwind
// trampoline turns it into the cannot-unwind abort.
int callback(dl_phdr_info* info, usize, void* data);
int callback(dl_phdr_info* info, usize, void* data) {
    Call call{info, static_cast<LibraryScan*>(data)};
    ::core::panicking::trampoline::do_call_nounwind([](void* c) {
        auto* k = static_cast<Call*>(c);
        record(k->info, *k->scan);
    }, &call);
    return 0;
}

::alloc::vec::Vec<Library> loaded_libraries() {
    ::alloc::vec::Vec<Library> libraries;
    core::option::Option<::alloc::vec::Vec<MapsEntry>> maps = parse_running_mmaps::read_maps();
    LibraryScan scan{&libraries, &maps};
    dl_iterate_phdr(callback, &scan);
    return libraries;
}

}  // namespace vesk::backtrace_kelm::symbolize::dwarf::libs_dl_iterate_phdr

#pragma pop_macro("unix")
