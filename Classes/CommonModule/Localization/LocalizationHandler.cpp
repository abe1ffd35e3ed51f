#include "CommonModule/Localization/LocalizationHandler.h"

#include <cstdarg>
#include <vector>

#include "Common/CommonModuleUtils.h"
#include "engine/storage/FileUtils.h"

std::map<std::string, std::string> LocalizationHandler::m_localizedStrings;
std::string LocalizationHandler::m_defaultLanguageCode;
std::string LocalizationHandler::m_variableToken;
LocalizationHandler::Language LocalizationHandler::m_currentLanguage =
    LocalizationHandler::Language::ENGLISH;

namespace {
constexpr const char* kDefaultToken = "__val";
// Placeholders are numbered in decimal; a lookup never takes more arguments than this.
constexpr int kMaxArguments = 64;
}  // namespace

void LocalizationHandler::setDefaultLanguage(const std::string& code) {
    m_defaultLanguageCode = code;
}

// The parts are joined without a separator, so the directory must bring its own trailing slash:
// "lang/", "menu" and "en" give "lang/menu_en.json".
std::string LocalizationHandler::readLanguageFile(const std::string& directory,
                                                  const std::string& baseName,
                                                  const std::string& code) {
    return engine::FileUtils::getInstance()->getStringFromFile(directory + baseName + "_" + code +
                                                               ".json");
}

bool LocalizationHandler::loadLanguageFile(const std::string& directory,
                                           const std::string& baseName,
                                           const std::string& languageCode) {
    // Reset even when no file is found afterwards.
    m_variableToken = kDefaultToken;
    std::string text = readLanguageFile(directory, baseName, languageCode);
    if (text.empty())
        text = readLanguageFile(directory, baseName, m_defaultLanguageCode);
    if (text.empty())
        return false;
    const engine::ValueMap entries = CommonModuleUtils::convertDocumentToCObject(text);
    // Entries are merged: a key already present takes the new text, and keys from files loaded
    // earlier stay.
    for (const auto& [key, value] : entries)
        m_localizedStrings[key] = value.asString();
    return true;
}

std::string LocalizationHandler::_getLocalizedValue(const std::string& key) {
    auto found = m_localizedStrings.find(key);
    return found == m_localizedStrings.end() ? std::string() : found->second;
}

// A missing key and an empty translation look the same here, and both give the fallback.
std::string LocalizationHandler::textOr(const std::string& key, const std::string& fallback) {
    std::string text = _getLocalizedValue(key);
    return text.empty() ? fallback : text;
}

// Argument 1 replaces the token followed by 1, and so on: "Hi __val1" with "Ann" becomes "Hi Ann".
// Only the first occurrence of each placeholder is replaced.
std::string LocalizationHandler::substitute(std::string text, int count,
                                            const char* const* arguments) {
    for (int i = 1; i <= count; ++i) {
        const char* argument = arguments[i - 1];
        if (!argument)
            break;
        // An empty argument leaves its placeholder in the text, but its number stays used, so
        // later arguments keep their positions.
        if (*argument == '\0')
            continue;
        const std::string placeholder = m_variableToken + std::to_string(i);
        const std::size_t at = text.find(placeholder);
        if (at != std::string::npos)
            text.replace(at, placeholder.size(), argument);
    }
    return text;
}

namespace {
// Each argument is read as a const char*, so callers must pass C strings and not std::string
// objects or numbers. Reading ends after count arguments, after 64, or at a null pointer,
// whichever comes first.
std::vector<const char*> collectArguments(int count, va_list args) {
    std::vector<const char*> arguments;
    if (count > kMaxArguments)
        count = kMaxArguments;
    for (int i = 0; i < count; ++i) {
        const char* argument = va_arg(args, const char*);
        arguments.push_back(argument);
        if (!argument)
            break;
    }
    return arguments;
}
}  // namespace

std::string LocalizationHandler::getLocalizedValue(const char* key, int count, ...) {
    va_list args;
    va_start(args, count);
    const std::vector<const char*> arguments = collectArguments(count, args);
    va_end(args);
    // The collected size is passed on instead of count, since the list may have ended early. An
    // unknown or null key normally gives an empty text.
    return substitute(_getLocalizedValue(key ? key : ""), static_cast<int>(arguments.size()),
                      arguments.data());
}

std::string& LocalizationHandler::getLocalizedValue(const char* key, std::string& out, int count,
                                                    ...) {
    va_list args;
    va_start(args, count);
    const std::vector<const char*> arguments = collectArguments(count, args);
    va_end(args);
    // The result is built completely before it is assigned, so key or an argument may point into
    // the old contents of out.
    out = substitute(_getLocalizedValue(key ? key : ""), static_cast<int>(arguments.size()),
                     arguments.data());
    return out;
}

void LocalizationHandler::setVariableToken(const std::string& token) {
    m_variableToken = token;
}

// Does not load anything: after a change, lookups find no text until a language file is loaded.
// Setting the current language again keeps the table.
void LocalizationHandler::setCurrentLanguage(Language language) {
    if (language != m_currentLanguage && !m_localizedStrings.empty())
        m_localizedStrings.clear();
    m_currentLanguage = language;
}

void LocalizationHandler::reset() {
    m_localizedStrings.clear();
    m_defaultLanguageCode.clear();
    m_variableToken.clear();
    m_currentLanguage = Language::ENGLISH;
}
