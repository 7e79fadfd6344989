// The soak: the simulated-board library loaded as a consumer loads it, each
// of its cameras driven at random by a control thread while streaming
// threads receive its images, for a time or a number of steps. Prints the
// frames delivered and lost and every error; exits non-zero on any.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/frame_rate_setting.h"
#include "tools/camera_registers.h"
#include "tools/producer_loader/producer_library.h"
#include "tools/soak/camera_soak.h"
#include "tools/soak/soak_report.h"

namespace {

constexpr const char *kInterfaceID = "Veltra XELO GenTL Interface Module";
// The simulated board's camera ports.
constexpr unsigned kBoardCameras = 2;
// With no control step anywhere for this long, the run is hung.
constexpr auto kHangLimit = std::chrono::seconds(120);

struct Options {
    uint64_t seed = std::random_device{}();
    double seconds = 600;
    uint64_t steps = 0;
    unsigned cameras = 2;
    unsigned threads = 2;
    std::string library = SOAK_SIM_LIBRARY_PATH;
};

void PrintUsage()
{
    std::printf("usage: producer_soak [--seed N] [--duration SECONDS] [--steps N] [--cameras 1-2] [--threads N]\n"
                "                     [--library PATH]\n"
                "  --duration  how long the control threads run (default 600 s)\n"
                "  --steps     at most this many control steps per camera (default: no limit)\n"
                "  --cameras   cameras of the simulated board, each with its control thread (default 2)\n"
                "  --threads   streaming threads per camera (default 2)\n");
}

bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int index = 1; index < argc; ++index) {
        const std::string name = argv[index];
        if (name == "--help" || name == "-h") {
            PrintUsage();
            std::exit(0);
        }
        if (index + 1 >= argc)
            return false;
        const char *value = argv[++index];
        char *end = nullptr;
        if (name == "--seed")
            options.seed = std::strtoull(value, &end, 0);
        else if (name == "--duration")
            options.seconds = std::strtod(value, &end);
        else if (name == "--steps")
            options.steps = std::strtoull(value, &end, 0);
        else if (name == "--cameras")
            options.cameras = static_cast<unsigned>(std::strtoul(value, &end, 0));
        else if (name == "--threads")
            options.threads = static_cast<unsigned>(std::strtoul(value, &end, 0));
        else if (name == "--library")
            options.library = value;
        else
            return false;
        if (end != nullptr && *end != '\0')
            return false;
    }
    return options.cameras >= 1 && options.cameras <= kBoardCameras && options.threads >= 1 && options.seconds > 0;
}

bool Succeeded(GC_ERROR status, const char *call, soak::SoakReport &report)
{
    if (status == GC_ERR_SUCCESS)
        return true;
    report.Violation(std::string(call) + " returned " + std::to_string(status));
    return false;
}

std::vector<std::string> DeviceIDs(const consumer::ProducerFunctions &gentl, IF_HANDLE hIface, soak::SoakReport &report)
{
    std::vector<std::string> ids;
    uint32_t count = 0;
    if (!Succeeded(gentl.IFUpdateDeviceList(hIface, nullptr, 5000), "IFUpdateDeviceList", report) ||
        !Succeeded(gentl.IFGetNumDevices(hIface, &count), "IFGetNumDevices", report))
        return ids;
    for (uint32_t index = 0; index < count; ++index) {
        char id[256] = {};
        size_t size = sizeof id;
        if (Succeeded(gentl.IFGetDeviceID(hIface, index, id, &size), "IFGetDeviceID", report))
            ids.emplace_back(id);
    }
    return ids;
}

// Ends the process when no control step finishes for too long, naming what
// each camera's control thread was doing.
void WatchForHang(const std::atomic<bool> &done, const soak::SoakReport &report,
                  const std::vector<std::unique_ptr<soak::CameraSoak>> &cameras)
{
    uint64_t lastSteps = report.Steps();
    auto lastProgress = std::chrono::steady_clock::now();
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const uint64_t steps = report.Steps();
        const auto now = std::chrono::steady_clock::now();
        if (steps != lastSteps) {
            lastSteps = steps;
            lastProgress = now;
            continue;
        }
        if (now - lastProgress < kHangLimit || done)
            continue;
        std::fprintf(stderr, "soak: error: no control step finished for %lld s; hung in:\n",
                     static_cast<long long>(kHangLimit.count()));
        for (const auto &camera : cameras)
            std::fprintf(stderr, "soak:   %s: %s\n", camera->DeviceID().c_str(), camera->CurrentAction());
        std::fflush(stderr);
        std::_Exit(3);
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        PrintUsage();
        return 2;
    }
    // The simulated cameras send at the rate the library reads from the same
    // environment.
    const double frameRate = sim::FrameRateFromEnvironment();
    const bool aboveCameraMaximum = frameRate > camera_limit::kMaximumFrameRate;
    std::printf("soak: seed %llu, %u cameras, %u streaming threads each, %g s%s, %g frames/s%s\n",
                static_cast<unsigned long long>(options.seed), options.cameras, options.threads, options.seconds,
                options.steps != 0 ? (", at most " + std::to_string(options.steps) + " steps").c_str() : "", frameRate,
                aboveCameraMaximum ? " (above the camera's maximum)" : "");
    std::fflush(stdout);

    // The library reads the board from the environment when it is first
    // initialised.
    setenv("VELTRA_SIM_BOARD", "imx8mp-isi", 1);
    setenv("VELTRA_SIM_CAMERAS", std::to_string(options.cameras).c_str(), 1);
    std::unique_ptr<consumer::ProducerLibrary> library;
    try {
        library = std::make_unique<consumer::ProducerLibrary>(options.library);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "soak: %s\n", error.what());
        return 2;
    }
    const consumer::ProducerFunctions &gentl = library->functions();

    soak::SoakReport report(aboveCameraMaximum);
    TL_HANDLE hTL = nullptr;
    IF_HANDLE hIface = nullptr;
    std::vector<std::unique_ptr<soak::CameraSoak>> cameras;
    if (Succeeded(gentl.GCInitLib(), "GCInitLib", report) && Succeeded(gentl.TLOpen(&hTL), "TLOpen", report) &&
        Succeeded(gentl.TLUpdateInterfaceList(hTL, nullptr, 5000), "TLUpdateInterfaceList", report) &&
        Succeeded(gentl.TLOpenInterface(hTL, kInterfaceID, &hIface), "TLOpenInterface", report)) {
        const std::vector<std::string> ids = DeviceIDs(gentl, hIface, report);
        if (ids.size() != options.cameras)
            report.Violation("the board has " + std::to_string(ids.size()) + " cameras, not " +
                             std::to_string(options.cameras));
        for (size_t index = 0; index < ids.size(); ++index)
            cameras.push_back(std::make_unique<soak::CameraSoak>(
                gentl, hIface, ids[index], options.seed * 1000003 + index * 7919, options.threads, report));
    }

    std::atomic<bool> done{false};
    std::thread watchdog([&] { WatchForHang(done, report, cameras); });
    for (auto &camera : cameras)
        camera->Open();
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(options.seconds));
    std::atomic<bool> stopStreaming{false};
    std::vector<std::thread> controllers;
    std::vector<std::thread> streamers;
    for (auto &camera : cameras) {
        controllers.emplace_back([&, camera = camera.get()] { camera->RunControl(deadline, options.steps); });
        for (unsigned thread = 0; thread < options.threads; ++thread)
            streamers.emplace_back([&, camera = camera.get(), thread] { camera->RunStreaming(thread, stopStreaming); });
    }
    for (std::thread &controller : controllers)
        controller.join();
    stopStreaming = true;
    for (std::thread &streamer : streamers)
        streamer.join();
    for (auto &camera : cameras)
        camera->Close();
    done = true;
    watchdog.join();
    cameras.clear();
    Succeeded(gentl.GCCloseLib(), "GCCloseLib", report);

    report.Print(std::cout);
    std::printf("soak: seed %llu; replay with --seed %llu --duration %g --cameras %u --threads %u\n",
                static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(options.seed),
                options.seconds, options.cameras, options.threads);
    return report.Violations() == 0 ? 0 : 1;
}
