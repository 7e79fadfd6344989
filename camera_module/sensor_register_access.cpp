#include "camera_module/sensor_register_access.h"

#include <chrono>
#include <stdexcept>

#include "camera_module/camera_module_log.h"
#include "isp_registers/isp_sensor.h"

namespace {

using camera_module_log::Hex;
using camera_module_log::LoggerLevel;

constexpr int DmaIdlePolls = 100;
constexpr auto DmaIdlePollPeriod = std::chrono::milliseconds(10);
// PRIMARY_SENSOR_SIP bit 9: the sensor's registers carry two data bytes.
constexpr std::uint16_t TwoDataBytes = 1u << 9;
// DMA_CTRL: MODE 2, SRC 3 (sensor) reads; MODE 1, DST 3 (sensor) writes.
constexpr std::uint16_t DmaReadFromSensor = 0x0032;
constexpr std::uint16_t DmaWriteToSensor = 0x0301;
// A read's destination: the DMA data register itself.
constexpr std::uint32_t DmaDataRegister = 0x000060A4;
constexpr std::uint16_t StreamingRegister = 0x301A;
constexpr std::uint16_t StreamingBit = 0x0004;
constexpr const char *ReadFailure = "Cannot read sensor register";
constexpr const char *WriteFailure = "Cannot write sensor register";

std::uint32_t sensorAddressWord(std::uint16_t interfaceWord, std::uint16_t address)
{
    return static_cast<std::uint32_t>(interfaceWord) << 16 | address;
}

} // namespace

SensorRegisterAccess::SensorRegisterAccess(IspSensor *isp, WaitClock &clock, std::string device)
    : DeviceLogging(std::move(device)), isp_(isp), clock_(clock)
{
}

bool SensorRegisterAccess::WaitForDmaIdle()
{
    std::uint32_t mode = 0;
    for (int poll = 0; poll < DmaIdlePolls; ++poll) {
        mode = isp_->get_Dma_ctrl_MODE();
        if (mode == 0)
            return true;
        clock_.sleepFor(DmaIdlePollPeriod);
    }
    log(LoggerLevel::Verbose, "WaitForDmaIdle", " Timeout, ctrlMode=0x", Hex{mode});
    return false;
}

std::uint16_t SensorRegisterAccess::ReadSensorReg(std::uint16_t address)
{
    log(LoggerLevel::Debug, "ReadSensorReg", "(0x", Hex{address}, ")");
    const SensorInterface sensor = ReadSensorInterface("ReadSensorReg");
    WaitForDmaIdleOrThrow("ReadSensorReg", address, 1, ReadFailure);
    isp_->set_REG_60A8(sensor.dataSize);
    isp_->set_REG_60A0(sensorAddressWord(sensor.word, address));
    isp_->set_REG_60A4(DmaDataRegister);
    isp_->set_DMA_CTRL(DmaReadFromSensor);
    WaitForDmaIdleOrThrow("ReadSensorReg", address, 2, ReadFailure);
    // The data stands left-aligned in the data register.
    const auto value = static_cast<std::uint16_t>((isp_->get_REG_60A4() >> (32 - 8 * sensor.dataSize)) & 0xFFFF);
    log(LoggerLevel::Debug, "ReadSensorReg", "(0x", Hex{address}, ") returns 0x", Hex{value});
    return value;
}

void SensorRegisterAccess::WriteSensorReg(std::uint16_t address, std::uint16_t value)
{
    log(LoggerLevel::Verbose, "WriteSensorReg", "(0x", Hex{address}, ":0x", Hex{value}, ")");
    const SensorInterface sensor = ReadSensorInterface("WriteSensorReg");
    WaitForDmaIdleOrThrow("WriteSensorReg", address, 1, WriteFailure);
    isp_->set_REG_60A8(sensor.dataSize);
    isp_->set_REG_60A0(value);
    isp_->set_REG_60A4(sensorAddressWord(sensor.word, address));
    isp_->set_DMA_CTRL(DmaWriteToSensor);
    WaitForDmaIdleOrThrow("WriteSensorReg", address, 2, WriteFailure);
}

void SensorRegisterAccess::SetSensorStreaming(bool on)
{
    const std::uint16_t value = ReadSensorReg(StreamingRegister);
    const bool streaming = (value & StreamingBit) != 0;
    if (streaming == on)
        return;
    WriteSensorReg(StreamingRegister, static_cast<std::uint16_t>(on ? value | StreamingBit : value & ~StreamingBit));
}

SensorRegisterAccess::SensorInterface SensorRegisterAccess::ReadSensorInterface(const char *operation)
{
    const std::uint16_t word = isp_->get_PRIMARY_SENSOR_SIP();
    if ((word & TwoDataBytes) != 0)
        return {word, 2};
    log(LoggerLevel::Warning, operation, " Unexpected sensor data width of ", 1, " byte. Expected: 2");
    return {word, 1};
}

void SensorRegisterAccess::WaitForDmaIdleOrThrow(const char *operation, std::uint16_t address, int timeout,
                                                 const char *failure)
{
    if (WaitForDmaIdle())
        return;
    log(LoggerLevel::Error, operation, "(0x", Hex{address}, ") Timeout ", timeout, ", waiting for DMA idle");
    throw std::runtime_error(failure);
}
