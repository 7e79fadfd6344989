#pragma once

#include <memory>

#include "logging/logger.h"

namespace GenTLProducer {

// The shared loggers of the producer's components. All are made together on
// the first call of any of them (safe from other static initialisers) and
// never destroyed, so they still serve code that runs while the process ends
// or the library is unloaded; once the producer's logging has finished
// there, they write to standard error.
std::shared_ptr<vellog_0_1_2::vellog::Logger> ProducerRootLogger(); // "GenTLProducer"
std::shared_ptr<vellog_0_1_2::vellog::Logger> CameraModuleLogger(); // "GenTLProducer::CameraModule"
std::shared_ptr<vellog_0_1_2::vellog::Logger> CoreLogger();         // "GenTLProducer::Core"
std::shared_ptr<vellog_0_1_2::vellog::Logger> VVCamLogger();        // "GenTLProducer::VVCam"
std::shared_ptr<vellog_0_1_2::vellog::Logger> V4LXLogger();         // "GenTLProducer::V4LX"
std::shared_ptr<vellog_0_1_2::vellog::Logger> G2DLogger();          // "GenTLProducer::V4LX::G2D"

} // namespace GenTLProducer
