/*
 * Prints each variance marker as its bare type name. The markers hold no data, so the value
 * pointer is ignored and the text goes straight to the sink, without padding.
 */
#include <core/marker/variance.hpp>

#include <core/fmt/rt.hpp>

namespace core::fmt {

bool Debug<::core::marker::variance::PhantomCovariantLifetime>::fmt(const void*, Formatter& f) {
    return f.write_str(Str("PhantomCovariantLifetime"));
}
bool Debug<::core::marker::variance::PhantomContravariantLifetime>::fmt(const void*, Formatter& f) {
    return f.write_str(Str("PhantomContravariantLifetime"));
}
bool Debug<::core::marker::variance::PhantomInvariantLifetime>::fmt(const void*, Formatter& f) {
    return f.write_str(Str("PhantomInvariantLifetime"));
}

}  // namespace core::fmt
