#include "platform/os.h"
#include "sim/simulated_os.h"

namespace sim {
namespace {

// Installs the simulated board when the simulated-board twin of the library
// is loaded. Board profiles populate it.
struct Installer {
    Installer()
    {
        static SimulatedOs board;
        platform::installOs(board);
    }
};

const Installer installer;

} // namespace
} // namespace sim
