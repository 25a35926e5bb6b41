// The DWARF codes the reader uses (versions 2 to 5 and the GNU extensions
// for split units and supplementary files).
#pragma once

#include <core/primitive.hpp>

namespace vesk::backtrace_kelm::debuginfo::dw {

// Tags.
inline constexpr u64 TAG_compile_unit = 0x11;
// An inlined call nested in a subprogram; the call_file, call_line and call_column attributes tell
// where it was called.
inline constexpr u64 TAG_inlined_subroutine = 0x1d;
inline constexpr u64 TAG_subprogram = 0x2e;
inline constexpr u64 TAG_partial_unit = 0x3c;
inline constexpr u64 TAG_type_unit = 0x41;
inline constexpr u64 TAG_skeleton_unit = 0x4a;

// Attributes.
inline constexpr u64 AT_name = 0x03;
inline constexpr u64 AT_stmt_list = 0x10;
inline constexpr u64 AT_low_pc = 0x11;
// An address when its form is an address form, otherwise a length from low_pc: low_pc 0x1000 with
// data4 0x20 ends at 0x1020, exclusive.
inline constexpr u64 AT_high_pc = 0x12;
inline constexpr u64 AT_comp_dir = 0x1b;
// Inlined and out-of-line instances often have no name of their own; it is found by following this
// reference, or specification for a definition whose declaration stands elsewhere.
inline constexpr u64 AT_abstract_origin = 0x31;
inline constexpr u64 AT_decl_file = 0x3a;
inline constexpr u64 AT_specification = 0x47;
inline constexpr u64 AT_ranges = 0x55;
inline constexpr u64 AT_call_column = 0x57;
inline constexpr u64 AT_call_file = 0x58;
inline constexpr u64 AT_call_line = 0x59;
inline constexpr u64 AT_linkage_name = 0x6e;
// The base attributes give the section offset from which a unit's indexed forms count, so they are
// needed before such a form can be resolved.
inline constexpr u64 AT_str_offsets_base = 0x72;
inline constexpr u64 AT_addr_base = 0x73;
inline constexpr u64 AT_rnglists_base = 0x74;
inline constexpr u64 AT_dwo_name = 0x76;
// The vendor code for linkage_name used before version 4 standardized it.
inline constexpr u64 AT_MIPS_linkage_name = 0x2007;
inline constexpr u64 AT_GNU_dwo_name = 0x2130;
inline constexpr u64 AT_GNU_dwo_id = 0x2131;
inline constexpr u64 AT_GNU_ranges_base = 0x2132;
inline constexpr u64 AT_GNU_addr_base = 0x2133;

// Forms.
inline constexpr u64 FORM_addr = 0x01;
inline constexpr u64 FORM_block2 = 0x03;
inline constexpr u64 FORM_block4 = 0x04;
inline constexpr u64 FORM_data2 = 0x05;
inline constexpr u64 FORM_data4 = 0x06;
inline constexpr u64 FORM_data8 = 0x07;
inline constexpr u64 FORM_string = 0x08;
inline constexpr u64 FORM_block = 0x09;
inline constexpr u64 FORM_block1 = 0x0a;
inline constexpr u64 FORM_data1 = 0x0b;
inline constexpr u64 FORM_flag = 0x0c;
inline constexpr u64 FORM_sdata = 0x0d;
// An offset into the string section, 4 or 8 bytes wide depending on the unit's 32-bit or 64-bit
// DWARF format.
inline constexpr u64 FORM_strp = 0x0e;
inline constexpr u64 FORM_udata = 0x0f;
// Counts from the start of the debug info section, so it can cross units. ref1 to ref_udata count
// from their own unit's header: ref4 0x40 in a unit at 0x200 means 0x240.
inline constexpr u64 FORM_ref_addr = 0x10;
inline constexpr u64 FORM_ref1 = 0x11;
inline constexpr u64 FORM_ref2 = 0x12;
inline constexpr u64 FORM_ref4 = 0x13;
inline constexpr u64 FORM_ref8 = 0x14;
inline constexpr u64 FORM_ref_udata = 0x15;
// The real form code precedes the value in the entry's data, as a ULEB128 number.
inline constexpr u64 FORM_indirect = 0x16;
inline constexpr u64 FORM_sec_offset = 0x17;
inline constexpr u64 FORM_exprloc = 0x18;
// Takes no bytes in the entry; its presence means true.
inline constexpr u64 FORM_flag_present = 0x19;
inline constexpr u64 FORM_strx = 0x1a;
inline constexpr u64 FORM_addrx = 0x1b;
inline constexpr u64 FORM_ref_sup4 = 0x1c;
inline constexpr u64 FORM_strp_sup = 0x1d;
inline constexpr u64 FORM_data16 = 0x1e;
inline constexpr u64 FORM_line_strp = 0x1f;
inline constexpr u64 FORM_ref_sig8 = 0x20;
// The value sits in the abbreviation, not in the entry, so reading the entry must consume nothing.
inline constexpr u64 FORM_implicit_const = 0x21;
inline constexpr u64 FORM_loclistx = 0x22;
inline constexpr u64 FORM_rnglistx = 0x23;
inline constexpr u64 FORM_ref_sup8 = 0x24;
inline constexpr u64 FORM_strx1 = 0x25;
inline constexpr u64 FORM_strx2 = 0x26;
// A three-byte index, which no native integer read matches.
inline constexpr u64 FORM_strx3 = 0x27;
inline constexpr u64 FORM_strx4 = 0x28;
inline constexpr u64 FORM_addrx1 = 0x29;
inline constexpr u64 FORM_addrx2 = 0x2a;
inline constexpr u64 FORM_addrx3 = 0x2b;
inline constexpr u64 FORM_addrx4 = 0x2c;
inline constexpr u64 FORM_GNU_addr_index = 0x1f01;
inline constexpr u64 FORM_GNU_str_index = 0x1f02;
inline constexpr u64 FORM_GNU_ref_alt = 0x1f20;
inline constexpr u64 FORM_GNU_strp_alt = 0x1f21;

// Unit types (version 5 headers).
inline constexpr u8 UT_compile = 1;
inline constexpr u8 UT_type = 2;
inline constexpr u8 UT_partial = 3;
inline constexpr u8 UT_skeleton = 4;
inline constexpr u8 UT_split_compile = 5;
inline constexpr u8 UT_split_type = 6;

// Line-number programs.
inline constexpr u8 LNS_copy = 1;
inline constexpr u8 LNS_advance_pc = 2;
inline constexpr u8 LNS_advance_line = 3;
inline constexpr u8 LNS_set_file = 4;
inline constexpr u8 LNS_set_column = 5;
inline constexpr u8 LNS_negate_stmt = 6;
inline constexpr u8 LNS_set_basic_block = 7;
inline constexpr u8 LNS_const_add_pc = 8;
// Its operand is a plain two-byte value, not scaled by the minimum instruction length as
// advance_pc is.
inline constexpr u8 LNS_fixed_advance_pc = 9;
inline constexpr u8 LNS_set_prologue_end = 10;
inline constexpr u8 LNS_set_epilogue_begin = 11;
inline constexpr u8 LNS_set_isa = 12;
// The address of this row is the first byte after the sequence, so it covers no code.
inline constexpr u8 LNE_end_sequence = 1;
inline constexpr u8 LNE_set_address = 2;
inline constexpr u8 LNE_define_file = 3;
inline constexpr u8 LNE_set_discriminator = 4;
inline constexpr u64 LNCT_path = 1;
inline constexpr u64 LNCT_directory_index = 2;

// Range lists (version 5).
inline constexpr u8 RLE_end_of_list = 0;
inline constexpr u8 RLE_base_addressx = 1;
inline constexpr u8 RLE_startx_endx = 2;
inline constexpr u8 RLE_startx_length = 3;
// Both offsets are added to the current base address: base 0x4000 with 0x10 and 0x30 gives 0x4010
// up to, not including, 0x4030.
inline constexpr u8 RLE_offset_pair = 4;
inline constexpr u8 RLE_base_address = 5;
inline constexpr u8 RLE_start_end = 6;
inline constexpr u8 RLE_start_length = 7;

}  // namespace vesk::backtrace_kelm::debuginfo::dw
