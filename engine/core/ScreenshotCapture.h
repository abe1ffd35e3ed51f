// ScreenshotCapture: saves one chosen frame of the director's view as a PNG, as the
// `--screenshot PATH` and `--screenshot-frame N` flags ask. Works on any view that can save
// its last frame (the headless view always can).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class ScreenshotCapture {
  public:
    // Saves the frame drawn as frame number `frame` of the run (1 is the first frame the
    // director draws; a frame already past means the next one drawn) to `path`, once. `done`
    // runs right after with whether the file was written; a run that only wants the picture
    // ends the director there. A new request replaces a pending one.
    static void request(const std::string& path, uint64_t frame,
                        std::function<void(bool saved)> done = {});
    static bool isPending();
    static void cancel();
};

}  // namespace engine
