#include "tests/genicam_parser/port_device.h"

#include <exception>

namespace genicam_test {
namespace {

struct GenTLPortDevice {
    ArvDevice parent;
    const PortDevice *owner;
};
struct GenTLPortDeviceClass {
    ArvDeviceClass parent_class;
};

GType gentl_port_device_get_type();
G_DEFINE_TYPE(GenTLPortDevice, gentl_port_device, ARV_TYPE_DEVICE)

gboolean AccessPort(ArvDevice *device, guint64 address, guint32 size, void *buffer, GError **error, bool write)
{
    return reinterpret_cast<GenTLPortDevice *>(device)->owner->Access(address, size, buffer, error, write) ? TRUE
                                                                                                           : FALSE;
}

gboolean ReadMemory(ArvDevice *device, guint64 address, guint32 size, void *buffer, GError **error)
{
    return AccessPort(device, address, size, buffer, error, false);
}

gboolean WriteMemory(ArvDevice *device, guint64 address, guint32 size, void *buffer, GError **error)
{
    return AccessPort(device, address, size, buffer, error, true);
}

gboolean ReadRegister(ArvDevice *device, guint64 address, guint32 *value, GError **error)
{
    return AccessPort(device, address, 4, value, error, false);
}

gboolean WriteRegister(ArvDevice *device, guint64 address, guint32 value, GError **error)
{
    return AccessPort(device, address, 4, &value, error, true);
}

void gentl_port_device_init(GenTLPortDevice *device)
{
    device->owner = nullptr;
}

void gentl_port_device_class_init(GenTLPortDeviceClass *klass)
{
    ArvDeviceClass *device_class = ARV_DEVICE_CLASS(klass);
    device_class->read_memory = ReadMemory;
    device_class->write_memory = WriteMemory;
    device_class->read_register = ReadRegister;
    device_class->write_register = WriteRegister;
}

} // namespace

PortDevice::PortDevice(PortAccess access) : access_(std::move(access))
{
    auto *device = static_cast<GenTLPortDevice *>(g_object_new(gentl_port_device_get_type(), nullptr));
    device->owner = this;
    device_ = ARV_DEVICE(device);
}

PortDevice::~PortDevice()
{
    g_object_unref(device_);
}

bool PortDevice::Access(uint64_t address, uint32_t size, void *buffer, GError **error, bool write) const
{
    size_t length = size;
    try {
        const int32_t status = access_(write, address, buffer, &length);
        if (status == 0)
            return true;
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR, "%s of %u bytes at 0x%llx: status %d",
                    write ? "write" : "read", size, static_cast<unsigned long long>(address), status);
    } catch (const std::exception &failure) {
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR, "%s", failure.what());
    }
    return false;
}

} // namespace genicam_test
