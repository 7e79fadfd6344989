#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gentl/framework/default_port.h"
#include "port_access.h"

namespace {

// A port with the template's default information, which names no document.
class DefaultInformationPort : public CDefaultPort<IPort> {
public:
    int32_t WritePort(uint64_t, const void *, size_t *) override { return GC_ERR_NOT_IMPLEMENTED; }
    int32_t ReadPort(uint64_t, void *, size_t *) override { return GC_ERR_NOT_IMPLEMENTED; }

    int32_t Open() override
    {
        ModuleLock lock(*this);
        CDefaultPort<IPort>::Open();
        std::vector<uint8_t> document;
        std::shared_ptr<IEnumerationInfo> url;
        if (CreatePortUrlInfo(PortDocumentName(), document, url, 0))
            AppendPortUrl(url);
        lock.MarkOpen();
        return GC_ERR_SUCCESS;
    }
};

TEST(DefaultPortTest, DefaultPortNameHasNoDocument)
{
    DefaultInformationPort port;
    uint32_t count = 5;
    EXPECT_EQ(port.GetNumPortURLs(&count), GC_ERR_NOT_INITIALIZED);

    ASSERT_EQ(port.Open(), GC_ERR_SUCCESS);
    ASSERT_EQ(port.GetNumPortURLs(&count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port_access::UrlList(port), std::string("\0\0", 2));
    EXPECT_EQ(port_access::PortInfoText(port, PORT_INFO_PORTNAME), "Port");
    EXPECT_EQ(port_access::PortInfoText(port, PORT_INFO_ID), "DefaultPort");
    EXPECT_EQ(port_access::PortInfoText(port, PORT_INFO_VENDOR), "OEM");
    EXPECT_EQ(port_access::PortInfoFlag(port, PORT_INFO_LITTLE_ENDIAN), 1);

    int32_t type = 0;
    size_t size = 0;
    EXPECT_EQ(port.GetPortURLInfo(0, URL_INFO_URL, &type, nullptr, &size), GC_ERR_INVALID_INDEX);

    ASSERT_EQ(port.Close(), GC_ERR_SUCCESS);
    EXPECT_EQ(port.GetNumPortURLs(&count), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(port.GetPortInfo(PORT_INFO_ID, &type, nullptr, &size), GC_ERR_NOT_INITIALIZED);
}

} // namespace
