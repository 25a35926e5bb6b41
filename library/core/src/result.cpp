// The failure of `Result::unwrap` and `Result::expect` on an error value.
#include <core/result.hpp>

#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>

namespace core::result {

void unwrap_failed(const u8* text, usize len, ::core::panicking::DebugObject error,
                   const ::core::panic::location::Location* loc) {
    ::core::panicking::panic_fmt(::core::fmt::format_args<"{}: {:?}">(Str(text, len), error), loc);
}

}  // namespace core::result
