#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gentl/framework/i_enumeration_info.h"

// One port URL: where a module document lies in the port's register space
// ("local:///<file>;<address>;<size>", hexadecimal), with its versions and
// SHA-1 text (URL_INFO_*).
class CDefaultUrlInfo : public IEnumerationInfo {
public:
    CDefaultUrlInfo(std::string fileName, uint64_t registerAddress, uint64_t fileSize, int32_t schemaMajor,
                    int32_t schemaMinor, int32_t fileMajor, int32_t fileMinor, int32_t fileSubminor,
                    bool appendSchemaVersion, const char *sha1);

    int32_t GetInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    // No private commands: -1003, type and size untouched.
    int32_t GetPrivateInfo(int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize) override;
    // The URL text.
    const char *GetID() override;
    std::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    std::string url_;
    std::string sha1_;
    std::string fileName_;
    uint64_t registerAddress_;
    uint64_t fileSize_;
    int32_t schemaMajor_;
    int32_t schemaMinor_;
    int32_t fileMajor_;
    int32_t fileMinor_;
    int32_t fileSubminor_;
};

// The URL records of one port.
class CUrlInfoVector {
public:
    virtual ~CUrlInfoVector() = default;

    // Every record's URL with its NUL, in order, then one more NUL. A null
    // buffer asks for the size; a short buffer gives -1009.
    virtual int32_t GetURLList(char *sURL, size_t *piSize);
    virtual int32_t GetURLInfo(uint32_t iURLIndex, int32_t iInfoCmd, int32_t *piType, void *pBuffer, size_t *piSize);

    void Append(std::shared_ptr<IEnumerationInfo> record);
    size_t Count() const;
    void Clear();

private:
    std::vector<std::shared_ptr<IEnumerationInfo>> records_;
};

// Finds the document a port named `portName` serves. On success `document`
// holds its bytes, `urlInfo` its URL record for `registerAddress`, and the
// result is true; an unknown or null port name changes nothing and gives
// false.
bool CreatePortUrlInfo(const char *portName, std::vector<uint8_t> &document, std::shared_ptr<IEnumerationInfo> &urlInfo,
                       uint64_t registerAddress);
