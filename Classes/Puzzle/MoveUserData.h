// MoveUserData: the record each puzzle piece carries as its user object while it is played.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

class MoveUserData : public engine::Ref {
  public:
    static MoveUserData* create();

    // True from set-up until the piece snaps into its slot; a matched piece never moves again.
    bool unmatched = false;
    // Where this piece was when the current drag began; it flies back there when released
    // away from its slot. Kept per piece so that pieces dragged together each return home.
    engine::Vec2 touchStartPosition;

  private:
    MoveUserData() = default;
};
