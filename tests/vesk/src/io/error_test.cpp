/*
 * Checks the 64-bit word that holds an I/O error and the texts made from it. The low bits of the
 * word tell four forms apart: an OS number, a bare kind, the address of a fixed message and the
 * address of an allocated custom record. The tests build an error in one form and read back its
 * word, kind or source, or run it through format and compare the Display and Debug text. Others
 * follow ownership of the custom record through moves, raw words and a release that panics.
 */
#include <vesk/io/error.hpp>

#include <errno.h>

#include <string>

#include <alloc/fmt/format.hpp>
#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

#include "std_text.hpp"

#include <alloc/alloc.hpp>
#include <core/panicking.hpp>

#include "panic_text.hpp"

namespace {

using ::core::io::error::ErrorKind;
using ::vesk::io::error::Error;
using ::vesk::io::error::ErrorTag;

using kelm_test::format;

constexpr ::vesk::io::error::StaticErrorMessage kTestMessage = KELM_IO_CONST_ERROR(InvalidData, "bad bytes");

TEST(IoErrorWord, EncodingsOfTheFourForms) {
    // A bare kind has tag 3 in the low half and its number in the high half: OutOfMemory is 38,
    // which is 0x26.
    EXPECT_EQ(Error::from_kind(ErrorKind::OutOfMemory).repr(), 0x0000002600000003u);
    EXPECT_EQ(Error::from_raw_os_error(2).repr(), 0x0000000200000002u);
    // The OS number fills the high half as 32 bits, so -1 becomes 0xFFFFFFFF there and must come
    // back with its sign.
    EXPECT_EQ(Error::from_raw_os_error(-1).repr(), 0xFFFFFFFF00000002u);
    EXPECT_EQ(*Error::from_raw_os_error(-1).raw_os_error(), -1);
    // The word is the plain address with no tag bits added, so the message object has to outlive
    // the error that points to it.
    EXPECT_EQ(Error::from_static(&kTestMessage).repr(), reinterpret_cast<u64>(&kTestMessage));
    Error c = Error::new_str(ErrorKind::Other, "x");
    EXPECT_EQ(c.tag(), ErrorTag::Custom);
    EXPECT_EQ(c.repr() & 7, 1u);  // an 8-aligned record plus 1
    EXPECT_TRUE(Error::from_kind(ErrorKind::Other).raw_os_error().is_none());
    EXPECT_TRUE(c.raw_os_error().is_none());
}

// The result without a value is the error word itself, 0 for success; the
// word carries ownership across (a custom record is freed once).
TEST(IoErrorWord, ResultWithoutValueIsOneWord) {
    using R = ::vesk::io::Result<::core::Unit>;
    // There is no room for a separate success flag, which is why a live error must never encode to
    // 0.
    static_assert(sizeof(R) == 8 && alignof(R) == 8);
    R ok{::core::Unit{}};
    EXPECT_TRUE(ok.is_ok());
    EXPECT_EQ(ok.into_raw(), 0u);
    R os{core::result::Err(Error::from_raw_os_error(2))};
    EXPECT_TRUE(os.is_err());
    EXPECT_EQ(os.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(os.into_raw(), 0x0000000200000002u);
    EXPECT_EQ(R{core::result::Err(Error::from_static(&kTestMessage))}.into_raw(), reinterpret_cast<u64>(&kTestMessage));

    R custom{core::result::Err(Error::new_str(ErrorKind::Other, "owned"))};
    // From here the bare word is the only owner of the record. It has to go back through from_raw
    // exactly once: never would leak the record, twice would free it twice.
    u64 word = custom.into_raw();
    EXPECT_EQ(word & 3, 1u);
    R back = R::from_raw(word);
    ASSERT_TRUE(back.is_err());
    EXPECT_EQ(format<"{}">(back.error()), "owned");
    // Results that carry a value keep the tag-and-payload layout.
    static_assert(sizeof(::vesk::io::Result<usize>) == 16);
}

TEST(IoErrorWord, KindOfEachForm) {
    // An OS error stores just its number, so its kind is worked out from that number when asked;
    // the other forms carry their kind with them.
    EXPECT_EQ(Error::from_raw_os_error(ENOENT).kind(), ErrorKind::NotFound);
    EXPECT_EQ(Error::from_kind(ErrorKind::WouldBlock).kind(), ErrorKind::WouldBlock);
    EXPECT_EQ(Error::from_static(&kTestMessage).kind(), ErrorKind::InvalidData);
    EXPECT_EQ(Error::new_str(ErrorKind::TimedOut, "t").kind(), ErrorKind::TimedOut);

    // An interruption has to be recognised in whichever form it arrives, because a retry loop
    // treats EINTR from the system and an Interrupted kind alike.
    EXPECT_TRUE(Error::from_raw_os_error(EINTR).is_interrupted());
    EXPECT_TRUE(Error::from_kind(ErrorKind::Interrupted).is_interrupted());
    EXPECT_TRUE(Error::new_str(ErrorKind::Interrupted, "i").is_interrupted());
    EXPECT_FALSE(Error::from_raw_os_error(EAGAIN).is_interrupted());
}

TEST(IoErrorWord, MoveLeavesNothingToFree) {
    Error a = Error::new_str(ErrorKind::Other, "moved");
    Error b = static_cast<Error&&>(a);
    // The zero word marks a moved-from error. Its destructor then has no record to free, which
    // leaves b as the sole owner.
    EXPECT_EQ(a.repr(), 0u);
    EXPECT_EQ(format<"{}">(b), "moved");
    a = static_cast<Error&&>(b);  // releases nothing in a, takes b's record
    EXPECT_EQ(format<"{}">(a), "moved");
}

TEST(IoErrorText, DisplayAndDebugOfEachForm) {
    struct Case {
        const char* name;
        Error err;
        const char* display;
        const char* debug;
    };
    // Display gives a message as it is, while Debug quotes and escapes it: the custom row's say
    // "hi" gains a backslash before each inner quote. An empty message still prints its pair of
    // quotes in Debug.
    Case cases[] = {
        {"os", Error::from_raw_os_error(2), "No such file or directory (os error 2)",
         "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
        {"bare", Error::from_kind(ErrorKind::OutOfMemory), "out of memory", "Kind(OutOfMemory)"},
        {"static", Error::from_static(&kTestMessage), "bad bytes",
         "Error { kind: InvalidData, message: \"bad bytes\" }"},
        {"custom", Error::new_str(ErrorKind::Other, "say \"hi\""), "say \"hi\"",
         "Custom { kind: Other, error: \"say \\\"hi\\\"\" }"},
        {"empty custom", Error::new_str(ErrorKind::Other, ""), "", "Custom { kind: Other, error: \"\" }"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format<"{}">(c.err), c.display) << c.name;
        EXPECT_EQ(format<"{:?}">(c.err), c.debug) << c.name;
    }
}

TEST(IoErrorText, CustomConversionErrorShowsTheConversionError) {
    using ::core::num::error::IntErrorKind;
    Error e = Error::new_(ErrorKind::InvalidInput, ::core::num::error::TryFromIntError{IntErrorKind::PosOverflow});
    EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
    ::core::num::error::TryFromIntError inner{IntErrorKind::PosOverflow};
    // Both texts are compared with the inner error's own output, so the wrapper must pass Display
    // through unchanged and nest the Debug text in its error field.
    EXPECT_EQ(format<"{}">(e), format<"{}">(inner));
    EXPECT_EQ(format<"{:?}">(e), "Custom { kind: InvalidInput, error: " + format<"{:?}">(inner) + " }");
}

TEST(IoErrorText, FromCStringNulErrorIsAFixedMessage) {
    // The explicit length 3 carries the zero byte into the check; a length taken with strlen would
    // stop after the "a".
    auto r = ::alloc::ffi::c_str::CString::new_(::core::Str("a\0b", 3));
    ASSERT_TRUE(r.is_err());
    Error e = Error::from(static_cast<::alloc::ffi::c_str::NulError&&>(r.error()));
    // The tag shows that the conversion drops the details of the NulError in favour of a fixed
    // message.
    EXPECT_EQ(e.repr() & Error::TAG_MASK, static_cast<u64>(ErrorTag::StaticMessage));
    EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(format<"{}">(e), "data provided contains a nul byte");
}

TEST(IoErrorText, DebugOfSizeResult) {
    ::vesk::io::Result<isize> ok = isize{-3};
    ::vesk::io::Result<isize> err = ::core::result::Err(Error::from_kind(ErrorKind::Other));
    EXPECT_EQ(format<"{:?}">(ok), "Ok(-3)");
    EXPECT_EQ(format<"{:?}">(err), "Err(Kind(Other))");
}

TEST(IoErrorText, PrettyDebugOfOsError) {
    EXPECT_EQ(format<"{:#?}">(Error::from_raw_os_error(2)),
              "Os {\n    code: 2,\n    kind: NotFound,\n    message: \"No such file or directory\",\n}");
}

TEST(IoErrorText, WidthAppliesToMessagesOnly) {
    // "bad bytes" has 9 characters, so width 12 puts three spaces in front, and precision 3 on the
    // next line cuts it to "bad".
    EXPECT_EQ(format<"{:>12}|">(Error::from_static(&kTestMessage)), "   bad bytes|");
    EXPECT_EQ(format<"{:.3}|">(Error::from_static(&kTestMessage)), "bad|");
    // Kinds ignore the width, whether inside an error or on their own, so nothing is padded to 20.
    EXPECT_EQ(format<"{:>20}|">(Error::from_kind(ErrorKind::OutOfMemory)), "out of memory|");
    EXPECT_EQ(format<"{:>20}|">(ErrorKind::NotFound), "entity not found|");
    EXPECT_EQ(format<"{:>20?}|">(ErrorKind::NotFound), "NotFound|");
}

TEST(IoErrorText, UnknownOsNumberStillFormats) {
    // The C library's text for an unknown number, with the number after it.
    std::string s = format<"{}">(Error::from_raw_os_error(4000));
    const std::string tail = " (os error 4000)";
    // The C library's wording may differ between systems, so only the tail is compared. This check
    // also proves that some text precedes the number and keeps the subtraction below from
    // wrapping.
    ASSERT_GT(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

TEST(ErrorKindTables, FirstLastAndLongestEntries) {
    struct Case {
        ErrorKind k;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {ErrorKind::NotFound, "NotFound", "entity not found"},
        {ErrorKind::ReadOnlyFilesystem, "ReadOnlyFilesystem", "read-only filesystem or storage medium"},
        {ErrorKind::FilesystemLoop, "FilesystemLoop", "filesystem loop or indirection limit (e.g. symlink loop)"},
        {ErrorKind::WriteZero, "WriteZero", "write zero"},
        {ErrorKind::UnexpectedEof, "UnexpectedEof", "unexpected end of file"},
        {ErrorKind::OutOfMemory, "OutOfMemory", "out of memory"},
        {ErrorKind::Uncategorized, "Uncategorized", "uncategorized error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format<"{:?}">(c.k), c.name);
        EXPECT_EQ(format<"{}">(c.k), c.text);
    }
    // These numbers end up in the high half of a bare kind's word, so moving an enumerator would
    // change the encoding as well.
    EXPECT_EQ(static_cast<int>(ErrorKind::OutOfMemory), 38);
    EXPECT_EQ(static_cast<int>(ErrorKind::Uncategorized), 41);
}

TEST(IoErrorSource, OnlyCustomHasOne) {
    // Numbers and bare kinds hold no error object, so the returned reference has a null data
    // pointer.
    EXPECT_EQ(Error::from_raw_os_error(2).source().data, nullptr);
    EXPECT_EQ(Error::from_kind(ErrorKind::Other).cause().data, nullptr);
    // A text error has no source of its own.
    EXPECT_EQ(Error::new_str(ErrorKind::Other, "x").source().data, nullptr);
}

}  // namespace

namespace {

// A custom error whose object's release panics: the panic unwinds out of
// the error's drop (the object's memory and the record are freed on the
// way).
TEST(IoErrorRelease, PanickingObjectReleaseUnwinds) {
    // Static storage lets the captureless lambda in the table use the text, and keeps the table
    // valid for as long as the error points to it.
    static constexpr char msg[] = "release panicked";
    // The first entry is the release function; the two 8s match the size and alignment passed to
    // the allocation below.
    static constexpr ::core::error::ErrorVTable vt{
        [](void*) { core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE()); },
        8, 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(text_test::panic_text([] {
                  // The error takes over the raw block and dies at the lambda's closing brace.
                  // That runs the release function, whose panic has to leave through the
                  // destructor and reach panic_text.
                  Error e = Error::_new(ErrorKind::Other, __kelmc::__kelm_alloc(8, 8), &vt);
              }),
              "release panicked");
}

}  // namespace

namespace {

// Every shared fixed message: its kind and its text.
TEST(IoErrorFixedMessages, KindsAndTexts) {
    namespace e = ::vesk::io::error;
    struct Case {
        const e::StaticErrorMessage* m;
        ErrorKind kind;
        const char* text;
    } cases[] = {
        {&e::INVALID_UTF8, ErrorKind::InvalidData, "stream did not contain valid UTF-8"},
        {&e::UNEXPECTED_EOF, ErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {&e::WRITE_ALL_EOF, ErrorKind::WriteZero, "failed to write whole buffer"},
        {&e::WRITE_BUFFERED_EOF, ErrorKind::WriteZero, "failed to write the buffered data"},
        {&e::INVALID_TIMESTAMP, ErrorKind::InvalidData, "invalid timestamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The error just refers to the shared message, so both checks read the kind and text
        // straight from that object.
        Error err = Error::from_static(c.m);
        EXPECT_EQ(err.kind(), c.kind);
        EXPECT_EQ(format<"{}">(err), c.text);
    }
}

}  // namespace
