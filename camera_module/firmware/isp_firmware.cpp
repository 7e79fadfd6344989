#include "camera_module/firmware/isp_firmware.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include "camera_mcu/bus_device.h"
#include "camera_module/camera_module_log.h"
#include "camera_module/firmware/lane_datarate.h"
#include "data/isp_firmware_data.h"
#include "isp_registers/isp_sensor.h"
#include "platform/never_destroyed.h"

namespace IspFirmware {
namespace {

using camera_module_log::Hex;
using camera_module_log::LoggerLevel;

constexpr std::uint16_t ExpectedChipVersion = 0x0265;
constexpr std::uint16_t ExpectedManufacturerId = 0x0006;
constexpr std::uint16_t BootdataWindow = 0x8000;
constexpr std::uint64_t BootdataWindowSize = 8192;
constexpr std::uint16_t StagePllSetUp = 1;
constexpr std::uint16_t StagePllDone = 2;
constexpr std::uint16_t StageBootFinished = 0xFFFF;
// PREVIEW_DIV_SPI, whatever the PLL table's SPI column says.
constexpr std::uint32_t SpiDivider = 0x0000007C;
constexpr auto StageTimeout = std::chrono::seconds(2);
// How far the row chosen may lie from the lane data rate without a warning.
constexpr double PllRowTolerance = 0.01;
// A build without the camera's firmware image meeting a real, cold ISP.
constexpr const char *NoRealFirmware =
    "ISP firmware upload refused: this build embeds no real ISP firmware, only a synthetic image that boots the "
    "simulated ISP alone. Build the producer with the camera's firmware image, its descriptor and its CSI PLL "
    "table (PRODUCER_ISP_FIRMWARE_IMAGE, PRODUCER_ISP_FIRMWARE_DESCRIPTOR, PRODUCER_ISP_PLL_TABLE)";

// The registers read before deciding whether to upload.
struct BootState {
    std::uint16_t chipVersion;
    std::uint16_t manufacturerId;
    std::uint16_t firmwareId;
    std::uint16_t stage;
    std::uint16_t checksum;
};

const GenTLProducer::DeviceLog &logOf(const UploadSources &sources)
{
    static platform::NeverDestroyed<const GenTLProducer::DeviceLog> unnamed(GenTLProducer::CameraModuleLogger, "");
    return sources.log ? *sources.log : unnamed.get();
}

BootState readBootState(IspSensor &isp, const GenTLProducer::DeviceLog &log)
{
    const auto logged = [&](const char *label, std::uint16_t value) {
        log.Write(LoggerLevel::Verbose, label, Hex{value});
        return value;
    };
    BootState state{};
    state.chipVersion = logged("CHIP_VERSION_REG:       0x", isp.get_CHIP_VERSION_REG());
    state.manufacturerId = logged("MANUFACTURER_ID:        0x", isp.get_MANUFACTURER_ID());
    state.firmwareId = logged("FW_ID:                  0x", isp.get_FW_ID());
    state.stage = logged("BOOTDATA_STAGE:         0x", isp.get_BOOTDATA_STAGE());
    state.checksum = logged("BOOTDATA_CHECKSUM:      0x", isp.get_BOOTDATA_CHECKSUM());
    return state;
}

// True when the ISP already runs the expected firmware; false when it is
// ready to receive it. Throws for every other state.
bool firmwareAlreadyRuns(const BootState &state, std::uint16_t expectedChecksum)
{
    if (state.chipVersion != ExpectedChipVersion || state.manufacturerId != ExpectedManufacturerId)
        throw std::runtime_error("unknown ISP device");
    if (state.firmwareId != 0 && state.stage == StageBootFinished && state.checksum == expectedChecksum)
        return true;
    if (state.stage != 0)
        throw std::runtime_error("ISP can't receive bootdata -- reset required");
    if (expectedChecksum == 0)
        throw std::runtime_error("ISP firmware has a checksum of ZERO -- action required!");
    return false;
}

void stageHandshake(IspSensor &isp, std::uint16_t stage, WaitClock &clock)
{
    const auto start = clock.now();
    isp.set_BOOTDATA_STAGE(stage);
    while (isp.get_BOOTDATA_STAGE() != stage) {
        if (clock.now() - start >= StageTimeout)
            throw std::runtime_error("ISP firmware upload boot stage timeout");
        clock.yield();
    }
}

void waitForChecksum(IspSensor &isp, std::uint16_t expected, WaitClock &clock)
{
    const auto start = clock.now();
    for (;;) {
        const std::uint16_t read = isp.get_BOOTDATA_CHECKSUM();
        if (read == expected)
            return;
        if (clock.now() - start >= StageTimeout) {
            std::ostringstream text;
            text << "ISP firmware checksum mismatch or timed out: 0x" << Hex{read} << " != 0x" << Hex{expected};
            throw std::runtime_error(text.str());
        }
        clock.yield();
    }
}

// Between the first stage and the rest of the image: the ISP's clock tree for
// the lane data rate.
void setUpPll(IspSensor &isp, const UploadSources &sources, const CsiPllEntry &entry, const LaneDatarate &rate)
{
    const GenTLProducer::DeviceLog &log = logOf(sources);
    stageHandshake(isp, StagePllSetUp, sources.clock);
    log.Write(LoggerLevel::Info, "Csi::SetPll for ", entry.key, "Mbps");
    isp.set_REG_6024(entry.inputFrequency);
    isp.set_PLL_0_DIV(entry.pll0Divider);
    isp.set_PLL_1_DIV(entry.pll1Divider);
    isp.set_PREVIEW_DIV_CPU(entry.cpuDivider);
    isp.set_PREVIEW_DIV_IPIPE(entry.ipipeDivider);
    isp.set_PREVIEW_DIV_SINF(entry.sinfDivider);
    isp.set_PREVIEW_DIV_HINF(entry.hinfDivider);
    isp.set_PREVIEW_DIV_HINF_MIPI(entry.hinfMipiDivider);
    isp.set_PREVIEW_DIV_IP(entry.ipDivider);
    isp.set_PREVIEW_DIV_SPI(SpiDivider);
    isp.set_PREVIEW_DIV_PRI_SENSOR(entry.primarySensorDivider);
    isp.set_PREVIEW_DIV_SEC_SENSOR(entry.secondarySensorDivider);
    if (rate.userSupplied) {
        log.Write(LoggerLevel::Info, "UserSupplied-Lane-Datarate(Mbps): ", rate.mbps);
        log.Write(LoggerLevel::Info, "Actual-Lane-Datarate(Mbps): ", entry.key);
    }
    stageHandshake(isp, StagePllDone, sources.clock);
}

// The row chosen is the last one not above the rate: a table without a row
// near the rate sets the ISP's clocks up for a slower link. The synthetic
// image programs no real clocks, so there it is only told.
void warnOfADistantRow(const UploadSources &sources, float rateMbps, const CsiPllEntry &entry)
{
    const double rate = rateMbps;
    if (std::abs(rate - entry.key) <= PllRowTolerance * rate)
        return;
    logOf(sources).Write(sources.syntheticImage ? LoggerLevel::Info : LoggerLevel::Warning, "Lane datarate ", rate,
                         "Mbps has no row within 1% in the CSI PLL table: the row for ", entry.key, "Mbps serves it");
}

void upload(IspSensor &isp, const UploadSources &sources, const CsiPllEntry &entry, const LaneDatarate &rate)
{
    const Ap1302Firmware &firmware = sources.firmware;
    const auto &image = firmware.GetImage();
    const GenTLProducer::DeviceLog &log = logOf(sources);
    log.Write(LoggerLevel::Info, "Actual-Lane-Datarate(Mbps): ", entry.key);
    isp.set_BOOTDATA_CHECKSUM(0);
    const auto start = sources.clock.now();
    for (const Chunk &chunk : chunkList(firmware.GetFirstStageLength(), image.size())) {
        if (chunk.offset == firmware.GetFirstStageLength())
            setUpPll(isp, sources, entry, rate);
        isp.busDevice().writeBlock(static_cast<std::uint16_t>(BootdataWindow + chunk.offset % BootdataWindowSize),
                                   image.data() + chunk.offset, static_cast<std::int64_t>(chunk.length));
    }
    const std::chrono::duration<double> elapsed = sources.clock.now() - start;
    log.Write(LoggerLevel::Verbose, "Firmware upload time: ", elapsed.count(), " s");
    stageHandshake(isp, StageBootFinished, sources.clock);
    waitForChecksum(isp, firmware.GetChecksum(), sources.clock);
}

} // namespace

std::vector<Chunk> chunkList(std::uint64_t firstStageLength, std::uint64_t imageLength)
{
    std::vector<Chunk> chunks;
    std::uint64_t position = 0;
    for (const std::uint64_t boundary : {firstStageLength, imageLength}) {
        while (position < boundary) {
            const std::uint64_t length =
                std::min(BootdataWindowSize - position % BootdataWindowSize, boundary - position);
            chunks.push_back({length, position});
            position += length;
        }
    }
    return chunks;
}

UploadSources embeddedUploadSources(SyntheticImageUpload syntheticImageUpload, WaitClock &clock,
                                    const GenTLProducer::DeviceLog *log)
{
    return {
        getFirmware(), EmbeddedCsiPllTable(), clock, EmbeddedIspFirmwareImage().synthetic, syntheticImageUpload, log};
}

bool loadIspFirmware(IspSensor &isp, const mcm::CsiConfiguration &csi)
{
    return loadIspFirmware(isp, csi, embeddedUploadSources(SyntheticImageUpload::Refused, systemWaitClock(), nullptr));
}

bool loadIspFirmware(IspSensor &isp, const mcm::CsiConfiguration &csi, const UploadSources &sources)
{
    const std::uint16_t expectedChecksum = sources.firmware.GetChecksum();
    const LaneDatarate rate = chooseLaneDatarate(csi);
    const GenTLProducer::DeviceLog &log = logOf(sources);
    log.Write(LoggerLevel::Info, "Expected-Lane-Datarate(Mbps): ", rate.mbps);
    log.Write(LoggerLevel::Info, "Min-Lane-Datarate(Mbps): ", minLaneDatarateMbps());
    log.Write(LoggerLevel::Info, "Max-Lane-Datarate(Mbps): ", maxLaneDatarateMbps());
    checkLaneDatarateRange(rate.mbps);
    const CsiPllEntry *entry = findPllEntry(sources.pllTable, rate.mbps);
    if (!entry)
        throw std::runtime_error("Unsupported lane datarate (" + fixedSixDecimals(rate.mbps) + "Mbps)." +
                                 " Supported range is " + fixedSixDecimals(minLaneDatarateMbps()) + "Mbps" + ".." +
                                 fixedSixDecimals(maxLaneDatarateMbps()) + "Mbps.");
    warnOfADistantRow(sources, rate.mbps, *entry);
    if (firmwareAlreadyRuns(readBootState(isp, log), expectedChecksum)) {
        log.Write(LoggerLevel::Verbose, "ISP firmware already running -- skipping upload");
        log.Write(LoggerLevel::Info, "ISP firmware already running -- PLL not reprogrammed for ", entry->key,
                  "Mbps: the ISP keeps the lane data rate it was started with");
        return false;
    }
    if (sources.syntheticImage && sources.syntheticImageUpload == SyntheticImageUpload::Refused)
        throw std::runtime_error(NoRealFirmware);
    upload(isp, sources, *entry, rate);
    return true;
}

} // namespace IspFirmware
