/*
 * Builds the V4L2 exceptions; GrabBufferIndexError always carries ERANGE together with the highest
 * index the caller may use.
 */
#include "capture/v4l2/error.h"

#include <cerrno>

namespace V4L2 {

Error::Error(int errorNumber, const std::string &text) : std::system_error(errorNumber, std::generic_category(), text)
{
}

GrabBufferIndexError::GrabBufferIndexError(const std::string &text, uint32_t highestValidIndex)
    : Error(ERANGE, text), highestValidIndex_(highestValidIndex)
{
}

} // namespace V4L2
