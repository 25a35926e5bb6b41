// Numbers: decimal text to floats, correctly rounded, and back through the
// shortest form that reads back to the same value.
#include <core/fmt/builder.hpp>
#include <core/fmt/float.hpp>
#include <core/num/float_parse.hpp>
#include <core/num/int_parse.hpp>
#include <vesk/io/stdio.hpp>

using core::fmt::format_args;
using core::str::traits::FromStr;
using vesk::io::stdio::_print;

void tour_numbers() {
    f64 tenth = FromStr<f64>::from_str("0.1").value();
    f64 sum = tenth + FromStr<f64>::from_str("2e-1").value();
    _print(format_args<"0.1 + 2e-1 = {} ({:e})\n">(sum, sum));
    f32 third = FromStr<f32>::from_str("0.333333333333333333333333").value();
    f16 big = FromStr<f16>::from_str("65519").value();
    _print(format_args<"{:?} {:?} {}\n">(third, big, FromStr<f64>::from_str("-1e400").value()));
    auto bad = FromStr<f64>::from_str("1_000");
    auto count = FromStr<u32>::from_str("4294967296");
    if (bad.is_err() && count.is_err()) _print(format_args<"{}; {}\n">(bad.error(), count.error()));
}
