#pragma once

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

namespace vesk::sys::pal::unix {
// The C abort: no message, no cleanup.
[[noreturn]] void abort_internal();
}  // namespace vesk::sys::pal::unix

#pragma pop_macro("unix")
