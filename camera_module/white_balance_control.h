#pragma once

#include <cstdint>

class IspSensor;

// The balance ratios the ISP's auto white balance currently applies, the
// green ratio being the reference.
struct BalanceRatios {
    double red;
    double green;
    double blue;
};

// The ISP's auto-white-balance block as the camera module uses it: the AWB
// mode, the three override gains and the balance ratios derived from the
// AWB status. A value a register refuses is logged and thrown as
// std::range_error before anything reaches the bus; bus failures pass
// through. Logs nothing of its own.
class WhiteBalanceControl {
public:
    // `isp` is not owned and must outlive this object.
    explicit WhiteBalanceControl(IspSensor &isp);

    // The MODE field of AWB_CTRL (0 to 15).
    void SetMode(std::uint32_t mode);
    // The override gains of AWB_OVERRIDE_GAIN_0, _1 and _2 (signed 8.8 fixed
    // point, about -128.0 to 127.996).
    void SetOverrideGainRed(double gain);
    void SetOverrideGainGreen(double gain);
    void SetOverrideGainBlue(double gain);
    // Refuse a gain as the setters above would, without writing anything.
    void CheckOverrideGainRed(double gain) const;
    void CheckOverrideGainGreen(double gain) const;
    void CheckOverrideGainBlue(double gain) const;
    // The gain nearest to `gain` that the override gains hold.
    static double NearestOverrideGain(double gain);
    // Writes 0.0 to the red, green and blue gains in this order; a failing
    // write leaves the gains before it written.
    void ResetOverrideGains();
    BalanceRatios GetBalanceRatios();

private:
    IspSensor *isp_;
};
