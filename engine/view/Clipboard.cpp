/*
 * Wraps SDL's clipboard calls, checking first that the video subsystem is up; reading gives an
 * empty string both for failure and for an empty clipboard.
 */
#include "engine/view/Clipboard.h"

#include <SDL.h>

#include "engine/base/Log.h"

namespace engine {

bool setClipboardText(const std::string& text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        logWarning("setClipboardText: no clipboard without a window");
        return false;
    }
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        logWarning("setClipboardText: %s", SDL_GetError());
        return false;
    }
    return true;
}

std::string getClipboardText() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return "";
    char* text = SDL_GetClipboardText();
    if (!text)
        return "";
    // Copied first, because SDL's buffer must be released with SDL_free().
    std::string result(text);
    SDL_free(text);
    return result;
}

}  // namespace engine
