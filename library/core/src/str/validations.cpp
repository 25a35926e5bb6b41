/*
 * Builds at compile time the table giving the UTF-8 sequence length for each possible leading
 * byte, with 0 for bytes that cannot lead.
 */
#include <core/str/validations.hpp>

namespace core::str::validations {

namespace {
constexpr u8 width_of(unsigned b) {
    return b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
}
struct Table {
    u8 w[256];
};
constexpr Table make_table() {
    Table t{};
    // The counter is wider than u8 because a u8 would wrap from 255 to 0 and never end the loop.
    for (unsigned b = 0; b < 256; b++) t.w[b] = width_of(b);
    return t;
}
constexpr Table TABLE = make_table();
}  // namespace

// Spelled out through the constexpr builder so the table is constant data.
const u8 UTF8_SEQUENCE_WIDTH[256] = {
#define W(i) TABLE.w[i]
#define W8(i) W(i), W(i + 1), W(i + 2), W(i + 3), W(i + 4), W(i + 5), W(i + 6), W(i + 7)
#define W64(i) W8(i), W8(i + 8), W8(i + 16), W8(i + 24), W8(i + 32), W8(i + 40), W8(i + 48), W8(i + 56)
    W64(0), W64(64), W64(128), W64(192)
#undef W64
#undef W8
#undef W
};

}  // namespace core::str::validations
