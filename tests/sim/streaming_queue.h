#pragma once

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "sim/simulated_os.h"

namespace testing_support {

// Requests `count` memory-mapped buffers on a simulated capture descriptor,
// queues every one and starts streaming.
inline void StreamWithQueuedBuffers(sim::SimulatedOs &os, int fd, uint32_t count)
{
    v4l2_requestbuffers buffers{};
    buffers.count = count;
    buffers.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffers.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(os.ioctl(fd, VIDIOC_REQBUFS, &buffers), 0);
    for (uint32_t index = 0; index < buffers.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        ASSERT_EQ(os.ioctl(fd, VIDIOC_QBUF, &buffer), 0);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(os.ioctl(fd, VIDIOC_STREAMON, &type), 0);
}

} // namespace testing_support
