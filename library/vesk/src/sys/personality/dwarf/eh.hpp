// Reader of the language-specific data area (LSDA) that the compiler emits
// for every function with landing pads, and the decision it yields for one
// instruction address.
//
// LSDA layout: landing-pad-start encoding (0xFF = absent: offsets are from
// the function start) and, when present, an encoded pointer; type-table
// encoding (0xFF = absent) and, when present, a ULEB128 offset that is
// skipped (type tables are never consulted); call-site encoding; call-site
// table length (ULEB128); the call-site records {start, length, landing pad,
// action (ULEB128)}; then the action table of {filter, displacement}
// SLEB128 pairs.
#pragma once

#include <core/primitive.hpp>
#include <core/result.hpp>

namespace vesk::sys::personality::dwarf {

// A cursor over LSDA bytes. Multi-byte fixed-size values are little-endian
// and unaligned.
struct DwarfReader {
    const u8* ptr;

    u8 read_u8();
    u64 read_fixed(usize width);  // zero-extended
    // 7 bits per byte, least significant group first, no length limit: the
    // shift count is taken modulo 64.
    u64 read_uleb128();
    // As ULEB128; sign-extended from bit 6 of the last byte when fewer than
    // ten bytes were read.
    i64 read_sleb128();
};

}  // namespace vesk::sys::personality::dwarf

namespace vesk::sys::personality::dwarf::eh {

using ::core::result::Result;

inline constexpr u8 DW_EH_PE_omit = 0xFF;
inline constexpr u8 DW_EH_PE_absptr = 0x00;
inline constexpr u8 DW_EH_PE_uleb128 = 0x01;
inline constexpr u8 DW_EH_PE_udata2 = 0x02;
inline constexpr u8 DW_EH_PE_udata4 = 0x03;
inline constexpr u8 DW_EH_PE_udata8 = 0x04;
inline constexpr u8 DW_EH_PE_sleb128 = 0x09;
inline constexpr u8 DW_EH_PE_sdata2 = 0x0A;
inline constexpr u8 DW_EH_PE_sdata4 = 0x0B;
inline constexpr u8 DW_EH_PE_sdata8 = 0x0C;
inline constexpr u8 DW_EH_PE_pcrel = 0x10;
inline constexpr u8 DW_EH_PE_textrel = 0x20;
inline constexpr u8 DW_EH_PE_datarel = 0x30;
inline constexpr u8 DW_EH_PE_funcrel = 0x40;
inline constexpr u8 DW_EH_PE_aligned = 0x50;
inline constexpr u8 DW_EH_PE_indirect = 0x80;

// What one frame's LSDA says about the instruction being unwound.
enum class UnwindAction : u8 {
    NoAction = 0,   // covered, no landing pad: keep unwinding
    Cleanup = 1,    // landing pad that only runs destructors
    Catch = 2,      // landing pad whose first action has a positive filter
    Filter = 3,     // negative filter: a frame that may not unwind
    Terminate = 4,  // the instruction is not covered by the call-site table
};

struct EHAction {
    UnwindAction kind;
    usize landing_pad;  // meaningful for Cleanup, Catch and Filter
};

// Where the reader looks up what it needs from the unwinder. The text and
// data bases are fetched only when an encoding asks for them.
struct EHContext {
    usize ip;          // already moved back into the call instruction
    usize func_start;  // _Unwind_GetRegionStart
    void* unwinder;    // passed to the two base fetchers
    usize (*get_text_start)(void* unwinder);
    usize (*get_data_start)(void* unwinder);
};

// Reads a value in one of the nine accepted formats (the low nibble of a
// pointer encoding, passed whole: application bits are an error here).
Result<u64, ::core::Unit> read_encoded_offset(DwarfReader& reader, u8 encoding);

// Reads an encoded pointer: a base chosen by the application bits plus an
// offset, dereferenced once when the indirect bit is set.
Result<usize, ::core::Unit> read_encoded_pointer(DwarfReader& reader, const EHContext& context,
                                                 u8 encoding);

// Scans the LSDA (null: NoAction) for the record covering context.ip.
// Any malformed value is an error.
Result<EHAction, ::core::Unit> find_eh_action(const u8* lsda, const EHContext& context);

}  // namespace vesk::sys::personality::dwarf::eh
