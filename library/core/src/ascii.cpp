/*
 * Display writes the escape's text unpadded; Debug writes a fixed text, stopping if the first
 * write returns true, meaning failure.
 */
#include <core/ascii.hpp>

bool core::fmt::Display<::core::ascii::EscapeDefault>::fmt(const void* value, Formatter& f) {
    return f.write_str(static_cast<const ::core::ascii::EscapeDefault*>(value)->inner.as_str());
}
bool core::fmt::Debug<::core::ascii::EscapeDefault>::fmt(const void*, Formatter& f) {
    return f.write_str("EscapeDefault") || f.write_str(" { .. }");
}
