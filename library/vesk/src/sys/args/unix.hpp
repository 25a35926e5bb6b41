// Argument count and vector as the process received them.
#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

#include <core/primitive.hpp>

namespace vesk::sys::args::unix::imp {

// Written at load time by ARGV_INIT_ARRAY and again just before main runs.
extern isize RECORDED_ARGC;
extern const u8* const* RECORDED_ARGV;

using InitFn = void (*)(int argc, char** argv, char** envp);
// First entry of the library's initialiser array.
extern const InitFn ARGV_INIT_ARRAY;

}  // namespace vesk::sys::args::unix::imp

#pragma pop_macro("unix")
