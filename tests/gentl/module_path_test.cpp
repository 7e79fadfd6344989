#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "gentl/module_path.h"

namespace {

bool SameFile(const std::string &a, const std::string &b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Linked into this test program, the code's own file is the program.
TEST(GetModulePath, FormsOfTheFileThatHoldsTheCode)
{
    const std::string path = GetModulePath(kModulePath);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(SameFile(path, "/proc/self/exe")) << path;

    const std::string directory = GetModulePath(kModuleDirectory);
    const std::string name = GetModulePath(kModuleFileName);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_TRUE(SameFile(directory + "/" + name, path)) << directory << " + " << name;
    EXPECT_EQ(GetModulePath(0), path);
    EXPECT_EQ(GetModulePath(4), path);
}

} // namespace
