#include <sys/stat.h>

#include <filesystem>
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

// The program's file, named by the link /proc/self/exe. Under an emulator
// such as qemu-user, reading the link names the emulated program, whereas a
// stat through the link reaches the emulator's own file.
std::string ProgramFile()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Linked into this test program, the code's own file is the program.
TEST(GetModulePath, FormsOfTheFileThatHoldsTheCode)
{
    const std::string path = GetModulePath(kModulePath);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(SameFile(path, ProgramFile())) << path << " is not " << ProgramFile();

    const std::string directory = GetModulePath(kModuleDirectory);
    const std::string name = GetModulePath(kModuleFileName);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_TRUE(SameFile(directory + "/" + name, path)) << directory << " + " << name;
    EXPECT_EQ(GetModulePath(0), path);
    EXPECT_EQ(GetModulePath(4), path);
}

} // namespace
