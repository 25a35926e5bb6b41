/*
 * Prints the panic headline by chaining writes into one formatter, where true means failure, so
 * the message is reached only once the prefix and location are out.
 */
#include <core/panic/panic_info.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>

namespace core::fmt {

bool Display<::core::panic::panic_info::PanicInfo>::fmt(const void* value, Formatter& f) {
    auto info = static_cast<const ::core::panic::panic_info::PanicInfo*>(value);
    if (f.write_str(Str("panicked at "))) return true;
    if (Display<::core::panic::location::Location>::fmt(info->location, f)) return true;
    if (f.write_str(Str(":\n"))) return true;
    return f.write_fmt(*info->message);
}

}  // namespace core::fmt
