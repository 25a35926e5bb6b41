#include <core/panic/location.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/fmt.hpp>

namespace core::panic::location {

std::strong_ordering partial_cmp(const Location& a, const Location& b) {
    usize n = a.file.len < b.file.len ? a.file.len : b.file.len;
    for (usize i = 0; i < n; i++)
        if (a.file.ptr[i] != b.file.ptr[i]) return a.file.ptr[i] <=> b.file.ptr[i];
    if (auto c = a.file.len <=> b.file.len; c != 0) return c;
    if (auto c = a.line <=> b.line; c != 0) return c;
    return a.col <=> b.col;
}

}  // namespace core::panic::location

namespace core::fmt {

bool Display<::core::panic::location::Location>::fmt(const void* value, Formatter& f) {
    auto loc = static_cast<const ::core::panic::location::Location*>(value);
    return f.write_fmt(format_args<"{}:{}:{}">(loc->file, loc->line, loc->col));
}

bool Debug<::core::panic::location::Location>::fmt(const void* value, Formatter& f) {
    auto loc = static_cast<const ::core::panic::location::Location*>(value);
    return f.debug_struct(Str("Location"))
        .field(Str("file"), loc->file)
        .field(Str("line"), loc->line)
        .field(Str("column"), loc->col)
        .finish();
}

}  // namespace core::fmt
