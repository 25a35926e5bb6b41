/*
 * Holds the one compiled copy of the u64 radix parser and the decimal parsers of the nonzero
 * integers. Those share one template that runs the ordinary integer parser and then turns a zero
 * result into an error, so a NonZero is built only from a checked value.
 */
#include <core/num/int_parse.hpp>

namespace core::num {

// Pairs with the extern template declaration in the header, which stops including files from
// instantiating the u64 form themselves.
template ::core::result::Result<u64, ::core::num::error::ParseIntError> from_ascii_radix<u64>(
    Slice<u8> src, u32 radix, const ::core::panic::location::Location* loc);

}  // namespace core::num

namespace core::str::traits {

namespace {

template <class T>
::core::result::Result<::core::num::nonzero::NonZero<T>, ::core::num::error::ParseIntError> nonzero_from_str(Str s) {
    using ::core::num::error::IntErrorKind;
    using ::core::num::error::ParseIntError;
    auto r = ::core::num::int_parse::parse<T, 10>(s.ptr, s.len);
    if (r.is_err()) return ::core::result::Err(r.error());
    // Tested only after a successful parse, so "0" and "+000" give Zero while "" keeps its Empty
    // error. "-0" is Zero for signed types but InvalidDigit for unsigned ones.
    if (r.value() == 0) return ::core::result::Err(ParseIntError{IntErrorKind::Zero});
    return ::core::num::nonzero::NonZero<T>{r.value()};
}

}  // namespace

#define KELM_NONZERO_FROM_STR(T)                                                                           \
    ::core::result::Result<::core::num::nonzero::NonZero<T>, ::core::num::error::ParseIntError>            \
        FromStr<::core::num::nonzero::NonZero<T>>::from_str(Str s) {                                       \
        return nonzero_from_str<T>(s);                                                                     \
    }
// Every width declared in the header needs its line here, or callers of that width fail to link.
KELM_NONZERO_FROM_STR(u8)
KELM_NONZERO_FROM_STR(u16)
KELM_NONZERO_FROM_STR(u32)
KELM_NONZERO_FROM_STR(u64)
KELM_NONZERO_FROM_STR(u128)
KELM_NONZERO_FROM_STR(i8)
KELM_NONZERO_FROM_STR(i16)
KELM_NONZERO_FROM_STR(i32)
KELM_NONZERO_FROM_STR(i64)
KELM_NONZERO_FROM_STR(i128)
#undef KELM_NONZERO_FROM_STR

}  // namespace core::str::traits
