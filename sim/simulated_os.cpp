/*
 * An in-memory file system and descriptor table that stand in for the operating system. Files,
 * devices and directories live in maps under mutex_, and adding a file or device also records each
 * of its ancestor directories. open asks the path's node for a descriptor and records the node as
 * its owner; ioctl and mmap look up that node by descriptor, and close forgets it before releasing
 * and closing. stat, readFile and glob answer from the same maps.
 */
#include "sim/simulated_os.h"

#include <fnmatch.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_calls.h"

namespace sim {
namespace {

std::string parentOf(const std::string &path)
{
    // "/a/b" gives "/a", while "/a" and a path without a slash give "/", which ends the ancestor
    // loops below.
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string withoutTrailingSlash(std::string path)
{
    // The root alone keeps its slash, so "/" stays "/" while "/dev//" becomes "/dev".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

int DeviceNode::open(int /*flags*/)
{
    // By default each open yields a fresh non-blocking eventfd, so the node has a real descriptor
    // number that can be closed.
    return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void DeviceNode::release(int /*fd*/) {}

void *DeviceNode::mmap(int, std::size_t, int, int, off_t)
{
    errno = ENODEV;
    return MAP_FAILED;
}

void SimulatedOs::addFile(const std::string &path, std::string contents)
{
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = std::move(contents);
    // The root itself is never recorded: "/sys/a/b" adds "/sys/a" and "/sys".
    for (auto dir = parentOf(path); dir != "/"; dir = parentOf(dir))
        directories_.insert(dir);
}

void SimulatedOs::addDirectory(const std::string &path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike addFile, this also records the path itself as a directory.
    for (auto dir = withoutTrailingSlash(path); dir != "/"; dir = parentOf(dir))
        directories_.insert(dir);
}

void SimulatedOs::addDevice(const std::string &path, std::shared_ptr<DeviceNode> node)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[path] = std::move(node);
    for (auto dir = parentOf(path); dir != "/"; dir = parentOf(dir))
        directories_.insert(dir);
}

void SimulatedOs::removeDevice(const std::string &path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Descriptors that are already open keep their node, because openDescriptors_ holds its own
    // shared_ptr.
    devices_.erase(path);
}

std::shared_ptr<DeviceNode> SimulatedOs::device(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = devices_.find(path);
    return found == devices_.end() ? nullptr : found->second;
}

std::size_t SimulatedOs::openDescriptorCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openDescriptors_.size();
}

int SimulatedOs::open(const std::string &path, int flags)
{
    // The node opens outside mutex_, and only the bookkeeping afterwards takes the lock. If the
    // node's open fails, its errno is left as it is.
    std::shared_ptr<DeviceNode> node = device(path);
    if (!node) {
        errno = ENOENT;
        return -1;
    }
    int fd = node->open(flags);
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    openDescriptors_[fd] = std::move(node);
    return fd;
}

int SimulatedOs::close(int fd)
{
    std::shared_ptr<DeviceNode> node;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = openDescriptors_.find(fd);
        if (found != openDescriptors_.end()) {
            // The entry is removed under the lock, and release runs only after the lock is
            // dropped. Descriptors that open did not make are still passed to ::close.
            node = std::move(found->second);
            openDescriptors_.erase(found);
        }
    }
    if (node)
        node->release(fd);
    return ::close(fd);
}

std::shared_ptr<DeviceNode> SimulatedOs::nodeOf(int fd) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = openDescriptors_.find(fd);
    return found == openDescriptors_.end() ? nullptr : found->second;
}

int SimulatedOs::ioctl(int fd, unsigned long request, void *argument)
{
    std::shared_ptr<DeviceNode> node = nodeOf(fd);
    // Descriptors not opened through this object fail with EBADF instead of reaching any node.
    if (!node) {
        errno = EBADF;
        return -1;
    }
    return platform::retryInterrupted([&] { return node->ioctl(fd, request, argument); });
}

void *SimulatedOs::mmap(std::size_t length, int protection, int flags, int fd, off_t offset)
{
    std::shared_ptr<DeviceNode> node = nodeOf(fd);
    if (!node) {
        errno = EBADF;
        return MAP_FAILED;
    }
    return node->mmap(fd, length, protection, flags, offset);
}

int SimulatedOs::munmap(void *address, std::size_t length)
{
    // Unmapping is not routed through any node.
    return ::munmap(address, length);
}

bool SimulatedOs::isDirectory(const std::string &path) const
{
    // Trailing slashes are ignored, so "/sys/" and "/sys" both match.
    return directories_.count(withoutTrailingSlash(path)) != 0;
}

int SimulatedOs::stat(const std::string &path, struct stat &result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    result = {};
    // A path is looked up as a device first, then as a file, then as a directory. Devices report
    // their node's number as st_rdev, and files report their length as st_size.
    if (auto device = devices_.find(path); device != devices_.end()) {
        result.st_mode = S_IFCHR | 0660;
        result.st_rdev = device->second->number();
        return 0;
    }
    if (auto file = files_.find(path); file != files_.end()) {
        result.st_mode = S_IFREG | 0444;
        result.st_size = static_cast<off_t>(file->second.size());
        return 0;
    }
    if (isDirectory(path)) {
        result.st_mode = S_IFDIR | 0555;
        return 0;
    }
    errno = ENOENT;
    return -1;
}

std::optional<std::string> SimulatedOs::readFile(const std::string &path, std::size_t maxBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto file = files_.find(path);
    if (file == files_.end())
        return std::nullopt;
    // Longer contents are cut to maxBytes without any error.
    return file->second.substr(0, maxBytes);
}

std::vector<std::string> SimulatedOs::glob(const std::string &pattern)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<std::string> matches;
    auto matchesPattern = [](const std::string &pat, const std::string &path) {
        // FNM_PATHNAME keeps wildcards from crossing '/', and FNM_PERIOD keeps them from matching
        // a leading dot, as in shell globbing.
        return ::fnmatch(pat.c_str(), path.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0;
    };
    if (pattern.size() > 1 && pattern.back() == '/') {
        // As glob(3): a trailing slash matches directories only and is kept.
        std::string directoryPattern = withoutTrailingSlash(pattern);
        for (const auto &dir : directories_)
            if (matchesPattern(directoryPattern, dir))
                matches.insert(dir + "/");
        return {matches.begin(), matches.end()};
    }
    // The set sorts the results and keeps only one copy of a path that is listed in more than one
    // map.
    for (const auto &[path, contents] : files_)
        if (matchesPattern(pattern, path))
            matches.insert(path);
    for (const auto &[path, node] : devices_)
        if (matchesPattern(pattern, path))
            matches.insert(path);
    for (const auto &dir : directories_)
        if (matchesPattern(pattern, dir))
            matches.insert(dir);
    return {matches.begin(), matches.end()};
}

} // namespace sim
