#include <fcntl.h>
#include <poll.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"
#include "sim/simulated_os.h"

namespace {

class EchoNode : public sim::DeviceNode {
public:
    EchoNode() : DeviceNode(makedev(81, 3)) {}
    int ioctl(int, unsigned long request, void *argument) override
    {
        if (request == 1) {
            *static_cast<unsigned long *>(argument) = 42;
            return 0;
        }
        if (request == 2 && interruptions_-- > 0) {
            errno = EINTR;
            return -1;
        }
        errno = ENOTTY;
        return request == 2 ? 0 : -1;
    }
    int interruptions_ = 2;
};

TEST(SimulatedOs, FilesDirectoriesAndDevicesAnswerStatReadAndGlob)
{
    sim::SimulatedOs os;
    os.addFile("/sys/devices/soc0/soc_id", "i.MX8MM\n");
    os.addFile("/proc/device-tree/soc@0/bus@30800000/i2c@30a30000/veltra_camera@3c/csi_id", "");
    os.addDevice("/dev/video0", std::make_shared<EchoNode>());

    EXPECT_EQ(os.readFile("/sys/devices/soc0/soc_id", 64), "i.MX8MM\n");
    struct stat st {};
    ASSERT_EQ(os.stat("/dev/video0", st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(major(st.st_rdev), 81u);
    ASSERT_EQ(os.stat("/proc/device-tree/soc@0", st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(os.stat("/dev/video9", st), -1);
    EXPECT_EQ(errno, ENOENT);

    EXPECT_EQ(os.glob("/proc/device-tree/soc@0/*/*/"),
              std::vector<std::string>{"/proc/device-tree/soc@0/bus@30800000/i2c@30a30000/"});
    EXPECT_EQ(os.glob("/dev/video*"), std::vector<std::string>{"/dev/video0"});
}

TEST(SimulatedOs, DescriptorsArePollableAndRouteIoctlsToTheirNode)
{
    sim::SimulatedOs os;
    os.addDevice("/dev/video0", std::make_shared<EchoNode>());
    int fd = os.open("/dev/video0", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os.openDescriptorCount(), 1u);

    unsigned long value = 0;
    EXPECT_EQ(os.ioctl(fd, 1, &value), 0);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(os.ioctl(fd, 2, nullptr), 0) << "interrupted calls are repeated";
    EXPECT_EQ(os.ioctl(fd, 3, nullptr), -1);
    EXPECT_EQ(errno, ENOTTY);

    pollfd waiting{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0);

    os.removeDevice("/dev/video0");
    EXPECT_EQ(os.open("/dev/video0", O_RDWR), -1);
    EXPECT_EQ(os.ioctl(fd, 1, &value), 0) << "an open descriptor outlives the node's path";
    EXPECT_EQ(os.close(fd), 0);
    EXPECT_EQ(os.openDescriptorCount(), 0u);
    EXPECT_EQ(os.ioctl(fd, 1, &value), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
