/*
 * Defines the one fixed error message for names that contain a NUL byte.
 */
#include <vesk/sys/helpers/small_c_string.hpp>

namespace vesk::sys::helpers::small_c_string {

const ::vesk::io::error::StaticErrorMessage NUL_ERR =
    KELM_IO_CONST_ERROR(InvalidInput, "file name contained an unexpected NUL byte");

}  // namespace vesk::sys::helpers::small_c_string
