// Writes, for every code point, what the built library answers: u16
// property bits (the order of FLAGS in gen.mjs, then printable at bit 8) and
// the lower, upper and title mappings as 3 x u32 each. gen.mjs compares.
#include <cstdio>

#include <core/unicode/printable.hpp>
#include <core/unicode/unicode_data/alphabetic.hpp>
#include <core/unicode/unicode_data/case_ignorable.hpp>
#include <core/unicode/unicode_data/conversions.hpp>
#include <core/unicode/unicode_data/grapheme_extend.hpp>
#include <core/unicode/unicode_data/lowercase.hpp>
#include <core/unicode/unicode_data/lt.hpp>
#include <core/unicode/unicode_data/n.hpp>
#include <core/unicode/unicode_data/uppercase.hpp>
#include <core/unicode/unicode_data/white_space.hpp>

namespace ud = core::unicode::unicode_data;

int main() {
    static unsigned char rec[38];
    for (u32 c = 0; c < 0x110000; c++) {
        bool bits[9] = {ud::alphabetic::lookup_slow(c), ud::case_ignorable::lookup_slow(c),
                        ud::grapheme_extend::lookup_slow(c), ud::n::lookup_slow(c), ud::lt::lookup_slow(c),
                        ud::lowercase::lookup(c), ud::uppercase::lookup(c), ud::white_space::lookup(c),
                        core::unicode::printable::is_printable(c)};
        u16 v = 0;
        for (int i = 0; i < 9; i++) v |= static_cast<u16>(bits[i]) << i;
        rec[0] = static_cast<unsigned char>(v);
        rec[1] = static_cast<unsigned char>(v >> 8);
        ud::conversions::Mapped m[3] = {ud::conversions::to_lower(c), ud::conversions::to_upper(c),
                                        ud::conversions::to_title(c)};
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++)
                for (int b = 0; b < 4; b++) rec[2 + k * 12 + j * 4 + b] = static_cast<unsigned char>(m[k].chars[j] >> (8 * b));
        fwrite(rec, 1, sizeof rec, stdout);
    }
    return 0;
}
