#include "tools/example_consumer/info_query.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace consumer {
namespace {

template <typename T>
T ValueAs(const std::vector<char> &bytes)
{
    T value{};
    std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
    return value;
}

std::string FormatValue(INFO_DATATYPE type, const std::vector<char> &bytes)
{
    char text[64];
    switch (type) {
    case INFO_DATATYPE_STRING:
        return std::string(bytes.data(), strnlen(bytes.data(), bytes.size()));
    case INFO_DATATYPE_INT32:
        std::snprintf(text, sizeof text, "%" PRId32, ValueAs<int32_t>(bytes));
        return text;
    case INFO_DATATYPE_UINT32:
        std::snprintf(text, sizeof text, "%" PRIu32, ValueAs<uint32_t>(bytes));
        return text;
    case INFO_DATATYPE_INT64:
        std::snprintf(text, sizeof text, "%" PRId64, ValueAs<int64_t>(bytes));
        return text;
    case INFO_DATATYPE_UINT64:
        std::snprintf(text, sizeof text, "%" PRIu64, ValueAs<uint64_t>(bytes));
        return text;
    case INFO_DATATYPE_SIZET:
        std::snprintf(text, sizeof text, "%zu", ValueAs<size_t>(bytes));
        return text;
    case INFO_DATATYPE_BOOL8:
        return ValueAs<bool8_t>(bytes) != 0 ? "true" : "false";
    case INFO_DATATYPE_PTR:
        std::snprintf(text, sizeof text, "%p", ValueAs<void *>(bytes));
        return text;
    default:
        std::snprintf(text, sizeof text, "(%zu bytes of data type %d)", bytes.size(), type);
        return text;
    }
}

} // namespace

InfoAnswer QueryInfo(const InfoFunction &query, int32_t command)
{
    InfoAnswer answer;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = 0;
    answer.status = query(command, &type, nullptr, &size);
    if (answer.status != GC_ERR_SUCCESS)
        return answer;
    std::vector<char> bytes(size);
    answer.status = query(command, &type, bytes.data(), &size);
    if (answer.status == GC_ERR_SUCCESS) {
        bytes.resize(size);
        answer.value = FormatValue(type, bytes);
    }
    return answer;
}

} // namespace consumer
