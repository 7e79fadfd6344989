#include "platform/os.h"
#include "sim/board_profiles.h"

namespace sim {
namespace {

// Installs the simulated board the environment chooses when the
// simulated-board twin of the library is loaded.
struct Installer {
    Installer()
    {
        // The board serves the process until it exits; descriptors and
        // objects of the library may still reach it during exit, so it is
        // never destroyed.
        static Board *board = MakeBoardFromEnvironment().release();
        platform::installOs(board->os());
    }
};

const Installer installer;

} // namespace
} // namespace sim
