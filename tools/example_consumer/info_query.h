#pragma once

#include <functional>
#include <string>

#include "gentl/gentl_api.h"

namespace consumer {

// One information query of any GenTL module: command in, data type, buffer
// and size protocol as the *GetInfo functions have them.
using InfoFunction = std::function<GC_ERROR(int32_t command, INFO_DATATYPE *type, void *buffer, size_t *size)>;

// The answer of one query, readable by a person.
struct InfoAnswer {
    GC_ERROR status = GC_ERR_SUCCESS;
    std::string value; // the value as text when status is 0
};

// Asks for the size first, then for the value, and formats it by its type.
InfoAnswer QueryInfo(const InfoFunction &query, int32_t command);

} // namespace consumer
