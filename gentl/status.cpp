#include "gentl/status.h"

#include "gentl/gentl_api.h"
#include "gentl/trace.h"

const char *GetErrorText(int32_t code)
{
    switch (code) {
    case GC_ERR_SUCCESS:
        return "No Error";
    case GC_ERR_ERROR:
        return "Unspecified runtime error";
    case GC_ERR_NOT_INITIALIZED:
        return "Module not initialized";
    case GC_ERR_NOT_IMPLEMENTED:
        return "Requested operation is not implemented";
    case GC_ERR_RESOURCE_IN_USE:
        return "Requested resource is already in use";
    case GC_ERR_ACCESS_DENIED:
        return "Requested operation is not allowed";
    case GC_ERR_INVALID_HANDLE:
        return "Given handle does not support the operation";
    case GC_ERR_INVALID_ID:
        return "ID could not be connected to a resource";
    case GC_ERR_NO_DATA:
        return "The function has no data to work on";
    case GC_ERR_INVALID_PARAMETER:
        return "One of the parameter given was not valid or out of range";
    case GC_ERR_IO:
        return "Communication error has occurred";
    case GC_ERR_TIMEOUT:
        return "An operation's timeout time expired before it could be completed";
    case GC_ERR_ABORT:
        return "An operation has been aborted before it could be completed";
    case GC_ERR_INVALID_BUFFER:
        return "No Buffer announced or one or more buffers with invalid buffer size";
    case GC_ERR_NOT_AVAILABLE:
        return "Resource or information is not available at a given time in a current state";
    case GC_ERR_INVALID_ADDRESS:
        return "A given address is out of range or invalid for internal reasons";
    default:
        return "Unknown error";
    }
}

const char *DescribeError(int32_t code)
{
    if (code == GC_ERR_SUCCESS)
        return "No Error";
    if (code > 0)
        return "Invalid error code";
    if (code < -9999)
        return "Implementation specific error occurred";
    return GetErrorText(code);
}

void TraceStatusLine(int32_t status)
{
    if (IsTraceEnabled(kTraceStatus, status == GC_ERR_SUCCESS ? 5 : 2))
        TraceLine("%s", DescribeError(status));
}

void TraceStatusText(const char *text)
{
    if (IsTraceEnabled(kTraceStatus, 2))
        TraceLine("%s", text);
}
