// JsonReader: the small reader the server replies are read with: parse a text, count the root
// object's members, read a member's string by name with a default.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

class JsonReader {
  public:
    // False (and no members) when the text is not a JSON object.
    bool parse(const std::string& text);
    bool isParsed() const { return _parsed; }
    std::size_t memberCount() const;
    // The member's value when it is a string, else the default.
    std::string getString(const std::string& name, const std::string& defaultValue = " ") const;
    // The member read as the C library's atoi reads its string; 0 when missing.
    int getInt(const std::string& name) const;
    // getString / getInt of name + "_" + record number.
    std::string getRecordString(const std::string& field, int record) const;
    int getRecordInt(const std::string& field, int record) const;

    const rapidjson::Document& document() const { return _document; }

  private:
    const rapidjson::Value* find(const std::string& name) const;

    std::vector<char> _buffer;  // the text the document's strings point into
    rapidjson::Document _document;
    bool _parsed = false;
    // Catalogues hold 10^5 members: a name index keeps each lookup constant instead of a scan.
    // Built on the first lookup: readers that walk the members once never pay for it.
    mutable std::unordered_map<std::string_view, const rapidjson::Value*> _members;
    mutable bool _indexed = false;
};

// Records in a flattened table reply: member count / table size, 0 when the size is 0.
std::size_t flattenedRecordCount(std::size_t memberCount, int tableSize);
