/*
 * Tests the reader of DWARF exception tables from the bottom up: LEB128 numbers, encoded offsets,
 * encoded pointers with their base addresses, and finally find_eh_action, which uses all of them
 * to turn an instruction address into an unwind action. The inputs are hand-made byte arrays, and
 * the readers advance r.ptr as they go, so the lower tests check how many bytes were consumed as
 * well as the value. The context helper supplies the instruction address, the function start and
 * the callbacks that give the base addresses. The lsda function builds whole tables for the last
 * two tests.
 */
#include <vesk/sys/personality/dwarf/eh.hpp>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace vesk::sys::personality::dwarf;
using namespace vesk::sys::personality::dwarf::eh;

// A recognizable nonzero base, so a text-relative result differs from the raw value.
usize fixed_text_base(void*) { return 0x1000; }
usize zero_base(void*) { return 0; }

EHContext context(usize ip, usize func_start, usize (*text)(void*) = &fixed_text_base) {
    return EHContext{ip, func_start, nullptr, text, &zero_base};
}

// Each byte gives its low seven bits, lowest group first, and a set top bit means another byte
// follows. E5 8E 26 is 0x65 + (0x0E << 7) + (0x26 << 14) = 101 + 1792 + 622592 = 624485. For
// signed values bit 6 of the last byte is the sign: 80 7F gives 16256, less 2^14 is -128.
TEST(DwarfReader, Leb128) {
    struct Case {
        std::vector<u8> bytes;
        bool is_signed;
        u64 want;
        usize consumed;
    };
    const Case cases[] = {
        {{0x02}, false, 2, 1},
        {{0xE5, 0x8E, 0x26}, false, 624485, 3},
        {{0x7F}, true, static_cast<u64>(-1), 1},
        {{0x80, 0x7F}, true, static_cast<u64>(-128), 2},
        {{0x3F}, true, 63, 1},
        // Ten bytes: the last group lands at bit 63; a signed value of ten
        // bytes is not sign-extended further.
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false, 1ull << 63, 10},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true, 0x7FFFFFFFFFFFFFFFull, 10},
        // No length limit: an eleventh group wraps to bit 6 (shift modulo 64).
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false, 1ull << 6, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases << ", " << c.bytes.size() << " bytes");
        DwarfReader r{c.bytes.data()};
        // Signed results are compared as their 64-bit pattern, so one want field serves both
        // kinds.
        u64 got = c.is_signed ? static_cast<u64>(r.read_sleb128()) : r.read_uleb128();
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(static_cast<usize>(r.ptr - c.bytes.data()), c.consumed);
    }
}

// The low four bits choose the format. The same bytes show width and sign extension: FE FF read as
// two bytes is 0xFFFE unsigned but -2 signed. The LEB128 pair FE 7F is 0x7E + (0x7F << 7) = 0x3FFE
// unsigned and, with its sign bit set, -2 signed.
TEST(ReadEncodedOffset, AcceptedFormatsAndErrors) {
    const std::vector<u8> fixed = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<u8> leb = {0xFE, 0x7F};
    struct Case {
        u8 encoding;
        const std::vector<u8>* bytes;
        bool ok;
        u64 want;
        usize consumed;
    };
    const Case cases[] = {
        {0x00, &fixed, true, 0xFFFFFFFFFFFFFFFEull, 8}, {0x01, &leb, true, 0x3FFE, 2},
        {0x02, &fixed, true, 0xFFFE, 2},                {0x03, &fixed, true, 0xFFFFFFFE, 4},
        {0x04, &fixed, true, 0xFFFFFFFFFFFFFFFEull, 8}, {0x09, &leb, true, static_cast<u64>(-2), 2},
        {0x0A, &fixed, true, static_cast<u64>(-2), 2},  {0x0B, &fixed, true, static_cast<u64>(-2), 4},
        {0x0C, &fixed, true, static_cast<u64>(-2), 8},
        // Not a value format, or a whole pointer encoding with application bits.
        {0x05, &fixed, false, 0, 0},                    {0x08, &fixed, false, 0, 0},
        {0x0D, &fixed, false, 0, 0},                    {0x1B, &fixed, false, 0, 0},
    };
    for (const Case& c : cases) {
        DwarfReader r{c.bytes->data()};
        auto v = read_encoded_offset(r, c.encoding);
        ASSERT_EQ(v.is_ok(), c.ok) << "encoding " << int(c.encoding);
        if (c.ok) {
            EXPECT_EQ(v.value(), c.want) << "encoding " << int(c.encoding);
            EXPECT_EQ(static_cast<usize>(r.ptr - c.bytes->data()), c.consumed) << "encoding " << int(c.encoding);
        }
    }
}

// Besides the value format, a pointer encoding has an application part, which picks the base to
// add, and a top bit that asks for one more load through the computed address. In 0x9B these are
// signed four bytes (0x0B), pc-relative (0x10) and indirect (0x80).
TEST(ReadEncodedPointer, Applications) {
    static const u64 target = 0x1234;
    // The alignment matters to the aligned row: reading from buf + 1 must round up to buf + 8,
    // where the pointer is stored.
    alignas(8) u8 buf[24] = {};
    // Offset 1: a signed 4-byte value of -1; offset 8: target's address.
    const i32 minus_one = -1;
    // memcpy is used because buf + 1 is not aligned for an i32.
    std::memcpy(buf + 1, &minus_one, 4);
    const usize target_addr = reinterpret_cast<usize>(&target);
    std::memcpy(buf + 8, &target_addr, 8);
    const usize at1 = reinterpret_cast<usize>(buf + 1);
    // A pc-relative value that points at buf + 8, for the indirect case.
    u8 ind[4];
    // A pc-relative value counts from the address of the value itself, here ind. Both arrays are
    // locals of this function, so the distance fits in 32 bits.
    const i32 rel = static_cast<i32>(reinterpret_cast<intptr_t>(buf + 8) - reinterpret_cast<intptr_t>(ind));
    std::memcpy(ind, &rel, 4);

    struct Case {
        const char* name;
        const u8* at;
        u8 encoding;
        usize func_start;
        usize (*text)(void*);
        bool ok;
        usize want;
    };
    // With the stored -1, a relative row expects its base minus one: the value's own address, the
    // text base 0x1000 or the function start 0x500. A text base of 0 is accepted and gives the
    // bare -1, while a function start of 0 is an error.
    const Case cases[] = {
        {"absolute 4-byte rejected", buf + 1, 0x03, 0x500, &fixed_text_base, false, 0},
        {"absolute 8-byte", buf + 8, 0x00, 0x500, &fixed_text_base, true, target_addr},
        {"pc-relative signed 4", buf + 1, 0x1B, 0x500, &fixed_text_base, true, at1 - 1},
        {"pc-relative indirect", ind, 0x9B, 0x500, &fixed_text_base, true, target_addr},
        {"text-relative", buf + 1, 0x2B, 0x500, &fixed_text_base, true, 0x1000 - 1},
        {"text base 0 is absolute", buf + 1, 0x2B, 0x500, &zero_base, true, static_cast<usize>(-1)},
        {"function-relative", buf + 1, 0x4B, 0x500, &fixed_text_base, true, 0x500 - 1},
        {"function start 0", buf + 1, 0x4B, 0, &fixed_text_base, false, 0},
        {"aligned rounds up to 8", buf + 1, 0x50, 0x500, &fixed_text_base, true, target_addr},
        {"application 6", buf + 1, 0x6B, 0x500, &fixed_text_base, false, 0},
        {"omitted", buf + 1, 0xFF, 0x500, &fixed_text_base, false, 0},
    };
    for (const Case& c : cases) {
        DwarfReader r{c.at};
        auto v = read_encoded_pointer(r, context(0, c.func_start, c.text), c.encoding);
        ASSERT_EQ(v.is_ok(), c.ok) << c.name;
        if (c.ok) EXPECT_EQ(v.value(), c.want) << c.name;
    }
}

// An LSDA with landing-pad start `lp`, two call-site records at function
// offsets [0x10, 0x20) and [0x30, 0x38), and the action table 01 7D 00 00.
std::vector<u8> lsda(std::vector<u8> lp, u64 pad1, u64 action1, u64 pad2, u64 action2) {
    // lp holds the encoding byte of the landing-pad start plus its value; 0xFF alone means it is
    // omitted, and pads then count from the function start.
    std::vector<u8> v = lp;
    v.push_back(0x9B);  // a type table: its offset is skipped
    v.push_back(0x05);
    v.push_back(0x01);  // ULEB128 call-site fields
    // Each record is start, length, landing pad and action. Every field must stay below 0x80 to be
    // a complete one-byte ULEB128; a larger one would run into the next field.
    std::vector<u8> cs = {0x10, 0x10, static_cast<u8>(pad1), static_cast<u8>(action1),
                          0x30, 0x08, static_cast<u8>(pad2), static_cast<u8>(action2)};
    // The table length in bytes, 8 here, which also tells where the action table begins.
    v.push_back(static_cast<u8>(cs.size()));
    v.insert(v.end(), cs.begin(), cs.end());
    for (u8 b : {0x01, 0x7D, 0x00, 0x00}) v.push_back(b);
    return v;
}

// Ranges are half-open, so f + 0x10 and f + 0x1F hit the first record and f + 0x38 is already past
// the second. An address that no record covers means Terminate, unlike a record with landing pad
// 0, which means NoAction.
TEST(FindEhAction, CallSiteTable) {
    const usize f = 0x4000;
    struct Case {
        const char* name;
        usize ip;
        u64 pad1, action1;
        UnwindAction want;
        usize want_pad;
    };
    const Case cases[] = {
        {"before the first record", f + 0x0F, 0x40, 0, UnwindAction::Terminate, 0},
        {"between records", f + 0x28, 0x40, 0, UnwindAction::Terminate, 0},
        {"after the last record", f + 0x38, 0x40, 0, UnwindAction::Terminate, 0},
        {"no action: cleanup", f + 0x10, 0x40, 0, UnwindAction::Cleanup, f + 0x40},
        {"landing pad 0 ignores the action", f + 0x1F, 0, 1, UnwindAction::NoAction, 0},
        // The action field is 1 + the byte offset of the first record.
        {"action 1: filter 1", f + 0x18, 0x40, 1, UnwindAction::Catch, f + 0x40},
        {"action 2: filter 0x7D = -3", f + 0x18, 0x40, 2, UnwindAction::Filter, f + 0x40},
        {"action 3: filter 0 at offset 2", f + 0x18, 0x40, 3, UnwindAction::Cleanup, f + 0x40},
    };
    for (const Case& c : cases) {
        // The second record stays the same in every row, so the results depend on the first record
        // and the address.
        std::vector<u8> data = lsda({0xFF}, c.pad1, c.action1, 0x50, 0);
        auto r = find_eh_action(data.data(), context(c.ip, f));
        ASSERT_TRUE(r.is_ok()) << c.name;
        EXPECT_EQ(r.value().kind, c.want) << c.name;
        // The other two kinds have no landing pad to compare.
        if (c.want != UnwindAction::NoAction && c.want != UnwindAction::Terminate)
            EXPECT_EQ(r.value().landing_pad, c.want_pad) << c.name;
    }
    // The second record is reached past the first.
    std::vector<u8> data = lsda({0xFF}, 0x40, 0, 0x50, 1);
    // f + 0x30 is the first address of the second record, whose action 1 leads to filter 1 and so
    // to Catch.
    auto r = find_eh_action(data.data(), context(f + 0x30, f));
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value().kind, UnwindAction::Catch);
    EXPECT_EQ(r.value().landing_pad, f + 0x50);

    // A function without an LSDA has nothing to run.
    EXPECT_EQ(find_eh_action(nullptr, context(f, f)).value().kind, UnwindAction::NoAction);
}

TEST(FindEhAction, LandingPadStartAndMalformedValues) {
    const usize f = 0x4000;
    // Function-relative landing-pad start: pads count from f + 0x100.
    std::vector<u8> data = lsda({0x41, 0x80, 0x02}, 0x40, 0, 0, 0);
    // The bytes 80 02 decode to 2 << 7 = 0x100, so the pad is 0x4000 + 0x100 + 0x40 = 0x4140.
    auto r = find_eh_action(data.data(), context(f + 0x10, f));
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value().landing_pad, f + 0x100 + 0x40);

    // An absolute landing-pad start of 4 bytes is refused.
    data = lsda({0x03, 0, 0, 0, 0}, 0x40, 0, 0, 0);
    EXPECT_TRUE(find_eh_action(data.data(), context(f + 0x10, f)).is_err());

    // A call-site encoding with application bits is refused.
    data = lsda({0xFF}, 0x40, 0, 0, 0);
    // Index 3 is the call-site encoding, after the omitted start (FF), the type table encoding
    // (9B) and its offset (05). This holds only while lp is a single byte.
    data[3] = 0x11;
    EXPECT_TRUE(find_eh_action(data.data(), context(f + 0x10, f)).is_err());
}

}  // namespace
