#include "composition/product_composition.h"

#include <string>

#include "camera_device/interface_factory.h"
#include "camera_mcu/mcm_if/mcm_logger.h"
#include "camera_module/open_camera_module.h"
#include "capture/discovery/camera_module_factory.h"
#include "capture/discovery/supported_camera_model.h"
#include "composition/product_identity.h"
#include "gentl/framework/system_mcm.h"
#include "logging/gentl_producer_logging.h"

namespace composition {

ProducerIdentity ProductIdentity()
{
    return ProducerIdentity{kProductVendor, GenTLProducer::kSupportedCameraModelName, kProductVersion,
                            kProductDisplayName};
}

void ComposeIdentityAndLogging()
{
    const ProducerIdentity identity = ProductIdentity();
    GenTLProducer::GenTLProducerLogging &logging = GenTLProducer::ProducerLogging();
    logging.NameLogFileAfterModel(identity.model);
    logging.AttachLoggerTree(McmIF::Logging::Tree());
    SetProducerIdentity(identity);
}

namespace {

void ComposeCameraProducer(SyntheticImageUpload syntheticImageUpload)
{
    ComposeIdentityAndLogging();
    GenTLProducer::SetCameraModuleFactory(
        [syntheticImageUpload](const std::string &cameraDevicePath, PlatformPipelineQuirks quirks) {
            return GenTLProducer::openCameraModule(cameraDevicePath, quirks, syntheticImageUpload);
        });
    SetDefaultInterfaceFactory(CameraInterfaceFactory(CameraDeviceModuleFactory(CameraStreamFactory())));
}

} // namespace

void ComposeProduct()
{
    ComposeCameraProducer(SyntheticImageUpload::Refused);
}

void ComposeSimulatedBoardTwin()
{
    ComposeCameraProducer(SyntheticImageUpload::Allowed);
}

} // namespace composition
