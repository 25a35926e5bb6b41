// `vesk::sys::net`: the platform half of networking.
#pragma once

#include <vesk/sys/net/connection.hpp>
