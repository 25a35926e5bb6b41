// Catch trampolines for ppc64le (ELFv2); see trampoline.hpp.
//
// The landing pads are entered with the exception object in r3 (data
// register 0); the LSDAs are in trampoline_lsda.inc. r2 is saved at 24(r1) and
// reloaded after every indirect call and on the landing pads.

#define DO_TRY _ZN4core9panicking10trampoline6do_tryEPFvPvES2_PFvS2_S2_E
#define DO_CALL_NOUNWIND _ZN4core9panicking10trampoline16do_call_nounwindEPFvPvES2_
#define PANIC_CANNOT_UNWIND _ZN4core9panicking19panic_cannot_unwindEv

    .abiversion 2
    .section ".text"
    .globl DO_TRY
    .type DO_TRY, @function
    .p2align 4
DO_TRY:
    .cfi_startproc
    .cfi_personality 0x9b, .Lpersonality_ref
    .cfi_lsda 0x1b, .Llsda_try
0:  addis 2, 12, .TOC.-0b@ha
    addi 2, 2, .TOC.-0b@l
    .localentry DO_TRY, . - DO_TRY
    mflr 0
    std 30, -16(1)
    std 31, -8(1)
    std 0, 16(1)
    stdu 1, -64(1)
    .cfi_def_cfa_offset 64
    .cfi_offset lr, 16
    .cfi_offset r30, -16
    .cfi_offset r31, -8
    std 2, 24(1)
    mr 30, 4                        // data
    mr 31, 5                        // catch_fn
    mr 12, 3
    mtctr 12
    mr 3, 4
.Ltry_call_begin:
    bctrl
.Ltry_call_end:
    ld 2, 24(1)
    li 3, 0
.Ltry_return:
    addi 1, 1, 64
    .cfi_remember_state
    .cfi_def_cfa_offset 0
    ld 0, 16(1)
    ld 30, -16(1)
    ld 31, -8(1)
    mtlr 0
    .cfi_restore lr
    .cfi_restore r30
    .cfi_restore r31
    blr
    .cfi_restore_state
.Ltry_landing_pad:
    ld 2, 24(1)
    mr 4, 3                         // catch_fn(data, exception)
    mr 3, 30
    mr 12, 31
    mtctr 12
    bctrl
    ld 2, 24(1)
    li 3, 1
    b .Ltry_return
    .cfi_endproc
    .size DO_TRY, . - DO_TRY

    .globl DO_CALL_NOUNWIND
    .type DO_CALL_NOUNWIND, @function
    .p2align 4
DO_CALL_NOUNWIND:
    .cfi_startproc
    .cfi_personality 0x9b, .Lpersonality_ref
    .cfi_lsda 0x1b, .Llsda_nounwind
0:  addis 2, 12, .TOC.-0b@ha
    addi 2, 2, .TOC.-0b@l
    .localentry DO_CALL_NOUNWIND, . - DO_CALL_NOUNWIND
    mflr 0
    std 0, 16(1)
    stdu 1, -32(1)
    .cfi_def_cfa_offset 32
    .cfi_offset lr, 16
    std 2, 24(1)
    mr 12, 3
    mtctr 12
    mr 3, 4
.Lnounwind_call_begin:
    bctrl
.Lnounwind_call_end:
    ld 2, 24(1)
    addi 1, 1, 32
    .cfi_remember_state
    .cfi_def_cfa_offset 0
    ld 0, 16(1)
    mtlr 0
    .cfi_restore lr
    blr
    .cfi_restore_state
.Lnounwind_landing_pad:
    ld 2, 24(1)
    bl PANIC_CANNOT_UNWIND          // never returns
    nop
    trap
    .cfi_endproc
    .size DO_CALL_NOUNWIND, . - DO_CALL_NOUNWIND

#include "trampoline_lsda.inc"

    .section .note.GNU-stack, "", @progbits
