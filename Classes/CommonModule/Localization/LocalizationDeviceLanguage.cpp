#include "CommonModule/Localization/LocalizationHandler.h"

#include "engine/view/Application.h"

bool LocalizationHandler::loadCurrentLanguageFile(const std::string& directory,
                                                  const std::string& baseName) {
    return loadLanguageFile(directory, baseName, engine::Application::getCurrentLanguageCode());
}
