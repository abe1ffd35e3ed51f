/*
 * Keeps the frame at which a scene first showed and adds a caller's offset: first shown after
 * frame 120, an offset of 30 gives 150.
 */
#include "platform/desktop/FrameSchedule.h"

void FrameSchedule::sceneShown(const std::string& scene, uint64_t framesRun) {
    if (!scene.empty())
        _firstShown.emplace(scene, framesRun);  // keeps the first
}

std::optional<uint64_t> FrameSchedule::frameOf(const std::string& scene, uint64_t frame) const {
    if (scene.empty())
        return frame;
    const auto found = _firstShown.find(scene);
    if (found == _firstShown.end())
        return std::nullopt;
    return found->second + frame;
}
