#pragma once

#include <string>

// The camera's GenApi description, built over the camera register table.
std::string CameraGenApiDocument();
