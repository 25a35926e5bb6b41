/*
 * Compiles the four buffer capacities that the header declares extern.
 */
#include <core/net/display_buffer.hpp>

namespace core::net::display_buffer {

template struct DisplayBuffer<15>;
template struct DisplayBuffer<21>;
template struct DisplayBuffer<39>;
template struct DisplayBuffer<58>;

}  // namespace core::net::display_buffer
