// PopupFactory: the standard messages of the game, each a NormalPopup on the given parent
// (normally the running scene's popup layer).
#pragma once

#include "CommonModule/Popups/NormalPopup.h"

class PopupFactory {
  public:
    // "UPDATE" / "Do you Want to update??" with one "Update" button. The caller sets
    // m_callback; POSITIVE means the player wants the store page.
    static NormalPopup* createVersionUpdatePopup(engine::Node* parent);
};
