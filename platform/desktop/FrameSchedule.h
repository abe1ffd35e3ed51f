// FrameSchedule: where in a desktop run its taps and its screenshot fall: at a frame of the
// run, or counted from the first frame a named scene was on screen. Server replies arrive in
// real time, so how many frames the start-up takes differs from run to run and machine to
// machine; a moment counted from its scene does not.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class FrameSchedule {
  public:
    // After the run's frame `framesRun` (counted from 1) ran with `scene` (its class name,
    // empty for none) on screen.
    void sceneShown(const std::string& scene, uint64_t framesRun);
    // The number of frames run at which the moment "`frame` frames after `scene` first showed"
    // falls (`frame` itself when `scene` is empty); nothing while `scene` has not shown yet.
    std::optional<uint64_t> frameOf(const std::string& scene, uint64_t frame) const;

  private:
    std::map<std::string, uint64_t> _firstShown;
};
