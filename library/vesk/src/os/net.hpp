// `vesk::os::net`: the Linux socket extensions.
#pragma once

#include <vesk/os/net/linux_ext.hpp>
