// The default global allocator and the allocation-failure hook.
#pragma once

#include <atomic>

#include <core/alloc/layout.hpp>

namespace vesk::alloc {

using ::core::alloc::layout::Layout;

// The system allocator behind the fixed-name entry points (a value
// without fields; its operations are __kelmc::__kdl_*).
struct System {};

using AllocErrorHook = void (*)(Layout);

// The installed allocation-error hook; null means default_alloc_error_hook.
// Written with release, read with acquire, so a hook's own data is visible
// to the failing thread that calls it.
extern std::atomic<AllocErrorHook> HOOK;

void set_alloc_error_hook(AllocErrorHook hook);

// "memory allocation of {} bytes failed", then the backtrace or note on the
// first failure of the process, the skipping line on later ones.
void default_alloc_error_hook(Layout layout);

// Runs the hook (or the default one), then aborts.
[[noreturn]] void kelm_oom(Layout layout);

// Set by the default hook at the first failure of the process.
extern std::atomic<u8> ALLOC_FAILURE_SEEN;

}  // namespace vesk::alloc
