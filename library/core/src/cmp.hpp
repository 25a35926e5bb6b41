// `core::cmp::Ordering`: the result of a comparison, one signed byte.
#pragma once

#include <core/primitive.hpp>

namespace core::cmp {

enum class Ordering : i8 { Less = -1, Equal = 0, Greater = 1 };
static_assert(sizeof(Ordering) == 1);

}  // namespace core::cmp
