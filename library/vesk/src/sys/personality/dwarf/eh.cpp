/*
 * Decodes a function's exception tables to decide what unwinding does at one instruction.
 * find_eh_action walks the header and call-site records with a single DwarfReader cursor, which
 * every read advances, so fields must be consumed in table order even when their values are not
 * needed. Decoding errors travel up as Err, while an address that no record covers is a successful
 * Terminate result.
 */
#include <vesk/sys/personality/dwarf/eh.hpp>

#include <cstring>

namespace vesk::sys::personality::dwarf {

u8 DwarfReader::read_u8() { return *ptr++; }

u64 DwarfReader::read_fixed(usize width) {
    u64 v = 0;
    // Assembles the value byte by byte, so the cursor needs no alignment: bytes 34 12 give 0x1234.
    for (usize i = 0; i < width; i++) v |= static_cast<u64>(ptr[i]) << (8 * i);
    ptr += width;
    return v;
}

namespace {

// The groups of one LEB128 value: the zero-extended value, the total shift
// and the last byte.
struct Leb {
    u64 value;
    unsigned shift;
    u8 last;
};

Leb read_leb(DwarfReader& r) {
    Leb l{0, 0, 0};
    do {
        l.last = r.read_u8();
        // Bytes E5 8E 26 contribute 0x65, 0x0E << 7 and 0x26 << 14, giving 624485. The mask keeps
        // the shift count below 64, as the language requires, however long the value is.
        l.value |= static_cast<u64>(l.last & 0x7F) << (l.shift & 63);
        l.shift += 7;
    } while (l.last & 0x80);
    return l;
}

}  // namespace

u64 DwarfReader::read_uleb128() { return read_leb(*this).value; }

i64 DwarfReader::read_sleb128() {
    Leb l = read_leb(*this);
    // A single byte 7F gives value 127 and shift 7; bit 6 is set, so the higher bits are filled
    // and the result is -1. From shift 64 on there are no bits left to fill, and the shift itself
    // would be undefined.
    if (l.shift < 64 && (l.last & 0x40)) l.value |= ~static_cast<u64>(0) << l.shift;
    return static_cast<i64>(l.value);
}

}  // namespace vesk::sys::personality::dwarf

namespace vesk::sys::personality::dwarf::eh {

namespace {

using ::core::Unit;
using ::core::result::Err;

// Flipping the sign bit and subtracting it again copies it upwards: 0xFFFE with 16 bits becomes
// 0x7FFE, then minus 0x8000 is -2 modulo 2^64.
u64 sign_extend(u64 v, unsigned bits) {
    u64 m = static_cast<u64>(1) << (bits - 1);
    return (v ^ m) - m;
}

}  // namespace

Result<u64, Unit> read_encoded_offset(DwarfReader& r, u8 encoding) {
    switch (encoding) {
    case DW_EH_PE_absptr:
    case DW_EH_PE_udata8: return r.read_fixed(8);
    case DW_EH_PE_uleb128: return r.read_uleb128();
    case DW_EH_PE_udata2: return r.read_fixed(2);
    case DW_EH_PE_udata4: return r.read_fixed(4);
    case DW_EH_PE_sleb128: return static_cast<u64>(r.read_sleb128());
    case DW_EH_PE_sdata2: return sign_extend(r.read_fixed(2), 16);
    case DW_EH_PE_sdata4: return sign_extend(r.read_fixed(4), 32);
    case DW_EH_PE_sdata8: return r.read_fixed(8);
    default: return Err(Unit{});
    }
}

Result<usize, Unit> read_encoded_pointer(DwarfReader& r, const EHContext& context, u8 encoding) {
    if (encoding == DW_EH_PE_omit) return Err(Unit{});
    u8 application = encoding & 0x70;
    if (application == DW_EH_PE_aligned) {
        // Aligned: the value is an absolute pointer at the next multiple of 8.
        usize p = reinterpret_cast<usize>(r.ptr);
        // Rounds up, leaving an aligned cursor where it is: 0x1003 moves to 0x1008, and 0x1008
        // stays.
        r.ptr = reinterpret_cast<const u8*>((p + 7) & ~static_cast<usize>(7));
        application = 0x00;
    }
    usize base;
    switch (application) {
    case 0x00:
        // Only the pointer-sized absolute form makes sense without a base.
        if ((encoding & 0x0F) != DW_EH_PE_absptr) return Err(Unit{});
        base = 0;
        break;
    // The base is the address of the encoded value itself, so it must be taken before
    // read_encoded_offset moves the cursor.
    case DW_EH_PE_pcrel: base = reinterpret_cast<usize>(r.ptr); break;
    // A zero text or data base leaves the value absolute.
    case DW_EH_PE_textrel: base = context.get_text_start(context.unwinder); break;
    case DW_EH_PE_datarel: base = context.get_data_start(context.unwinder); break;
    case DW_EH_PE_funcrel:
        if (context.func_start == 0) return Err(Unit{});
        base = context.func_start;
        break;
    default: return Err(Unit{});
    }
    Result<u64, Unit> off = read_encoded_offset(r, encoding & 0x0F);
    if (off.is_err()) return Err(Unit{});
    usize result = base + static_cast<usize>(off.value());  // wraps for negative offsets
    // The sum is then the address of a slot holding the real pointer; memcpy loads it without
    // assuming alignment.
    if (encoding & DW_EH_PE_indirect) std::memcpy(&result, reinterpret_cast<const void*>(result), 8);
    return result;
}

namespace {

EHAction interpret_cs_action(const u8* action_table, u64 cs_action_entry, usize lpad) {
    if (cs_action_entry == 0) return {UnwindAction::Cleanup, lpad};
    // The action field is 1 + the byte offset of the first action record;
    // only that record's filter decides.
    DwarfReader r{action_table + (cs_action_entry - 1)};
    i64 filter = r.read_sleb128();
    UnwindAction kind = filter == 0 ? UnwindAction::Cleanup : filter > 0 ? UnwindAction::Catch : UnwindAction::Filter;
    return {kind, lpad};
}

}  // namespace

Result<EHAction, Unit> find_eh_action(const u8* lsda, const EHContext& context) {
    if (lsda == nullptr) return EHAction{UnwindAction::NoAction, 0};
    DwarfReader r{lsda};
    usize func_start = context.func_start;

    u8 start_encoding = r.read_u8();
    usize lpad_base = func_start;
    if (start_encoding != DW_EH_PE_omit) {
        Result<usize, Unit> p = read_encoded_pointer(r, context, start_encoding);
        if (p.is_err()) return Err(Unit{});
        lpad_base = p.value();
    }
    // The offset is read only to move the cursor past it; otherwise its bytes would be taken for
    // the call-site encoding.
    if (r.read_u8() != DW_EH_PE_omit) (void)r.read_uleb128();
    u8 call_site_encoding = r.read_u8();
    u64 table_len = r.read_uleb128();
    // The cursor now stands at the first call-site record, so this address is both the end of the
    // records and the start of the action table.
    const u8* action_table = r.ptr + table_len;

    usize ip = context.ip;
    while (r.ptr < action_table) {
        Result<u64, Unit> start = read_encoded_offset(r, call_site_encoding);
        if (start.is_err()) return Err(Unit{});
        Result<u64, Unit> len = read_encoded_offset(r, call_site_encoding);
        if (len.is_err()) return Err(Unit{});
        Result<u64, Unit> pad = read_encoded_offset(r, call_site_encoding);
        if (pad.is_err()) return Err(Unit{});
        // Read before the range tests, because the cursor must reach the next record even when
        // this one does not match.
        u64 action = r.read_uleb128();
        // Records are sorted by address: once one starts past the ip, no
        // later one can cover it.
        if (ip < func_start + start.value()) break;
        // The end is exclusive: with a function at 0x1000, start 0x10 and length 8 cover 0x1010 to
        // 0x1017.
        if (ip < func_start + start.value() + len.value()) {
            // Zero marks a missing landing pad, so it is tested before the base is added, which
            // would hide it.
            if (pad.value() == 0) return EHAction{UnwindAction::NoAction, 0};
            return interpret_cs_action(action_table, action, lpad_base + pad.value());
        }
    }
    // Reached when the ip falls in a gap between records or after the last one.
    return EHAction{UnwindAction::Terminate, 0};
}

}  // namespace vesk::sys::personality::dwarf::eh
