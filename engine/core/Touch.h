// One finger (or the mouse's left button) from press to release, in design coordinates.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Touch : public Ref {
  public:
    Touch(int id, const Vec2& location)
        : _id(id), _start(location), _previous(location), _location(location) {}
    int getId() const { return _id; }
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }
    void moveTo(const Vec2& location) {
        _previous = _location;
        _location = location;
    }

  private:
    int _id;
    Vec2 _start;
    Vec2 _previous;
    Vec2 _location;
};

}  // namespace engine
