#include "gentl/export_frame.h"

namespace gentl {

GC_ERROR NotImplementedStatus()
{
    if (!IsLibraryInitialised())
        return StatusLineOnly(GC_ERR_NOT_INITIALIZED);
    return StatusLineAndRecord(GC_ERR_NOT_IMPLEMENTED);
}

} // namespace gentl
