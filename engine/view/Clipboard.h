// Clipboard: puts text on the desktop's clipboard (SDL's video subsystem must be running, as
// it is with a window).
#pragma once

#include <string>

namespace engine {

// False with a log line when there is no clipboard (headless, no display).
bool setClipboardText(const std::string& text);
std::string getClipboardText();

}  // namespace engine
