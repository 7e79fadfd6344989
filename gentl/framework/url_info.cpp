#include "gentl/framework/url_info.h"

#include <cstring>
#include <sstream>

#include "data/embedded_documents.h"
#include "gentl/framework/info_reply.h"
#include "gentl/gentl_api.h"

namespace {

constexpr int32_t kSchemaVersionMajor = 1;
constexpr int32_t kSchemaVersionMinor = 1;
constexpr int32_t kFileVersionMajor = 0;
constexpr int32_t kFileVersionMinor = 1;
constexpr int32_t kFileVersionSubminor = 0;

// Which embedded document each port serves, and under which file name.
struct PortDocument {
    const char *portName;
    const char *documentKey;
    const char *servedFileName;
};

constexpr PortDocument kPortDocuments[] = {
    {"Veltra XELO GenTL System Module", "System.xml", "GenTLSystem.xml"},
    {"Veltra XELO GenTL Interface Module", "Interface.xml", "GenTLInterface.xml"},
    {"Veltra XELO GenTL Device Port", "DeviceMCM.xml", "GenTLDevice.xml"},
    {"Veltra XELO GenTL Stream Port", "DataStreamMCM.xml", "GenTLStream.xml"},
    {"Veltra XELO Device Port", "genicam.xml", "RemoteDevice.xml"},
};

std::string ComposeUrl(const std::string &fileName, uint64_t registerAddress, uint64_t fileSize,
                       bool appendSchemaVersion, int32_t schemaMajor, int32_t schemaMinor)
{
    std::ostringstream url;
    url << "local:///" << fileName << ';' << std::hex << registerAddress << ';' << fileSize << std::dec;
    if (appendSchemaVersion)
        url << "?SchemaVersion=" << schemaMajor << '.' << schemaMinor << ".0";
    return url.str();
}

} // namespace

CDefaultUrlInfo::CDefaultUrlInfo(std::string fileName, uint64_t registerAddress, uint64_t fileSize, int32_t schemaMajor,
                                 int32_t schemaMinor, int32_t fileMajor, int32_t fileMinor, int32_t fileSubminor,
                                 bool appendSchemaVersion, const char *sha1)
    : url_(ComposeUrl(fileName, registerAddress, fileSize, appendSchemaVersion, schemaMajor, schemaMinor)),
      sha1_(sha1 != nullptr ? sha1 : ""), fileName_(std::move(fileName)), registerAddress_(registerAddress),
      fileSize_(fileSize), schemaMajor_(schemaMajor), schemaMinor_(schemaMinor), fileMajor_(fileMajor),
      fileMinor_(fileMinor), fileSubminor_(fileSubminor)
{
}

int32_t CDefaultUrlInfo::GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    switch (iInfoCmd) {
    case URL_INFO_URL:
        return ReplyString("URL_INFO_URL", url_, piType, pBuffer, piSize);
    case URL_INFO_SCHEMA_VER_MAJOR:
        return ReplyInt32("URL_INFO_SCHEMA_VER_MAJOR", schemaMajor_, piType, pBuffer, piSize);
    case URL_INFO_SCHEMA_VER_MINOR:
        return ReplyInt32("URL_INFO_SCHEMA_VER_MINOR", schemaMinor_, piType, pBuffer, piSize);
    case URL_INFO_FILE_VER_MAJOR:
        return ReplyInt32("URL_INFO_FILE_VER_MAJOR", fileMajor_, piType, pBuffer, piSize);
    case URL_INFO_FILE_VER_MINOR:
        return ReplyInt32("URL_INFO_FILE_VER_MINOR", fileMinor_, piType, pBuffer, piSize);
    case URL_INFO_FILE_VER_SUBMINOR:
        return ReplyInt32("URL_INFO_FILE_VER_SUBMINOR", fileSubminor_, piType, pBuffer, piSize);
    case URL_INFO_FILE_SHA1_HASH:
        if (sha1_.empty())
            return ReplyNotImplemented(piType, piSize);
        return ReplyString("URL_INFO_FILE_SHA1_HASH", sha1_, piType, pBuffer, piSize);
    case URL_INFO_FILE_REGISTER_ADDRESS:
        return ReplyUInt64("URL_INFO_FILE_REGISTER_ADDRESS", registerAddress_, piType, pBuffer, piSize);
    case URL_INFO_FILE_SIZE:
        return ReplyUInt64("URL_INFO_FILE_SIZE", fileSize_, piType, pBuffer, piSize);
    case URL_INFO_SCHEME:
        return ReplyInt32("URL_INFO_SCHEME", URL_SCHEME_LOCAL, piType, pBuffer, piSize);
    case URL_INFO_FILENAME:
        return ReplyString("URL_INFO_FILENAME", fileName_, piType, pBuffer, piSize);
    default:
        return ReplyNotImplemented(piType, piSize);
    }
}

int32_t CDefaultUrlInfo::GetPrivateInfo(int32_t, int32_t *, void *, size_t *)
{
    return GC_ERR_NOT_IMPLEMENTED;
}

const char *CDefaultUrlInfo::GetID()
{
    return url_.c_str();
}

std::shared_ptr<IEnumerationInfo> CDefaultUrlInfo::Clone() const
{
    return std::make_shared<CDefaultUrlInfo>(*this);
}

int32_t CUrlInfoVector::GetURLList(char *sURL, size_t *piSize)
{
    if (piSize == nullptr)
        return GC_ERR_INVALID_PARAMETER;
    std::string list;
    for (const auto &record : records_) {
        if (!record)
            continue;
        list += record->GetID();
        list += '\0';
    }
    list += '\0';
    if (list.size() == 1)
        list += '\0';

    if (sURL == nullptr) {
        *piSize = list.size();
        return GC_ERR_SUCCESS;
    }
    if (*piSize < list.size())
        return GC_ERR_INVALID_PARAMETER;
    std::memcpy(sURL, list.data(), list.size());
    *piSize = list.size();
    return GC_ERR_SUCCESS;
}

int32_t CUrlInfoVector::GetURLInfo(uint32_t iURLIndex, int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize)
{
    if (iURLIndex >= records_.size())
        return GC_ERR_INVALID_INDEX;
    const auto &record = records_[iURLIndex];
    if (!record)
        return GC_ERR_ERROR;
    return record->GetInfo(iInfoCmd, piType, pBuffer, piSize);
}

void CUrlInfoVector::Append(std::shared_ptr<IEnumerationInfo> record)
{
    records_.push_back(std::move(record));
}

size_t CUrlInfoVector::Count() const
{
    return records_.size();
}

void CUrlInfoVector::Clear()
{
    records_.clear();
}

bool CreatePortUrlInfo(const char *portName, std::vector<uint8_t> &document, std::shared_ptr<IEnumerationInfo> &urlInfo,
                       uint64_t registerAddress)
{
    if (portName == nullptr)
        return false;
    for (const PortDocument &entry : kPortDocuments) {
        if (std::strcmp(entry.portName, portName) != 0)
            continue;
        const EmbeddedDocument *embedded = FindEmbeddedDocument(entry.documentKey);
        if (embedded != nullptr)
            document.assign(embedded->bytes, embedded->bytes + embedded->size);
        else
            document.clear();
        urlInfo = std::make_shared<CDefaultUrlInfo>(entry.servedFileName, registerAddress, document.size(),
                                                    kSchemaVersionMajor, kSchemaVersionMinor, kFileVersionMajor,
                                                    kFileVersionMinor, kFileVersionSubminor, false,
                                                    embedded != nullptr ? embedded->sha1 : nullptr);
        return true;
    }
    return false;
}
