#include "camera_module/white_balance_control.h"

#include <algorithm>
#include <cmath>

#include "isp_registers/isp_sensor.h"

namespace {

// The override gains are signed 8.8 fixed point: raw -32768 to 32767.
constexpr double OverrideGainMinimum = -32768.0 / 256.0;
constexpr double OverrideGainMaximum = 32767.0 / 256.0;

} // namespace

WhiteBalanceControl::WhiteBalanceControl(IspSensor &isp) : isp_(&isp) {}

void WhiteBalanceControl::SetMode(std::uint32_t mode)
{
    // The setter refuses what does not fit the field, a number beyond the
    // int range included (shown negative, as the register API shows it).
    isp_->set_Awb_ctrl_MODE(static_cast<std::int32_t>(mode));
}

void WhiteBalanceControl::SetOverrideGainRed(double gain)
{
    isp_->set_AWB_OVERRIDE_GAIN_0(gain);
}

void WhiteBalanceControl::SetOverrideGainGreen(double gain)
{
    isp_->set_AWB_OVERRIDE_GAIN_1(gain);
}

void WhiteBalanceControl::SetOverrideGainBlue(double gain)
{
    isp_->set_AWB_OVERRIDE_GAIN_2(gain);
}

void WhiteBalanceControl::CheckOverrideGainRed(double gain) const
{
    isp_->check_AWB_OVERRIDE_GAIN_0(gain);
}

void WhiteBalanceControl::CheckOverrideGainGreen(double gain) const
{
    isp_->check_AWB_OVERRIDE_GAIN_1(gain);
}

void WhiteBalanceControl::CheckOverrideGainBlue(double gain) const
{
    isp_->check_AWB_OVERRIDE_GAIN_2(gain);
}

double WhiteBalanceControl::NearestOverrideGain(double gain)
{
    return std::clamp(gain, OverrideGainMinimum, OverrideGainMaximum);
}

void WhiteBalanceControl::ResetOverrideGains()
{
    SetOverrideGainRed(0.0);
    SetOverrideGainGreen(0.0);
    SetOverrideGainBlue(0.0);
}

// The AWB status holds the white point as two base-2 logarithms of colour
// ratios (signed 4.12); red and blue are relative to green.
BalanceRatios WhiteBalanceControl::GetBalanceRatios()
{
    const double a = isp_->get_REG_01D0();
    const double b = isp_->get_REG_01D2();
    const double red = 1.0 / std::exp2(-0.5 * (a + b));
    const double blue = 1.0 / std::exp2(0.5 * (a - b));
    return {red, 1.0, blue};
}
