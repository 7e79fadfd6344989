#include "sim/camera/isp_register_map.h"

#include <algorithm>
#include <iterator>

namespace sim {
namespace {

constexpr bool ReadOnly = false;
constexpr bool Writable = true;

// The registers the camera's software reaches, in ascending address order:
// the status block, the control block, the output context, the AE, AF, AWB
// and algorithm blocks, the image-quality picture controls, the system
// block with the DMA engine and the test-pattern generator, the trigger
// GPIO selection and the advanced-window base.
constexpr IspRegister kRegisters[] = {
    {0x0000, 16, ReadOnly, "CHIP_VERSION_REG"},
    {0x0004, 16, ReadOnly, "MANUFACTURER_ID"},
    {0x0042, 16, ReadOnly, "FW_ID"},
    {0x004E, 16, ReadOnly, "REG_004E"},
    {0x0068, 32, ReadOnly, "REG_0068"},
    {0x00C0, 16, ReadOnly, "SENSOR_WIDTH_PHY"},
    {0x00C2, 16, ReadOnly, "SENSOR_HEIGHT_PHY"},
    {0x00C4, 16, ReadOnly, "SENSOR_WIDTH"},
    {0x00C6, 16, ReadOnly, "SENSOR_HEIGHT"},
    {0x0192, 16, ReadOnly, "AE_GAIN"},
    {0x0194, 32, ReadOnly, "AE_EXP_TIME"},
    {0x01B0, 16, ReadOnly, "REG_01B0"},
    {0x01B2, 16, ReadOnly, "REG_01B2"},
    {0x01B6, 16, ReadOnly, "REG_01B6"},
    {0x01B8, 16, ReadOnly, "REG_01B8"},
    {0x01BA, 16, ReadOnly, "REG_01BA"},
    {0x01BC, 16, ReadOnly, "REG_01BC"},
    {0x01D0, 16, ReadOnly, "REG_01D0"},
    {0x01D2, 16, ReadOnly, "REG_01D2"},
    {0x1000, 16, Writable, "CTRL"},
    {0x1184, 16, Writable, "ATOMIC"},
    {0x1186, 16, Writable, "TRIGGER_CTRL"},
    {0x1188, 32, Writable, "REG_1188"},
    {0x2000, 16, Writable, "PREVIEW_WIDTH"},
    {0x2002, 16, Writable, "PREVIEW_HEIGHT"},
    {0x2004, 16, Writable, "PREVIEW_ROI_X0"},
    {0x2006, 16, Writable, "PREVIEW_ROI_Y0"},
    {0x2008, 16, Writable, "PREVIEW_ROI_X1"},
    {0x200A, 16, Writable, "PREVIEW_ROI_Y1"},
    {0x2010, 16, Writable, "PREVIEW_ENABLE"},
    {0x2012, 16, Writable, "PREVIEW_OUT_FMT"},
    {0x2014, 16, Writable, "PREVIEW_SENSOR_MODE"},
    {0x201C, 32, Writable, "PREVIEW_LINE_TIME"},
    {0x2020, 16, Writable, "PREVIEW_MAX_FPS"},
    {0x2030, 16, Writable, "PREVIEW_HINF_CTRL"},
    {0x2050, 32, Writable, "PREVIEW_DIV_CPU"},
    {0x2054, 32, Writable, "PREVIEW_DIV_IPIPE"},
    {0x2058, 32, Writable, "PREVIEW_DIV_SINF"},
    {0x205C, 32, Writable, "PREVIEW_DIV_HINF"},
    {0x2064, 32, Writable, "PREVIEW_DIV_HINF_MIPI"},
    {0x2068, 32, Writable, "PREVIEW_DIV_IP"},
    {0x206C, 32, Writable, "PREVIEW_DIV_SPI"},
    {0x2070, 32, Writable, "PREVIEW_DIV_PRI_SENSOR"},
    {0x2074, 32, Writable, "PREVIEW_DIV_SEC_SENSOR"},
    {0x5002, 16, Writable, "AE_CTRL"},
    {0x5006, 16, Writable, "AE_MANUAL_GAIN"},
    {0x500C, 32, Writable, "REG_500C"},
    {0x5058, 16, Writable, "AF_CTRL"},
    {0x505C, 16, Writable, "AF_MANUAL_POS"},
    {0x5062, 16, Writable, "AF_MANUAL_UROI_X0"},
    {0x5064, 16, Writable, "AF_MANUAL_UROI_Y0"},
    {0x5066, 16, Writable, "AF_MANUAL_UROI_X1"},
    {0x5068, 16, Writable, "AF_MANUAL_UROI_Y1"},
    {0x5100, 16, Writable, "AWB_CTRL"},
    {0x5102, 16, Writable, "AWB_MANUAL_QX"},
    {0x5104, 16, Writable, "AWB_MANUAL_QY"},
    {0x510C, 16, Writable, "AWB_OVERRIDE_GAIN_0"},
    {0x510E, 16, Writable, "AWB_OVERRIDE_GAIN_1"},
    {0x5110, 16, Writable, "AWB_OVERRIDE_GAIN_2"},
    {0x515C, 16, Writable, "AWB_CALIB_NCC"},
    {0x52CA, 16, Writable, "ATM_CTRL"},
    {0x53B4, 16, Writable, "FLARE_CTRL"},
    {0x5440, 16, Writable, "FLICK_CTRL"},
    {0x549A, 16, Writable, "LSC_CTRL"},
    {0x6002, 16, Writable, "BOOTDATA_STAGE"},
    {0x600C, 16, Writable, "SENSOR_SELECT"},
    {0x601A, 16, Writable, "SYS_START"},
    {0x6024, 32, Writable, "REG_6024"},
    {0x602C, 32, Writable, "PLL_0_DIV"},
    {0x6038, 32, Writable, "PLL_1_DIV"},
    {0x6042, 16, Writable, "TP_R_COLOR"},
    {0x6044, 16, Writable, "TP_GR_COLOR"},
    {0x6046, 16, Writable, "TP_B_COLOR"},
    {0x6048, 16, Writable, "TP_GB_COLOR"},
    {0x604A, 16, Writable, "PRIMARY_SENSOR_SIP"},
    {0x60A0, 32, Writable, "REG_60A0"},
    {0x60A4, 32, Writable, "REG_60A4"},
    {0x60A8, 32, Writable, "REG_60A8"},
    {0x60AC, 16, Writable, "DMA_CTRL"},
    {0x6110, 16, Writable, "TRIGGER_STALLING_TH"},
    {0x6114, 16, Writable, "TRIGGER_CTRL2"},
    {0x6134, 16, Writable, "BOOTDATA_CHECKSUM"},
    {0x7000, 16, Writable, "BRIGHTNESS"},
    {0x7002, 16, Writable, "CONTRAST"},
    {0x7006, 16, Writable, "SATURATION"},
    {0x700A, 16, Writable, "GAMMA"},
    {0x7010, 16, Writable, "SHARPEN_VALUE"},
    {0xAD08, 32, Writable, "REG_AD08"},
    {0xF038, 32, Writable, "ADVANCED_BASE"},
};

} // namespace

const IspRegister *findIspRegister(std::uint16_t address)
{
    const auto found =
        std::lower_bound(std::begin(kRegisters), std::end(kRegisters), address,
                         [](const IspRegister &entry, std::uint16_t key) { return entry.address < key; });
    return found != std::end(kRegisters) && found->address == address ? found : nullptr;
}

} // namespace sim
