#pragma once

// Requests, controls and records of the camera kernel driver. Multi-byte
// fields are in host byte order; register data bytes travel unchanged.

#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <cstdint>

#pragma pack(push, 1)

// One register transfer to or from the camera microcontroller.
struct veltra_register_transfer {
    uint16_t address;
    uint8_t data[256];
    uint16_t length;
    uint8_t direction;
    uint8_t padding;
};

struct veltra_device_information {
    uint32_t kindTag;
    uint32_t versionWord;
    char vendorName[65];
    char modelName[65];
    char familyName[65];
    char deviceVersion[65];
    char manufacturerInfo[65];
    char serialNumber[65];
    char userDefinedName[65];
    uint8_t padding;
};

struct veltra_csi_information {
    uint64_t linkFrequency;
    uint8_t dataLanes;
    uint8_t laneMap[4];
    uint8_t padding[3];
};

#pragma pack(pop)

static_assert(sizeof(veltra_register_transfer) == 262, "driver record layout");
static_assert(sizeof(veltra_device_information) == 464, "driver record layout");
static_assert(sizeof(veltra_csi_information) == 16, "driver record layout");

namespace mcm {

constexpr unsigned VeltraTransferCapacity = sizeof(veltra_register_transfer::data);
constexpr uint8_t VeltraDirectionRead = 1;
constexpr uint8_t VeltraDirectionWrite = 2;
// The kind tag of a device-information record delivered through the control.
constexpr uint32_t VeltraDeviceInformationKindTag = 0x050991B0;

} // namespace mcm

// Native requests.
constexpr unsigned long VELTRA_IOC_GET_VERSION = _IOR('B', 1, uint32_t);
constexpr unsigned long VELTRA_IOC_GET_DEVICE_INFORMATION = _IOR('B', 2, veltra_device_information);
constexpr unsigned long VELTRA_IOC_GET_CSI_INFORMATION = _IOR('B', 3, veltra_csi_information);
constexpr unsigned long VELTRA_IOC_READ_REGISTER = _IOWR('B', 4, veltra_register_transfer);
constexpr unsigned long VELTRA_IOC_WRITE_REGISTER = _IOWR('B', 5, veltra_register_transfer);

static_assert(VELTRA_IOC_GET_VERSION == 0x80044201, "request number");
static_assert(VELTRA_IOC_GET_DEVICE_INFORMATION == 0x81D04202, "request number");
static_assert(VELTRA_IOC_GET_CSI_INFORMATION == 0x80104203, "request number");
static_assert(VELTRA_IOC_READ_REGISTER == 0xC1064204, "request number");
static_assert(VELTRA_IOC_WRITE_REGISTER == 0xC1064205, "request number");

// Private V4L2 controls, reached through VIDIOC_G_EXT_CTRLS and VIDIOC_S_EXT_CTRLS.
constexpr uint32_t VELTRA_CID_VERSION = 0x00981001;
constexpr uint32_t VELTRA_CID_REGISTER_TRANSFER = 0x00981002;
constexpr uint32_t VELTRA_CID_DEVICE_INFORMATION = 0x00981003;
constexpr uint32_t VELTRA_CID_CSI_INFORMATION = 0x00981004;

static_assert(VIDIOC_G_EXT_CTRLS == 0xC0205647, "request number");
static_assert(VIDIOC_S_EXT_CTRLS == 0xC0205648, "request number");
