// The composition root of the simulated-board twin, VeltraXeloGenTL-sim.cti:
// the product on the board the environment chooses.

#include "composition/product_composition.h"
#include "gentl/library_composition.h"
#include "platform/os.h"
#include "sim/board_profiles.h"

void gentl::ComposeLibrary()
{
    // The board serves the process until it exits; descriptors and objects of
    // the library may still reach it during exit, so it is never destroyed.
    static sim::Board *board = sim::MakeBoardFromEnvironment().release();
    platform::installOs(board->os());
    composition::ComposeProduct();
}
