// Catch trampolines for x86_64; see trampoline.hpp.
//
// The landing pads are entered with the exception object in %rax (data
// register 0); the LSDAs are in trampoline_lsda.inc.

#define DO_TRY _ZN4core9panicking10trampoline6do_tryEPFvPvES2_PFvS2_S2_E
#define DO_CALL_NOUNWIND _ZN4core9panicking10trampoline16do_call_nounwindEPFvPvES2_
#define PANIC_CANNOT_UNWIND _ZN4core9panicking19panic_cannot_unwindEv

    .text
    .globl DO_TRY
    .type DO_TRY, @function
    .p2align 4
DO_TRY:
    .cfi_startproc
    .cfi_personality 0x9b, .Lpersonality_ref
    .cfi_lsda 0x1b, .Llsda_try
    pushq %rbx
    .cfi_def_cfa_offset 16
    .cfi_offset %rbx, -16
    pushq %r12
    .cfi_def_cfa_offset 24
    .cfi_offset %r12, -24
    subq $8, %rsp                   // 16-byte alignment at the call
    .cfi_def_cfa_offset 32
    movq %rsi, %rbx                 // data
    movq %rdx, %r12                 // catch_fn
    movq %rdi, %rax
    movq %rsi, %rdi
.Ltry_call_begin:
    call *%rax
.Ltry_call_end:
    xorl %eax, %eax
.Ltry_return:
    addq $8, %rsp
    .cfi_remember_state
    .cfi_def_cfa_offset 24
    popq %r12
    .cfi_def_cfa_offset 16
    popq %rbx
    .cfi_def_cfa_offset 8
    ret
    .cfi_restore_state
.Ltry_landing_pad:
    movq %rbx, %rdi                 // catch_fn(data, exception)
    movq %rax, %rsi
    call *%r12
    movl $1, %eax
    jmp .Ltry_return
    .cfi_endproc
    .size DO_TRY, . - DO_TRY

    .globl DO_CALL_NOUNWIND
    .type DO_CALL_NOUNWIND, @function
    .p2align 4
DO_CALL_NOUNWIND:
    .cfi_startproc
    .cfi_personality 0x9b, .Lpersonality_ref
    .cfi_lsda 0x1b, .Llsda_nounwind
    subq $8, %rsp
    .cfi_def_cfa_offset 16
    movq %rdi, %rax
    movq %rsi, %rdi
.Lnounwind_call_begin:
    call *%rax
.Lnounwind_call_end:
    addq $8, %rsp
    .cfi_remember_state
    .cfi_def_cfa_offset 8
    ret
    .cfi_restore_state
.Lnounwind_landing_pad:
    call PANIC_CANNOT_UNWIND@PLT    // never returns
    ud2
    .cfi_endproc
    .size DO_CALL_NOUNWIND, . - DO_CALL_NOUNWIND

#include "trampoline_lsda.inc"

    .section .note.GNU-stack, "", @progbits
