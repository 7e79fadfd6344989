#pragma once

#include <cstdint>
#include <vector>

#include "camera_mcu/camera_driver.h"
#include "camera_module/firmware/ap1302_firmware.h"
#include "camera_module/firmware/csi_pll_table.h"
#include "camera_module/wait_clock.h"
#include "logging/device_log.h"

class IspSensor;

// The upload of the ISP's firmware through its 8 KiB bootdata window, with
// the boot-stage handshakes and the PLL set-up between the first stage and
// the rest of the image.
namespace IspFirmware {

// One piece of the image: `length` bytes from `offset`.
struct Chunk {
    std::uint64_t length;
    std::uint64_t offset;
    bool operator==(const Chunk &other) const { return length == other.length && offset == other.offset; }
};

// The image cut at the first-stage boundary and at every 8 KiB of the
// image: no chunk is longer than the window or crosses either boundary.
std::vector<Chunk> chunkList(std::uint64_t firstStageLength, std::uint64_t imageLength);

// What an upload works with besides the ISP.
struct UploadSources {
    const Ap1302Firmware &firmware;
    const CsiPllTable &pllTable;
    WaitClock &clock;
    // Whether `firmware` is the synthetic image, and whether that may go to
    // a cold ISP.
    bool syntheticImage = false;
    SyntheticImageUpload syntheticImageUpload = SyntheticImageUpload::Refused;
    // Where the upload's lines go; the camera module's logger without a
    // device name when null.
    const GenTLProducer::DeviceLog *log = nullptr;
};

// The embedded image and PLL table (data/isp_firmware_data.h).
UploadSources embeddedUploadSources(SyntheticImageUpload syntheticImageUpload, WaitClock &clock,
                                    const GenTLProducer::DeviceLog *log);

// Uploads the embedded image unless the ISP already runs it: true when it
// has just been uploaded and verified, false when the upload was skipped.
// A cold ISP is refused, before anything is written, when the embedded image
// is the synthetic one. Every refusal and failure is an exception
// (std::runtime_error; bus and register failures as they were thrown).
bool loadIspFirmware(IspSensor &isp, const mcm::CsiConfiguration &csi);
bool loadIspFirmware(IspSensor &isp, const mcm::CsiConfiguration &csi, const UploadSources &sources);

} // namespace IspFirmware
