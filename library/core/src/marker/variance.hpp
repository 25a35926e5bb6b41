// Zero-sized lifetime-variance markers; their Debug forms are their names.
#pragma once

#include <core/fmt/traits.hpp>

namespace core::marker::variance {

struct PhantomCovariantLifetime {};
struct PhantomContravariantLifetime {};
struct PhantomInvariantLifetime {};

}  // namespace core::marker::variance

KELM_FMT_FORM(core::fmt::Debug, ::core::marker::variance::PhantomCovariantLifetime);
KELM_FMT_FORM(core::fmt::Debug, ::core::marker::variance::PhantomContravariantLifetime);
KELM_FMT_FORM(core::fmt::Debug, ::core::marker::variance::PhantomInvariantLifetime);
