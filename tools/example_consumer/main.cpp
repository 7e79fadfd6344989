// An example GenTL consumer: loads a producer (.cti), initialises it and
// reports what the producer tells about itself.
//
//     example_consumer <path-to-producer.cti>

#include <cstdio>
#include <exception>
#include <string>

#include "tools/example_consumer/info_query.h"
#include "tools/producer_loader/producer_library.h"

namespace {

using consumer::ProducerFunctions;
using consumer::ProducerLibrary;

struct NamedCommand {
    int32_t command;
    const char* name;
};

constexpr NamedCommand kTransportLayerCommands[] = {
    {TL_INFO_ID, "ID"},
    {TL_INFO_VENDOR, "Vendor"},
    {TL_INFO_MODEL, "Model"},
    {TL_INFO_VERSION, "Version"},
    {TL_INFO_TLTYPE, "Transport layer type"},
    {TL_INFO_NAME, "File name"},
    {TL_INFO_PATHNAME, "Path"},
    {TL_INFO_DISPLAYNAME, "Display name"},
    {TL_INFO_CHAR_ENCODING, "Character encoding"},
    {TL_INFO_GENTL_VER_MAJOR, "GenTL version major"},
    {TL_INFO_GENTL_VER_MINOR, "GenTL version minor"},
};

// The calling thread's last error as "<code> (<text>)".
std::string LastError(const ProducerFunctions& gentl)
{
    GC_ERROR code = GC_ERR_SUCCESS;
    char text[512] = {};
    size_t size = sizeof text;
    const GC_ERROR status = gentl.GCGetLastError(&code, text, &size);
    if (status != GC_ERR_SUCCESS)
        return "unavailable (GCGetLastError answered " + std::to_string(status) + ")";
    return std::to_string(code) + " (" + text + ")";
}

// A failed call as "<status>, last error <code> (<text>)".
std::string Failure(const ProducerFunctions& gentl, GC_ERROR status)
{
    return "failed with " + std::to_string(status) + ", last error " + LastError(gentl);
}

void PrintTransportLayerInfo(const ProducerFunctions& gentl)
{
    std::printf("Transport layer information:\n");
    const consumer::InfoFunction query = [&gentl](int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) {
        return gentl.GCGetInfo(command, type, buffer, size);
    };
    for (const NamedCommand& item : kTransportLayerCommands) {
        const consumer::InfoAnswer answer = consumer::QueryInfo(query, item.command);
        if (answer.status == GC_ERR_SUCCESS)
            std::printf("  %-22s %s\n", item.name, answer.value.c_str());
        else
            std::printf("  %-22s not answered: %s\n", item.name, Failure(gentl, answer.status).c_str());
    }
}

int Run(const std::string& path)
{
    std::printf("Loading producer %s\n", path.c_str());
    ProducerLibrary library(path);
    const ProducerFunctions& gentl = library.functions();
    std::printf("Resolved all %zu GenTL functions.\n", library.functionNames().size());

    const GC_ERROR initStatus = gentl.GCInitLib();
    if (initStatus != GC_ERR_SUCCESS) {
        std::printf("GCInitLib %s\n", Failure(gentl, initStatus).c_str());
        return 1;
    }
    std::printf("GCInitLib succeeded; last error %s\n", LastError(gentl).c_str());

    PrintTransportLayerInfo(gentl);

    const GC_ERROR closeStatus = gentl.GCCloseLib();
    if (closeStatus != GC_ERR_SUCCESS) {
        std::printf("GCCloseLib failed with %d\n", closeStatus);
        return 1;
    }
    std::printf("GCCloseLib succeeded.\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <producer.cti>\n", argv[0]);
        return 2;
    }
    try {
        return Run(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "example_consumer: %s\n", error.what());
        return 1;
    }
}
