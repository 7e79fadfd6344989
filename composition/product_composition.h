#pragma once

#include "gentl/framework/producer_identity.h"

// What the libraries' composition roots hand down to the layers below.
namespace composition {

// The product's identity: its vendor, display name and version, and the
// supported camera model as its model.
ProducerIdentity ProductIdentity();

// Shared by the product and its twins: the product's identity to the module
// framework, its model to the log file's name, and the microcontroller
// stack's logger tree to the producer's logging.
void ComposeIdentityAndLogging();

// The product: the above, the camera module's opening as discovery's
// camera-module factory, and the camera device's interface, with the camera
// device's Device as its device modules, as the system module's interface
// factory. Its camera modules never upload the synthetic firmware image: a
// build without the camera's real image refuses to open a camera whose ISP
// does not run its firmware yet.
void ComposeProduct();

// The product for the simulated board: the same, except that its camera
// modules boot the simulated ISP with the synthetic firmware image.
void ComposeSimulatedBoardTwin();

} // namespace composition
