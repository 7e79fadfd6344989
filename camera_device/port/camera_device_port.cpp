/*
 * Serves register reads and writes for one camera. Addresses inside a fixed window read the port's
 * description document from xmlMap_, and every other access goes to the handler set through
 * SetRegisterHandler, checked against that handler's length. Open declares the document, builds
 * the facade and the register set, and runs the camera initializer. It then starts a thread that
 * calls the set's trig_update once per refresh period under the module lock. Because that thread
 * and the accessors share handler_, registerSet_ and facade_ under that lock, Close stops the
 * thread before it takes the lock and releases them.
 */
#include "camera_device/port/camera_device_port.h"

#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "gentl/framework/info_reply.h"
#include "gentl/framework/port_info.h"
#include "gentl/framework/producer_identity.h"
#include "gentl/framework/url_info.h"
#include "gentl/gentl_api.h"

namespace {

using GenTLProducer::LogLevel;

constexpr const char *kPortID = "Veltra XELO Device Port";
constexpr const char *kPortVersion = "2.1.0";
// The description document is declared at the window's start. The window spans 0x10000000 bytes.
constexpr uint64_t kDescriptionAddress = 0xC0000000;
constexpr uint64_t kDescriptionWindowEnd = 0xD0000000;
// The gap runs from the end of one wait to the next refresh, so a slow trig_update stretches the
// cycle.
constexpr auto kRefreshPeriod = std::chrono::milliseconds(500);

std::string CapturePathOf(const std::shared_ptr<GenTLProducer::Camera> &camera)
{
    // Gives an empty path when no camera is given, so the log can still be built.
    return camera ? camera->GetDescription().captureDevicePath : std::string();
}

bool ReadsAllowed(uint32_t accessStatus)
{
    return accessStatus != DEVICE_ACCESS_STATUS_NOACCESS;
}

// Read-write and open read-write, and any status beyond the known ones.
bool WritesAllowed(uint32_t accessStatus)
{
    return accessStatus == DEVICE_ACCESS_STATUS_READWRITE || accessStatus == DEVICE_ACCESS_STATUS_OPEN_READWRITE ||
           accessStatus > DEVICE_ACCESS_STATUS_OPEN_READONLY;
}

// The whole 64-bit address: one above 4 GiB whose low 32 bits fall in the
// window lies outside it, as every other address beyond the register space.
bool InDescriptionWindow(uint64_t address)
{
    return address >= kDescriptionAddress && address < kDescriptionWindowEnd;
}

// An access at `address` inside the window ends inside it too; written so
// that no sum can wrap around.
bool EndsInDescriptionWindow(uint64_t address, size_t size)
{
    // Example: at 0xCFFFFFF0 the room left is 0x10, so size 0x10 passes and 0x11 is refused. The
    // subtraction cannot underflow because the caller has already checked that the address is
    // below the end.
    return size <= kDescriptionWindowEnd - address;
}

} // namespace

CameraDevicePort::CameraDevicePort(std::shared_ptr<GenTLProducer::Camera> camera,
                                   std::shared_ptr<IEnumerationInfo> deviceInfo, uint32_t accessStatus)
    : deviceInfo_(std::move(deviceInfo)), accessStatus_(accessStatus), camera_(std::move(camera)),
      log_(GenTLProducer::CoreLogger, CapturePathOf(camera_))
{
}

CameraDevicePort::~CameraDevicePort()
{
    Close();
}

void CameraDevicePort::CreatePortInfo()
{
    // The emulated registers hold their values in little-endian order.
    const ProducerIdentity &identity = InstalledProducerIdentity();
    SetPortInfo(std::make_shared<CDefaultPortInfo>(
        CDefaultPortInfo::kLittleEndian,
        CDefaultPortInfo::Texts{
            kPortID, "Device", "Device", GetInfoString(deviceInfo_.get(), DEVICE_INFO_VENDOR, false),
            GetInfoString(deviceInfo_.get(), DEVICE_INFO_MODEL, false), kPortVersion, "Custom", identity.displayName}));
}

int32_t CameraDevicePort::Open()
{
    ModuleLock lock(*this);
    const int32_t status = CDefaultPort<IPort>::Open();
    if (status != GC_ERR_SUCCESS)
        return status;

    std::vector<uint8_t> description;
    std::shared_ptr<IEnumerationInfo> urlInfo;
    // The document sits at kDescriptionAddress, where ReadPort later serves it from xmlMap_.
    if (!CreatePortUrlInfo(PortDocumentName(), description, urlInfo, kDescriptionAddress) || description.empty())
        return GC_ERR_ERROR;
    xmlMap_.DeclareRegister(kDescriptionAddress, CRegisterMap::kReadOnly, description.data(), description.size(),
                            nullptr);
    AppendPortUrl(std::move(urlInfo));

    // If building or initializing throws, the partial set is dropped before the exception
    // propagates, so handler_ never points into destroyed objects.
    try {
        BuildRegisterSet();
        RunCameraInitializer();
    } catch (...) {
        ReleaseRegisterSet();
        throw;
    }
    if (!StartRefreshThread()) {
        ReleaseRegisterSet();
        return GC_ERR_ERROR;
    }
    // Marking the port open last keeps ReadPort and WritePort returning not-initialized until the
    // set is built and the refresh thread runs.
    lock.MarkOpen();
    return GC_ERR_SUCCESS;
}

void CameraDevicePort::BuildRegisterSet()
{
    // Any earlier set is dropped first. registerSet_ is created over facade_, so the facade must
    // outlive it.
    ReleaseRegisterSet();
    facade_ = std::make_unique<RuntimeMCM>(camera_.get(), this);
    registerSet_.reset(CreateCameraInitializer(facade_.get()));
}

void CameraDevicePort::RunCameraInitializer()
{
    // The complete flag stays false through every phase. If a phase throws, the flag stays false
    // and Open releases the set.
    CameraInitializer &initializer = registerSet_->Initializer();
    initializer.SetComplete(false);
    initializer.PreInitialize();
    initializer.Initialize();
    initializer.PostInitialize();
    initializer.Complete();
    initializer.SetComplete(true);
}

void CameraDevicePort::ReleaseRegisterSet()
{
    // Order matters: the handler is cleared first so no access reaches it, then the set goes, and
    // then the facade it was built over.
    handler_ = nullptr;
    registerSet_.reset();
    facade_.reset();
}

int32_t CameraDevicePort::Close()
{
    // A second Close, such as the destructor's after an explicit one, finds the thread no longer
    // joinable and skips the stop.
    StopRefreshThread();
    ModuleLock lock(*this);
    ReleaseRegisterSet();
    return CDefaultPort<IPort>::Close();
}

void CameraDevicePort::SetRegisterHandler(IRegister *handler)
{
    handler_ = handler;
}

int32_t CameraDevicePort::ReadPort(uint64_t iAddress, void *pBuffer, size_t *piSize)
{
    ModuleLock lock(*this);
    if (!lock.IsOpen())
        return GC_ERR_NOT_INITIALIZED;
    if (!ReadsAllowed(accessStatus_))
        return GC_ERR_ACCESS_DENIED;
    if (piSize == nullptr)
        return GC_ERR_INVALID_PARAMETER;
    // A window read is served from the declared document. The write check that the access ends
    // inside the window is not applied here.
    if (InDescriptionWindow(iAddress)) {
        xmlMap_.ReadPort(iAddress, pBuffer, *piSize);
        return GC_ERR_SUCCESS;
    }
    return AccessHandler("Read", iAddress, *piSize,
                         [&](uint32_t address, uint32_t size) { return handler_->read(address, pBuffer, size); });
}

int32_t CameraDevicePort::WritePort(uint64_t iAddress, const void *pBuffer, size_t *piSize)
{
    ModuleLock lock(*this);
    if (!lock.IsOpen())
        return GC_ERR_NOT_INITIALIZED;
    if (!WritesAllowed(accessStatus_))
        return GC_ERR_ACCESS_DENIED;
    if (piSize == nullptr)
        return GC_ERR_INVALID_PARAMETER;
    // The description cannot be written; a write into its window succeeds
    // without effect, as it would in a gap of an open register space. One
    // that runs past the window's end is refused as a read of it is.
    if (InDescriptionWindow(iAddress))
        return EndsInDescriptionWindow(iAddress, *piSize) ? GC_ERR_SUCCESS : GC_ERR_INVALID_ADDRESS;
    return AccessHandler("Write", iAddress, *piSize,
                         [&](uint32_t address, uint32_t size) { return handler_->write(address, pBuffer, size); });
}

template <typename Access>
int32_t CameraDevicePort::AccessHandler(const char *verb, uint64_t address, size_t size, Access &&access)
{
    if (handler_ == nullptr)
        return GC_ERR_NOT_INITIALIZED;
    const uint64_t length = handler_->length();
    // The size is checked against the handler's length without adding. Example: with length 0x100,
    // address 0xF0 and size 0x20, the room is 0x10, which is less than 0x20, so the access is
    // refused.
    if (address >= length || length - address < size)
        return GC_ERR_INVALID_PARAMETER;
    const uint16_t status = access(static_cast<uint32_t>(address), static_cast<uint32_t>(size));
    // The handler reports 0 for success. Any other code is logged in hex and becomes GC_ERR_ERROR.
    if (status == 0)
        return GC_ERR_SUCCESS;
    log_(LogLevel::Error, [&](std::ostream &out) {
        out << verb << " register 0x" << std::hex << address << std::dec << " with size " << size << " failed. Error 0x"
            << std::hex << status << std::dec;
    });
    return GC_ERR_ERROR;
}

bool CameraDevicePort::StartRefreshThread()
{
    try {
        // std::thread throws std::system_error when no thread can be started. Open then releases
        // the set and fails.
        refreshThread_ = std::thread(&CameraDevicePort::RefreshLoop, this);
        return true;
    } catch (const std::system_error &error) {
        log_(LogLevel::Error,
             [&](std::ostream &out) { out << "Exception occurred while creating thread: " << error.what(); });
        return false;
    }
}

// Joins without the port mutex: a refresh that is running finishes under it
// before the thread ends, so the join cannot wait on this caller.
void CameraDevicePort::StopRefreshThread()
{
    if (!RefreshThreadStarted())
        return;
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        // The flag is set under stopMutex_ so the waiting thread cannot miss it between checking
        // its predicate and going to sleep.
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    try {
        refreshThread_.join();
    } catch (const std::system_error &error) {
        log_(LogLevel::Warning,
             [&](std::ostream &out) { out << "Exception occurred while calling join: " << error.what(); });
    }
}

bool CameraDevicePort::RefreshThreadStarted()
{
    // Checked under the module lock, which Open also holds while it assigns refreshThread_.
    ModuleLock lock(*this);
    return refreshThread_.joinable();
}

void CameraDevicePort::RefreshLoop()
{
    // Each refresh runs only after a full period passes with no stop request.
    while (WaitForNextRefresh())
        RefreshOnce();
}

bool CameraDevicePort::WaitForNextRefresh()
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    // A monotonic deadline: a step of the wall clock neither stalls the
    // refresh nor hurries it.
    const auto deadline = std::chrono::steady_clock::now() + kRefreshPeriod;
    // wait_until returns the predicate's last value. A stop, even one requested before the wait
    // began, yields false and ends the loop, while a timeout yields true.
    return !stopSignal_.wait_until(lock, deadline, [this] { return stopRequested_; });
}

void CameraDevicePort::RefreshOnce()
{
    try {
        ModuleLock lock(*this);
        // The set is null after a release, so the refresh does nothing then.
        if (registerSet_)
            registerSet_->trig_update();
    } catch (const std::runtime_error &error) {
        log_(LogLevel::Warning,
             [&](std::ostream &out) { out << "Exception occurred while calling trig_update: " << error.what(); });
    } catch (...) {
        log_(LogLevel::Warning,
             [](std::ostream &out) { out << "Unknown exception occurred while calling trig_update"; });
    }
}
