// Video start-up as main calls it: CreateHostDevice (gpu/host_device.h).
#pragma once

#include "gpu/host_device.h"
