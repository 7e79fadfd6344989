#include <exception>
#include <iostream>

#include "tools/camera_genapi_gen/camera_genapi_document.h"

// Writes the camera's GenApi description to standard output.
int main()
{
    try {
        std::cout << CameraGenApiDocument();
    } catch (const std::exception &error) {
        std::cerr << "camera_genapi_gen: " << error.what() << "\n";
        return 1;
    }
    return std::cout.good() ? 0 : 1;
}
