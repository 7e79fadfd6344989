#include <cstdio>
#include <cstdlib>

extern "C" void PrintVersionBanner()
{
    std::puts("GenTL producer");
    std::fflush(stdout);
    std::_Exit(0);
}
