/*
 * Defines the power table, its rows pulled in from the included text.
 */
#include <core/num/imp/dec2flt/table.hpp>

namespace core::num::imp::dec2flt::table {

const u64 POWER_OF_FIVE_128[LARGEST_POWER_OF_FIVE - SMALLEST_POWER_OF_FIVE + 1][2] = {
#include "power_of_five_128.inc"
};

}  // namespace core::num::imp::dec2flt::table
