#include "gentl/module_path.h"

#include <dlfcn.h>
#include <libgen.h>

#include <vector>

#include "gentl/trace.h"

namespace {

// dirname and basename may modify their argument: they work on a copy.
std::string PathPart(const std::string &path, char *(*part)(char *))
{
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return part(copy.data());
}

} // namespace

std::string GetModulePath(int form)
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&GetModulePath), &info) == 0 || info.dli_fname == nullptr) {
        if (IsTraceEnabled(kTraceModulePath, 2)) {
            const char *error = ::dlerror();
            TraceLine("dladdr failed: %s", error != nullptr ? error : "");
        }
        return {};
    }
    const std::string path = info.dli_fname;
    switch (form) {
    case kModuleDirectory:
        return PathPart(path, ::dirname);
    case kModuleFileName:
        return PathPart(path, ::basename);
    default:
        return path;
    }
}
