/*
 * Displays an unpaired surrogate as bare lower-case hex after a fixed text, so 0xD800 ends in
 * d800.
 */
#include <core/char/decode.hpp>

#include <core/fmt.hpp>
#include <core/fmt/builder.hpp>

bool core::fmt::Display<::core::char_::decode::DecodeUtf16Error>::fmt(const void* value, Formatter& f) {
    u16 code = static_cast<const ::core::char_::decode::DecodeUtf16Error*>(value)->code;
    return f.write_fmt(format_args<"unpaired surrogate found: {:x}">(code));
}
