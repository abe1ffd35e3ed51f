// LocalizationHandler: the game's localized texts, one table from key to text filled from JSON
// files chosen by the device language (falling back to a default language), with numbered
// placeholders filled in on lookup.
#pragma once

#include <map>
#include <string>

class LocalizationHandler {
  public:
    // The languages a text table can be recorded for; only recorded, never used to pick files.
    enum class Language : int {
        ENGLISH = 0,
        CHINESE,
        FRENCH,
        ITALIAN,
        GERMAN,
        SPANISH,
        DUTCH,
        RUSSIAN,
        KOREAN,
        JAPANESE,
        HUNGARIAN,
        PORTUGUESE,
        ARABIC,
        NORWEGIAN,
        POLISH,
        TURKISH,
        UKRAINIAN,
        ROMANIAN,
        BULGARIAN,
    };

    static void setDefaultLanguage(const std::string& code);
    // Merges directory + baseName + "_" + code + ".json" into the table, where code is the
    // device language, else the default language. Later files win on equal keys; a missing
    // file in both languages leaves the table as it was. Returns whether a file was merged.
    static bool loadCurrentLanguageFile(const std::string& directory, const std::string& baseName);
    // As above with an explicit device language (the loader above passes the engine's).
    static bool loadLanguageFile(const std::string& directory, const std::string& baseName,
                                 const std::string& languageCode);

    // The text of `key` with the first occurrence of placeholder i (token + i) replaced by the
    // i-th of up to `count` C-string arguments; stops at a null argument; an empty argument
    // leaves its placeholder. Empty when the key is absent.
    static std::string getLocalizedValue(const char* key, int count, ...);
    static std::string& getLocalizedValue(const char* key, std::string& out, int count, ...);
    static std::string _getLocalizedValue(const std::string& key);
    // What the game shows for `key`: its text, or `fallback` (the English wording) while the
    // table lacks it, so that a screen is never blank because a text table failed to load.
    static std::string textOr(const std::string& key, const std::string& fallback);

    // A later file load sets the token back to "__val".
    static void setVariableToken(const std::string& token);
    static const std::string& getVariableToken() { return m_variableToken; }
    // Empties the table when the language changes and the table holds texts; loads nothing.
    static void setCurrentLanguage(Language language);
    static Language getCurrentLanguage() { return m_currentLanguage; }

    // Empties the table and restores the initial values (the game's shutdown).
    static void reset();

  private:
    static std::string substitute(std::string text, int count, const char* const* arguments);
    static std::string readLanguageFile(const std::string& directory, const std::string& baseName,
                                        const std::string& code);

    static std::map<std::string, std::string> m_localizedStrings;
    static std::string m_defaultLanguageCode;
    static std::string m_variableToken;
    static Language m_currentLanguage;
};
