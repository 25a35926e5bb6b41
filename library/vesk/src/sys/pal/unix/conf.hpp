// What the C library the process runs against says about itself.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/option.hpp>
#include <core/primitive.hpp>

namespace vesk::sys::pal::unix::conf {

struct GlibcVersion {
    usize major;
    usize minor;
};

// The first two '.'-separated pieces of `text` as unsigned decimal numbers
// (an optional '+', then digits only, no overflow); absent for text that is
// not UTF-8, has no '.', or whose first two pieces do not parse.
::core::option::Option<GlibcVersion> parse_version(::core::Slice<u8> text);

// The running C library's version, read and parsed anew at every call: the
// library loaded at run time may differ from the one built against.
::core::option::Option<GlibcVersion> glibc_version();

}  // namespace vesk::sys::pal::unix::conf

#pragma pop_macro("unix")
