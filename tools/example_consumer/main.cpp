// An example GenTL consumer: loads a producer (.cti), initialises it, opens
// the system and reports what the producer tells about itself, its
// interfaces and the cameras they reach; then grabs frames from the first
// camera, showing its progress, and saves the last frame as a PNG picture.
//
//     example_consumer <path-to-producer.cti> [--frames N] [--output PATH] [--timeout MS]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "tools/example_consumer/camera_session.h"
#include "tools/example_consumer/frame_grabbing.h"
#include "tools/example_consumer/info_query.h"
#include "tools/producer_loader/producer_library.h"

namespace {

using consumer::ProducerFunctions;
using consumer::ProducerLibrary;

struct NamedCommand {
    int32_t command;
    const char *name;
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

// A failed call as "<status>, last error <code> (<text>)".
std::string Failure(const ProducerFunctions &gentl, GC_ERROR status)
{
    return "failed with " + std::to_string(status) + ", last error " + consumer::LastErrorText(gentl);
}

struct NamedCommands {
    const NamedCommand *begin_;
    const NamedCommand *end_;
    const NamedCommand *begin() const { return begin_; }
    const NamedCommand *end() const { return end_; }
};

template <size_t N>
NamedCommands Commands(const NamedCommand (&commands)[N])
{
    return {commands, commands + N};
}

constexpr NamedCommand kInterfaceCommands[] = {
    {INTERFACE_INFO_ID, "ID"},
    {INTERFACE_INFO_DISPLAYNAME, "Display name"},
    {INTERFACE_INFO_TLTYPE, "Transport layer type"},
};

constexpr NamedCommand kDeviceCommands[] = {
    {DEVICE_INFO_ID, "ID"},
    {DEVICE_INFO_VENDOR, "Vendor"},
    {DEVICE_INFO_MODEL, "Model"},
    {DEVICE_INFO_TLTYPE, "Transport layer type"},
    {DEVICE_INFO_DISPLAYNAME, "Display name"},
    {DEVICE_INFO_ACCESS_STATUS, "Access status"},
    {DEVICE_INFO_USER_DEFINED_NAME, "User-defined name"},
    {DEVICE_INFO_SERIAL_NUMBER, "Serial number"},
    {DEVICE_INFO_VERSION, "Version"},
};

// Prints one information value per command, or why it was not answered.
void PrintInfo(const ProducerFunctions &gentl, const char *title, NamedCommands commands,
               const consumer::InfoFunction &query, const char *indent = "  ")
{
    std::printf("%s%s:\n", indent, title);
    for (const NamedCommand &item : commands) {
        const consumer::InfoAnswer answer = consumer::QueryInfo(query, item.command);
        if (answer.status == GC_ERR_SUCCESS)
            std::printf("%s  %-22s %s\n", indent, item.name, answer.value.c_str());
        else
            std::printf("%s  %-22s not answered: %s\n", indent, item.name, Failure(gentl, answer.status).c_str());
    }
}

// An ID from one of the *GetID functions: size first, then the text.
template <typename Query>
std::string QueryID(Query &&query, GC_ERROR &status)
{
    size_t size = 0;
    status = query(nullptr, &size);
    if (status != GC_ERR_SUCCESS)
        return {};
    std::string id(size, '\0');
    status = query(id.data(), &size);
    id.resize(id.find('\0'));
    return id;
}

// The interface's devices: the list, each device's information.
void ListDevices(const ProducerFunctions &gentl, IF_HANDLE hIface)
{
    const GC_ERROR update = gentl.IFUpdateDeviceList(hIface, nullptr, 1000);
    if (update != GC_ERR_SUCCESS) {
        std::printf("  Updating the device list %s\n", Failure(gentl, update).c_str());
        return;
    }
    uint32_t count = 0;
    const GC_ERROR numbered = gentl.IFGetNumDevices(hIface, &count);
    if (numbered != GC_ERR_SUCCESS) {
        std::printf("  Counting the devices %s\n", Failure(gentl, numbered).c_str());
        return;
    }
    if (count == 0) {
        std::printf("  No camera found on this interface.\n");
        return;
    }
    std::printf("  %u device(s):\n", count);
    for (uint32_t index = 0; index < count; ++index) {
        GC_ERROR status = GC_ERR_SUCCESS;
        const std::string id =
            QueryID([&](char *text, size_t *size) { return gentl.IFGetDeviceID(hIface, index, text, size); }, status);
        if (status != GC_ERR_SUCCESS) {
            std::printf("  Device %u: its ID %s\n", index, Failure(gentl, status).c_str());
            continue;
        }
        const std::string title = "Device " + std::to_string(index);
        PrintInfo(
            gentl, title.c_str(), Commands(kDeviceCommands),
            [&](int32_t command, INFO_DATATYPE *type, void *buffer, size_t *size) {
                return gentl.IFGetDeviceInfo(hIface, id.c_str(), command, type, buffer, size);
            },
            "    ");
    }
}

// The system's interfaces: the list, each one's information, and for each
// one that opens, its devices.
void ListInterfaces(const ProducerFunctions &gentl, TL_HANDLE hTL)
{
    const GC_ERROR update = gentl.TLUpdateInterfaceList(hTL, nullptr, 1000);
    uint32_t count = 0;
    const GC_ERROR numbered = update == GC_ERR_SUCCESS ? gentl.TLGetNumInterfaces(hTL, &count) : update;
    if (numbered != GC_ERR_SUCCESS) {
        std::printf("Listing the interfaces %s\n", Failure(gentl, numbered).c_str());
        return;
    }
    std::printf("%u interface(s):\n", count);
    for (uint32_t index = 0; index < count; ++index) {
        GC_ERROR status = GC_ERR_SUCCESS;
        const std::string id =
            QueryID([&](char *text, size_t *size) { return gentl.TLGetInterfaceID(hTL, index, text, size); }, status);
        if (status != GC_ERR_SUCCESS) {
            std::printf("Interface %u: its ID %s\n", index, Failure(gentl, status).c_str());
            continue;
        }
        const std::string title = "Interface " + std::to_string(index);
        PrintInfo(gentl, title.c_str(), Commands(kInterfaceCommands),
                  [&](int32_t command, INFO_DATATYPE *type, void *buffer, size_t *size) {
                      return gentl.TLGetInterfaceInfo(hTL, id.c_str(), command, type, buffer, size);
                  });

        IF_HANDLE hIface = nullptr;
        const GC_ERROR opened = gentl.TLOpenInterface(hTL, id.c_str(), &hIface);
        if (opened != GC_ERR_SUCCESS) {
            std::printf("  Opening the interface %s\n", Failure(gentl, opened).c_str());
            continue;
        }
        std::printf("  Opened the interface.\n");
        ListDevices(gentl, hIface);
        const GC_ERROR closed = gentl.IFClose(hIface);
        if (closed == GC_ERR_SUCCESS)
            std::printf("  Closed the interface.\n");
        else
            std::printf("  Closing the interface %s\n", Failure(gentl, closed).c_str());
    }
}

// The system module: its information, its interfaces, then closed again.
// Returns false when it cannot be opened or closed.
bool ExploreSystem(const ProducerFunctions &gentl)
{
    TL_HANDLE hTL = nullptr;
    const GC_ERROR opened = gentl.TLOpen(&hTL);
    if (opened != GC_ERR_SUCCESS) {
        std::printf("TLOpen %s\n", Failure(gentl, opened).c_str());
        return false;
    }
    std::printf("Opened the system.\n");
    PrintInfo(
        gentl, "System information", Commands(kTransportLayerCommands),
        [&](int32_t command, INFO_DATATYPE *type, void *buffer, size_t *size) {
            return gentl.TLGetInfo(hTL, command, type, buffer, size);
        },
        "");
    ListInterfaces(gentl, hTL);
    const GC_ERROR closed = gentl.TLClose(hTL);
    if (closed != GC_ERR_SUCCESS) {
        std::printf("TLClose %s\n", Failure(gentl, closed).c_str());
        return false;
    }
    std::printf("Closed the system.\n");
    return true;
}

int Run(const std::string &path, const consumer::GrabOptions &grab)
{
    std::printf("Loading producer %s\n", path.c_str());
    ProducerLibrary library(path);
    const ProducerFunctions &gentl = library.functions();
    std::printf("Resolved all %zu GenTL functions.\n", library.functionNames().size());

    const GC_ERROR initStatus = gentl.GCInitLib();
    if (initStatus != GC_ERR_SUCCESS) {
        std::printf("GCInitLib %s\n", Failure(gentl, initStatus).c_str());
        return 1;
    }
    std::printf("GCInitLib succeeded; last error %s\n", consumer::LastErrorText(gentl).c_str());

    PrintInfo(
        gentl, "Transport layer information", Commands(kTransportLayerCommands),
        [&gentl](int32_t command, INFO_DATATYPE *type, void *buffer, size_t *size) {
            return gentl.GCGetInfo(command, type, buffer, size);
        },
        "");
    const bool explored = ExploreSystem(gentl);
    const bool grabbed = explored && consumer::GrabFrames(gentl, grab);

    const GC_ERROR closeStatus = gentl.GCCloseLib();
    if (closeStatus != GC_ERR_SUCCESS) {
        std::printf("GCCloseLib failed with %d\n", closeStatus);
        return 1;
    }
    std::printf("GCCloseLib succeeded.\n");
    return grabbed ? 0 : 1;
}

// The value of --frames or --timeout: a positive number.
std::optional<uint64_t> PositiveNumber(const std::string &text)
{
    char *end = nullptr;
    const unsigned long long count = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || count == 0)
        return std::nullopt;
    return count;
}

struct Arguments {
    std::string producerPath;
    consumer::GrabOptions grab;
};

std::optional<Arguments> ParseArguments(int argc, char **argv)
{
    Arguments arguments;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--frames" && hasValue) {
            const std::optional<uint64_t> count = PositiveNumber(argv[++index]);
            if (!count)
                return std::nullopt;
            arguments.grab.frames = *count;
        } else if (argument == "--timeout" && hasValue) {
            const std::optional<uint64_t> timeout = PositiveNumber(argv[++index]);
            if (!timeout)
                return std::nullopt;
            arguments.grab.frameTimeoutMs = *timeout;
        } else if (argument == "--output" && hasValue) {
            arguments.grab.picturePath = argv[++index];
        } else if (arguments.producerPath.empty() && argument.rfind("--", 0) != 0) {
            arguments.producerPath = argument;
        } else {
            return std::nullopt;
        }
    }
    if (arguments.producerPath.empty())
        return std::nullopt;
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Arguments> arguments = ParseArguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr,
                     "usage: %s <producer.cti> [--frames N] [--output PATH] [--timeout MS]\n"
                     "  --frames N     frames to grab (default %llu)\n"
                     "  --output PATH  where the last frame is saved as a PNG picture (default %s)\n"
                     "  --timeout MS   how long to wait for a frame before giving up (default %llu)\n",
                     argv[0], static_cast<unsigned long long>(consumer::GrabOptions{}.frames),
                     consumer::GrabOptions{}.picturePath.c_str(),
                     static_cast<unsigned long long>(consumer::GrabOptions{}.frameTimeoutMs));
        return 2;
    }
    try {
        return Run(arguments->producerPath, arguments->grab);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "example_consumer: %s\n", error.what());
        return 1;
    }
}
