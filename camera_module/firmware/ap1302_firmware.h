#pragma once

#include <cstdint>
#include <vector>

struct EmbeddedIspFirmware;

// Whether a library may upload the synthetic image, which is not firmware
// and boots only the simulated ISP, to a cold ISP. The product never does;
// its simulated-board twin boots its ISP model with it.
enum class SyntheticImageUpload {
    Refused,
    Allowed,
};

// An ISP firmware image as the upload sees it: bytes written to the ISP in
// order and not otherwise interpreted, and the descriptor values that come
// with them. Instances are never deleted through this interface.
class Ap1302Firmware {
public:
    // The camera model the image is built for.
    virtual const char *GetModelName() const = 0;
    virtual std::uint64_t GetReserved1() const = 0;
    virtual const char *GetBuildDate() const = 0;
    virtual std::int32_t GetReserved3() const = 0;
    // What the ISP reports in BOOTDATA_CHECKSUM once this image has booted;
    // never 0 for a usable image.
    virtual std::uint16_t GetChecksum() const = 0;
    // The bytes after which the ISP's PLL is set up; at most the image's length.
    virtual std::uint64_t GetFirstStageLength() const = 0;
    virtual std::uint64_t GetReserved6() const = 0;
    virtual const std::vector<std::uint8_t> &GetImage() const = 0;

protected:
    ~Ap1302Firmware() = default;
};

// The image compiled into the library (data/isp_firmware_data.h), copied once.
class Ap1302Firmware_kwM3800_25xne final : public Ap1302Firmware {
public:
    explicit Ap1302Firmware_kwM3800_25xne(const EmbeddedIspFirmware &embedded);

    const char *GetModelName() const override;
    std::uint64_t GetReserved1() const override;
    const char *GetBuildDate() const override;
    std::int32_t GetReserved3() const override;
    std::uint16_t GetChecksum() const override;
    std::uint64_t GetFirstStageLength() const override;
    std::uint64_t GetReserved6() const override;
    const std::vector<std::uint8_t> &GetImage() const override;

private:
    const EmbeddedIspFirmware &embedded_;
    const std::vector<std::uint8_t> image_;
};

namespace IspFirmware {

// The one holder of the embedded image, made on the first call (safe against
// concurrent first calls) and released when the library is unloaded.
const Ap1302Firmware &getFirmware();

} // namespace IspFirmware
