// The scalar names at global scope, for test programs, the tour and the
// benchmarks (the build includes this header first in each of them). The
// public headers themselves declare nothing at global scope.
#pragma once

#include <core/primitive.hpp>

using core::f16;
using core::f32;
using core::f64;
using core::i128;
using core::i16;
using core::i32;
using core::i64;
using core::i8;
using core::isize;
using core::u128;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
