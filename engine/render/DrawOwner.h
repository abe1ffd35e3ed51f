// DrawOwner: what the renderer knows of whoever hands it geometry, a name and the order it was
// drawn in, so that draw records can say who drew what without the renderer knowing nodes.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class DrawOwner {
  public:
    const std::string& getName() const { return _name; }
    // Order among everything drawn last frame (higher is drawn later).
    uint64_t getDrawOrder() const { return _drawOrder; }

  protected:
    DrawOwner() = default;
    ~DrawOwner() = default;

    std::string _name;
    uint64_t _drawOrder = 0;
};

}  // namespace engine
