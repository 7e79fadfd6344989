#pragma once

#include <string>

// Forms of the library's own file path.
enum ModulePathForm {
    kModulePath = 1,      // the whole path
    kModuleDirectory = 2, // its directory part
    kModuleFileName = 3,  // its file name
};

// The path of the library file as the dynamic loader knows it, in the given
// form (any other value gives the whole path). Empty when it cannot be found.
std::string GetModulePath(int form);
