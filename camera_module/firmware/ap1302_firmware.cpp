#include "camera_module/firmware/ap1302_firmware.h"

#include "data/isp_firmware_data.h"
#include "platform/never_destroyed.h"

Ap1302Firmware_kwM3800_25xne::Ap1302Firmware_kwM3800_25xne(const EmbeddedIspFirmware &embedded)
    : embedded_(embedded), image_(embedded.bytes, embedded.bytes + embedded.size)
{
}

const char *Ap1302Firmware_kwM3800_25xne::GetModelName() const
{
    return embedded_.modelName;
}

std::uint64_t Ap1302Firmware_kwM3800_25xne::GetReserved1() const
{
    return embedded_.reserved1;
}

const char *Ap1302Firmware_kwM3800_25xne::GetBuildDate() const
{
    return embedded_.buildDate;
}

std::int32_t Ap1302Firmware_kwM3800_25xne::GetReserved3() const
{
    return embedded_.reserved3;
}

std::uint16_t Ap1302Firmware_kwM3800_25xne::GetChecksum() const
{
    return embedded_.checksum;
}

std::uint64_t Ap1302Firmware_kwM3800_25xne::GetFirstStageLength() const
{
    return embedded_.firstStageLength;
}

std::uint64_t Ap1302Firmware_kwM3800_25xne::GetReserved6() const
{
    return embedded_.reserved6;
}

const std::vector<std::uint8_t> &Ap1302Firmware_kwM3800_25xne::GetImage() const
{
    return image_;
}

namespace IspFirmware {

const Ap1302Firmware &getFirmware()
{
    static platform::NeverDestroyed<const Ap1302Firmware_kwM3800_25xne> firmware(EmbeddedIspFirmwareImage());
    return firmware.get();
}

} // namespace IspFirmware
