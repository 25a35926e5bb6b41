/*
 * Orders source locations and writes their Display and Debug forms. The comparison goes from file
 * to line to column and stops at the first difference; the header's == and <=> operators are both
 * built on it, so they agree with each other.
 */
#include <core/panic/location.hpp>

#include <core/fmt/builder.hpp>
#include <core/fmt/builders.hpp>
#include <core/fmt.hpp>

namespace core::panic::location {

namespace {
template <class T>
::core::cmp::Ordering order(T a, T b) {
    return a < b ? ::core::cmp::Ordering::Less : a > b ? ::core::cmp::Ordering::Greater : ::core::cmp::Ordering::Equal;
}
}  // namespace

::core::option::Option<::core::cmp::Ordering> Location::partial_cmp(const Location& other) const {
    // Only the common length is compared byte by byte, which keeps the reads inside both names.
    usize n = file.len < other.file.len ? file.len : other.file.len;
    for (usize i = 0; i < n; i++)
        if (file.ptr[i] != other.file.ptr[i]) return order(file.ptr[i], other.file.ptr[i]);
    // Reached when one name is a prefix of the other: "a.rs" sorts before "a.rsx", whatever their
    // lines are.
    if (file.len != other.file.len) return order(file.len, other.file.len);
    if (line != other.line) return order(line, other.line);
    return order(col, other.col);
}

}  // namespace core::panic::location

namespace core::fmt {

bool Display<::core::panic::location::Location>::fmt(const void* value, Formatter& f) {
    auto loc = static_cast<const ::core::panic::location::Location*>(value);
    // Gives text such as src/a.rs:12:5.
    return f.write_fmt(format_args<"{}:{}:{}">(loc->file, loc->line, loc->col));
}

bool Debug<::core::panic::location::Location>::fmt(const void* value, Formatter& f) {
    auto loc = static_cast<const ::core::panic::location::Location*>(value);
    // The col member is shown under the label "column".
    return f.debug_struct(Str("Location"))
        .field(Str("file"), loc->file)
        .field(Str("line"), loc->line)
        .field(Str("column"), loc->col)
        .finish();
}

}  // namespace core::fmt
