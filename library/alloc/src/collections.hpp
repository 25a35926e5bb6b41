// `alloc::collections`: the reservation error shared by every container.
#pragma once

#include <alloc/collections/try_reserve_error.hpp>
