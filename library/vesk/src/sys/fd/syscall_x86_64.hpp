// A system call of three arguments issued in place by the `syscall`
// instruction. The result is the kernel's: a value, or -errno in
// [-4095, -1]. The instruction overwrites rcx and r11; "memory" orders the
// buffer's stores before the kernel reads it.
#pragma once

#if defined(__x86_64__)

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

namespace vesk::sys::fd::unix::arch {

inline long syscall3(long nr, long a, long b, long c) {
    long r;
    asm volatile("syscall" : "=a"(r) : "0"(nr), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return r;
}

}  // namespace vesk::sys::fd::unix::arch

#pragma pop_macro("unix")

#endif
