#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/os.h"
#include "sim/device_node.h"

namespace sim {

// A board's file system as the producer sees it through the seam: small
// system files, directories implied by their paths, and device nodes.
class SimulatedOs final : public platform::Os {
public:
    void addFile(const std::string &path, std::string contents);
    void addDirectory(const std::string &path);
    void addDevice(const std::string &path, std::shared_ptr<DeviceNode> node);
    // The node disappears from the file system; descriptors already open on
    // it stay valid descriptors of the node.
    void removeDevice(const std::string &path);
    std::shared_ptr<DeviceNode> device(const std::string &path) const;
    // Number of descriptors opened through the seam and not yet closed.
    std::size_t openDescriptorCount() const;

    int open(const std::string &path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *argument) override;
    void *mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override;
    int munmap(void *address, std::size_t length) override;
    int stat(const std::string &path, struct stat &result) override;
    std::optional<std::string> readFile(const std::string &path, std::size_t maxBytes) override;
    std::vector<std::string> glob(const std::string &pattern) override;

private:
    std::shared_ptr<DeviceNode> nodeOf(int fd) const;
    bool isDirectory(const std::string &path) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::set<std::string> directories_;
    std::map<std::string, std::shared_ptr<DeviceNode>> devices_;
    std::map<int, std::shared_ptr<DeviceNode>> openDescriptors_;
};

} // namespace sim
