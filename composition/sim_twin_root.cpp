// The composition root of the simulated-board twin, VeltraXeloGenTL-sim.cti:
// the product on the board the environment chooses.

#include "capture/discovery/camera_module_factory.h"
#include "composition/product_composition.h"
#include "gentl/library_composition.h"
#include "platform/os.h"
#include "sim/board_profiles.h"
#include "sim/camera/stand_in_camera_module.h"

void gentl::ComposeLibrary()
{
    // The board serves the process until it exits; descriptors and objects of
    // the library may still reach it during exit, so it is never destroyed.
    static sim::Board *board = sim::MakeBoardFromEnvironment().release();
    platform::installOs(board->os());
    // The simulated board's cameras get a stand-in camera module until the
    // real camera module exists; the product library installs none.
    GenTLProducer::SetCameraModuleFactory(sim::StandInCameraModuleFactory());
    composition::ComposeProduct();
}
