/*
 * Formats the hasher's keys without reading the value, so neither key leaks.
 */
#include <vesk/hash/random.hpp>

#include <core/fmt/builders.hpp>

bool core::fmt::Debug<::vesk::hash::random::RandomState>::fmt(const void*, Formatter& f) {
    return f.debug_struct("RandomState").finish_non_exhaustive();
}
