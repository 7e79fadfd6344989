// Lets the library file be started as a program: it then prints its version
// banner and ends. Linked only into the library itself.

#include <cstdio>
#include <cstdlib>

#include "composition/build_info.h"
#include "composition/product_identity.h"

#if defined(__x86_64__)
#define PROGRAM_INTERPRETER "/lib64/ld-linux-x86-64.so.2"
// The kernel starts the entry point with the stack aligned for a call, not as
// the callee of one: realign it before anything else runs.
#define ENTRY_POINT_ATTRIBUTES __attribute__((force_align_arg_pointer, noreturn))
#elif defined(__aarch64__)
#define PROGRAM_INTERPRETER "/lib/ld-linux-aarch64.so.1"
#define ENTRY_POINT_ATTRIBUTES __attribute__((noreturn))
#else
#error "No program interpreter known for this architecture"
#endif

// Names the dynamic loader in the file, so that the kernel can start it.
extern "C" const char producerProgramInterpreter[] __attribute__((section(".interp"), used)) = PROGRAM_INTERPRETER;

extern "C" ENTRY_POINT_ATTRIBUTES void PrintVersionBanner()
{
    std::printf("%s by %s\n", composition::kProductDisplayName, composition::kProductVendor);
    std::printf("Version %s\n", composition::kProductVersion);
    std::printf("Tag: %s\n", composition::kProductTag);
    std::printf("Commit: %s\n", kBuildCommit);
    std::printf("Date: %s\n", kBuildDate);
    std::fflush(stdout);
    std::_Exit(0);
}
