// A number handed to padding as a sign plus a list of parts, built by the
// float and integer exponent forms and padded by
// `core::fmt::Formatter::pad_formatted_parts`.
#pragma once

#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::fmt {

enum class PartKind : u8 { ZeroRun = 0, DecimalU16 = 1, ByteRun = 2 };

// One piece of a formatted number.
struct Part {
    PartKind kind;
    union {
        usize zeros;       // ZeroRun: that many '0'
        u16 value;         // DecimalU16: decimal without leading zeros
        Slice<u8> bytes;   // ByteRun: copied byte for byte
    };

    static Part zero_run(usize n) {
        Part p;
        p.kind = PartKind::ZeroRun;
        p.zeros = n;
        return p;
    }
    static Part decimal(u16 v) {
        Part p;
        p.kind = PartKind::DecimalU16;
        p.value = v;
        return p;
    }
    static Part byte_run(const u8* ptr, usize len) {
        Part p;
        p.kind = PartKind::ByteRun;
        p.bytes = Slice<u8>{ptr, len};
        return p;
    }

    usize len() const;
    // Writes the part at the start of buf when it fits; none otherwise.
    ::core::option::Option<usize> write(SliceMut<u8> buf) const;
};

// A whole number ready for padding; both fields are borrowed.
struct Formatted {
    Str sign;  // "", "-" or "+"
    Slice<Part> parts;

    // Sign plus part lengths, saturating.
    usize len() const;
    // Sign then parts back to back; none as soon as something does not fit.
    ::core::option::Option<usize> write(SliceMut<u8> buf) const;
};

}  // namespace core::num::imp::fmt
