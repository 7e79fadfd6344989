// The composition root of the simulated-board twin, VeltraXeloGenTL-sim.cti:
// the product on the board the environment chooses, its camera modules
// booting the board's ISP model with the synthetic firmware image, and the
// board's controls a test consumer drives.

#include <cstdint>

#include "composition/product_composition.h"
#include "gentl/library_composition.h"
#include "platform/os.h"
#include "sim/board_profiles.h"

namespace {

sim::Board &SimulatedBoard()
{
    // The board serves the process until it exits; descriptors and objects of
    // the library may still reach it during exit, so it is never destroyed.
    static sim::Board *board = sim::MakeBoardFromEnvironment().release();
    return *board;
}

} // namespace

void gentl::ComposeLibrary()
{
    platform::installOs(SimulatedBoard().os());
    composition::ComposeSimulatedBoardTwin();
}

// Trigger line 0 of the board's camera `camera` (0 for the first) goes high
// (`high` non-zero) or low. 0 when done, -1 when the board has no such camera.
extern "C" __attribute__((visibility("default"))) int32_t VeltraSimSetTriggerLine(uint32_t camera, int32_t high)
{
    return SimulatedBoard().setTriggerLine(camera, high != 0) ? 0 : -1;
}
