#include "capture/pipeline/simple/simple.h"

#include <stdexcept>

std::vector<CameraNodePair>
PlatformPipelineHandlerSimple::FindPotentialCameraDevices(const V4L2::EnumerateResult &enumeration)
{
    std::vector<CameraNodePair> pairs;
    for (const V4L2::MediaDevice &device : enumeration.mediaDevices) {
        try {
            pairs.push_back(V4L2::FindCaptureAndCameraNodes(device));
        } catch (const std::runtime_error &) {
            // A graph without a usable camera; the others may have one.
        }
    }
    return pairs;
}
