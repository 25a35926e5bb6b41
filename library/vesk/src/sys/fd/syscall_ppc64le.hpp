// A system call of three arguments issued in place by the `sc`
// instruction. The kernel reports an error by setting cr0.SO with the
// positive errno in r3; it is negated here so that the result reads as on
// other architectures: a value, or -errno in [-4095, -1]. Under `sc` the
// kernel may change r0 and r3-r12, cr0, ctr and xer, and keeps the rest.
#pragma once

#if defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)

// `unix` names a namespace; GNU mode predefines it as a macro.
#pragma push_macro("unix")
#undef unix

namespace vesk::sys::fd::unix::arch {

inline long syscall3(long nr, long a, long b, long c) {
    register long r0 asm("r0") = nr;
    register long r3 asm("r3") = a;
    register long r4 asm("r4") = b;
    register long r5 asm("r5") = c;
    asm volatile("sc\n\tbns+ 1f\n\tneg %1,%1\n1:"
                 : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5)
                 :
                 : "r6", "r7", "r8", "r9", "r10", "r11", "r12", "cr0", "ctr", "xer", "memory");
    return r3;
}

}  // namespace vesk::sys::fd::unix::arch

#pragma pop_macro("unix")

#endif
