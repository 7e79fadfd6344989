#pragma once

#include "gentl/framework/system_mcm.h"

// The system module's interface factory of the product: the camera device's
// Interface over a camera device manager of the board's cameras.
InterfaceFactory CameraInterfaceFactory();
