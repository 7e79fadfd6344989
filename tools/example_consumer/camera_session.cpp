/*
 * Wraps GenTL producer calls for a consumer. OpenCamera opens the transport layer, takes the first
 * interface that reports a device, and opens that device and its remote port for register reads
 * and writes. The copy-style constructor reuses the first camera's system and interface handles to
 * open another device index without owning them. CameraStream opens the device's data stream,
 * registers the new-buffer event, and announces and queues its buffers. start and stop pair stream
 * acquisition with the camera's acquisition registers, and next and requeue cycle the buffers.
 * Failed calls throw GenTLFailure, and constructors release partial state before rethrowing.
 */
#include "tools/example_consumer/camera_session.h"

namespace consumer {
namespace {

// Throws when a call failed.
void Require(const ProducerFunctions &gentl, const char *call, GC_ERROR status)
{
    // Any status other than success throws, carrying the call's name.
    if (status != GC_ERR_SUCCESS)
        throw GenTLFailure(gentl, call, status);
}

// An ID of one of the *GetID functions: size first, then the text.
template <typename Query>
std::string QueryID(const ProducerFunctions &gentl, const char *call, Query &&query)
{
    // Uses the two-call pattern: a null buffer first asks for the size, then the second call fills
    // it. Resizing at the first NUL removes the terminator that is counted in the size.
    size_t size = 0;
    Require(gentl, call, query(nullptr, &size));
    std::string id(size, '\0');
    Require(gentl, call, query(id.data(), &size));
    id.resize(id.find('\0'));
    return id;
}

// Timeout for the interface and device list updates.
constexpr uint64_t kListTimeoutMs = 1000;

} // namespace

std::string LastErrorText(const ProducerFunctions &gentl)
{
    GC_ERROR code = GC_ERR_SUCCESS;
    char text[512] = {};
    size_t size = sizeof text;
    // The zeroed 512-byte buffer and its size are passed in. If GCGetLastError itself fails, its
    // own status is reported instead.
    const GC_ERROR status = gentl.GCGetLastError(&code, text, &size);
    if (status != GC_ERR_SUCCESS)
        return "unavailable (GCGetLastError answered " + std::to_string(status) + ")";
    return std::to_string(code) + " (" + text + ")";
}

// The message joins the call name, its status and the producer's last error. The status is also
// kept in status_.
GenTLFailure::GenTLFailure(const ProducerFunctions &gentl, const std::string &call, GC_ERROR status)
    : std::runtime_error(call + " failed with " + std::to_string(status) + ", last error " + LastErrorText(gentl)),
      status_(status)
{
}

// ---- OpenCamera -------------------------------------------------------------

OpenCamera::OpenCamera(const ProducerFunctions &gentl) : gentl_(gentl)
{
    // A constructor that throws does not run the destructor, so close releases whatever was opened
    // before the rethrow.
    try {
        openFirstCamera();
    } catch (...) {
        close();
        throw;
    }
}

// ownsSystem_ is false, so close leaves the shared system and interface open. The first camera
// must therefore stay open while this one is used.
OpenCamera::OpenCamera(const OpenCamera &first, uint32_t index)
    : gentl_(first.gentl_), hTL_(first.hTL_), hIface_(first.hIface_), ownsSystem_(false)
{
    try {
        openDevice(index);
    } catch (...) {
        close();
        throw;
    }
}

OpenCamera::~OpenCamera()
{
    close();
}

void OpenCamera::openFirstCamera()
{
    Require(gentl_, "TLOpen", gentl_.TLOpen(&hTL_));
    Require(gentl_, "TLUpdateInterfaceList", gentl_.TLUpdateInterfaceList(hTL_, nullptr, kListTimeoutMs));
    uint32_t interfaces = 0;
    Require(gentl_, "TLGetNumInterfaces", gentl_.TLGetNumInterfaces(hTL_, &interfaces));
    // The first interface with at least one device is used, and device 0 on it is opened.
    for (uint32_t index = 0; index < interfaces; ++index) {
        const std::string interfaceID = QueryID(gentl_, "TLGetInterfaceID", [&](char *text, size_t *size) {
            return gentl_.TLGetInterfaceID(hTL_, index, text, size);
        });
        if (openCameraOf(interfaceID))
            return;
    }
    throw std::runtime_error("no camera found on any interface");
}

bool OpenCamera::openCameraOf(const std::string &interfaceID)
{
    Require(gentl_, "TLOpenInterface", gentl_.TLOpenInterface(hTL_, interfaceID.c_str(), &hIface_));
    Require(gentl_, "IFUpdateDeviceList", gentl_.IFUpdateDeviceList(hIface_, nullptr, kListTimeoutMs));
    uint32_t devices = 0;
    Require(gentl_, "IFGetNumDevices", gentl_.IFGetNumDevices(hIface_, &devices));
    // An interface without devices is closed, and its handle is cleared so the next interface can
    // reuse hIface_ and close does not close it a second time.
    if (devices == 0) {
        gentl_.IFClose(hIface_);
        hIface_ = nullptr;
        return false;
    }
    openDevice(0);
    return true;
}

void OpenCamera::openDevice(uint32_t index)
{
    deviceID_ = QueryID(gentl_, "IFGetDeviceID",
                        [&](char *text, size_t *size) { return gentl_.IFGetDeviceID(hIface_, index, text, size); });
    Require(gentl_, "IFOpenDevice", gentl_.IFOpenDevice(hIface_, deviceID_.c_str(), DEVICE_ACCESS_CONTROL, &hDevice_));
    // The remote port handle is what readRegister and writeRegister address.
    Require(gentl_, "DevGetPort", gentl_.DevGetPort(hDevice_, &hRemote_));
}

void OpenCamera::close() noexcept
{
    // The device is always closed, while the interface and system are closed only when owned.
    // Clearing the handles makes a second close a no-op.
    if (hDevice_ != nullptr)
        gentl_.DevClose(hDevice_);
    if (ownsSystem_ && hIface_ != nullptr)
        gentl_.IFClose(hIface_);
    if (ownsSystem_ && hTL_ != nullptr)
        gentl_.TLClose(hTL_);
    hDevice_ = nullptr;
    hIface_ = nullptr;
    hTL_ = nullptr;
}

uint32_t OpenCamera::readRegister(uint64_t address) const
{
    uint32_t value = 0;
    size_t size = sizeof value;
    // Reads one 4-byte word; size is passed in and out.
    Require(gentl_, "GCReadPort", gentl_.GCReadPort(hRemote_, address, &value, &size));
    return value;
}

void OpenCamera::writeRegister(uint64_t address, uint32_t value) const
{
    size_t size = sizeof value;
    Require(gentl_, "GCWritePort", gentl_.GCWritePort(hRemote_, address, &value, &size));
}

// ---- CameraStream -----------------------------------------------------------

CameraStream::CameraStream(const OpenCamera &camera, size_t bufferCount) : camera_(camera), gentl_(camera.gentl())
{
    try {
        Require(gentl_, "DevOpenDataStream", gentl_.DevOpenDataStream(camera.device(), "Stream0", &hStream_));
        Require(gentl_, "GCRegisterEvent", gentl_.GCRegisterEvent(hStream_, EVENT_NEW_BUFFER, &hEvent_));
        // The payload size is queried once and used for every buffer allocation.
        payloadSize_ = streamNumber(STREAM_INFO_PAYLOAD_SIZE);
        for (size_t index = 0; index < bufferCount; ++index) {
            BUFFER_HANDLE buffer = nullptr;
            Require(gentl_, "DSAllocAndAnnounceBuffer",
                    gentl_.DSAllocAndAnnounceBuffer(hStream_, payloadSize_, nullptr, &buffer));
            // The buffer is recorded before it is queued, so close revokes it even if queuing
            // throws.
            buffers_.push_back(buffer);
            Require(gentl_, "DSQueueBuffer", gentl_.DSQueueBuffer(hStream_, buffer));
        }
    } catch (...) {
        close();
        throw;
    }
}

CameraStream::~CameraStream()
{
    close();
}

void CameraStream::start()
{
    // The stream starts before the camera is told to acquire. acquiring_ is set before the
    // register write, so close still stops the stream if that write throws.
    Require(gentl_, "DSStartAcquisition", gentl_.DSStartAcquisition(hStream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE));
    acquiring_ = true;
    camera_.writeRegister(camera_register::kAcquisitionStart, 1);
}

void CameraStream::stop()
{
    acquiring_ = false;
    // The camera is stopped before the stream, the reverse of the order in start.
    camera_.writeRegister(camera_register::kAcquisitionStop, 1);
    Require(gentl_, "DSStopAcquisition", gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT));
}

void CameraStream::flush(ACQ_QUEUE_TYPE operation)
{
    Require(gentl_, "DSFlushQueue", gentl_.DSFlushQueue(hStream_, operation));
}

std::optional<DeliveredBuffer> CameraStream::next(uint64_t timeoutMs)
{
    const std::optional<BUFFER_HANDLE> buffer = nextHandle(timeoutMs);
    if (!buffer)
        return std::nullopt;
    return describe(*buffer);
}

std::optional<BUFFER_HANDLE> CameraStream::nextHandle(uint64_t timeoutMs)
{
    EVENT_NEW_BUFFER_DATA record{};
    size_t size = sizeof record;
    const GC_ERROR status = gentl_.EventGetData(hEvent_, &record, &size, timeoutMs);
    // A timeout means no buffer arrived, which is not an error. Any other failure throws.
    if (status == GC_ERR_TIMEOUT)
        return std::nullopt;
    Require(gentl_, "EventGetData", status);
    return record.BufferHandle;
}

void CameraStream::requeue(const DeliveredBuffer &buffer)
{
    // Returns the buffer to the input queue so it can be filled again.
    Require(gentl_, "DSQueueBuffer", gentl_.DSQueueBuffer(hStream_, buffer.handle));
}

uint64_t CameraStream::streamNumber(STREAM_INFO_CMD command) const
{
    uint64_t value = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof value;
    Require(gentl_, "DSGetInfo", gentl_.DSGetInfo(hStream_, command, &type, &value, &size));
    return value;
}

uint64_t CameraStream::bufferNumber(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) const
{
    uint64_t value = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof value;
    // An incomplete buffer does not answer everything: those read as 0.
    gentl_.DSGetBufferInfo(hStream_, buffer, command, &type, &value, &size);
    return value;
}

DeliveredBuffer CameraStream::describe(BUFFER_HANDLE buffer) const
{
    DeliveredBuffer delivered;
    delivered.handle = buffer;
    // The producer reports the buffer's base address as a number, which is cast back to a pointer.
    delivered.data = reinterpret_cast<const uint8_t *>(bufferNumber(buffer, BUFFER_INFO_BASE));
    delivered.sizeFilled = bufferNumber(buffer, BUFFER_INFO_SIZE_FILLED);
    delivered.width = bufferNumber(buffer, BUFFER_INFO_WIDTH);
    delivered.height = bufferNumber(buffer, BUFFER_INFO_HEIGHT);
    delivered.pixelFormat = bufferNumber(buffer, BUFFER_INFO_PIXELFORMAT);
    delivered.frameID = bufferNumber(buffer, BUFFER_INFO_FRAMEID);
    delivered.timestamp = bufferNumber(buffer, BUFFER_INFO_TIMESTAMP);
    delivered.incomplete = bufferNumber(buffer, BUFFER_INFO_IS_INCOMPLETE) != 0;
    return delivered;
}

void CameraStream::close() noexcept
{
    // A null stream means the constructor failed before the stream opened, or close has already
    // run.
    if (hStream_ == nullptr)
        return;
    // A failure of the stop register write is swallowed so the stream teardown still runs: stop,
    // flush, revoke every buffer, unregister the event, close.
    if (acquiring_) {
        try {
            camera_.writeRegister(camera_register::kAcquisitionStop, 1);
        } catch (const GenTLFailure &) {
            // The stream stops below all the same.
        }
        gentl_.DSStopAcquisition(hStream_, ACQ_STOP_FLAGS_DEFAULT);
    }
    gentl_.DSFlushQueue(hStream_, ACQ_QUEUE_ALL_DISCARD);
    for (BUFFER_HANDLE buffer : buffers_)
        gentl_.DSRevokeBuffer(hStream_, buffer, nullptr, nullptr);
    // The event is unregistered only if registration succeeded.
    if (hEvent_ != nullptr)
        gentl_.GCUnregisterEvent(hStream_, EVENT_NEW_BUFFER);
    gentl_.DSClose(hStream_);
    hStream_ = nullptr;
}

} // namespace consumer
