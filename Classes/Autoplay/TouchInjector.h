// TouchInjector: hands touches to the view the way a finger would. A headless view queues them
// for its next frame; a window's touches go to the event dispatcher, as its own input does.
#pragma once

#include "engine/base/Types.h"

class TouchInjector {
  public:
    static void began(int id, const engine::Vec2& point);
    static void moved(int id, const engine::Vec2& point);
    static void ended(int id, const engine::Vec2& point);
};
