// FlatTable: reads the server's flattened configuration tables, where record i of a field is
// the string member "field_i" (counted from 1) and the record count is the member count divided
// by the table's size.
#pragma once

#include <string>

#include <rapidjson/document.h>

class FlatTable {
  public:
    // Parses `text`; anything but a JSON object reads as a table without members.
    explicit FlatTable(const std::string& text);
    // Reads an already parsed value; a non-object reads as a table without members.
    explicit FlatTable(const rapidjson::Value& object);

    bool isObject() const { return _object != nullptr; }
    int memberCount() const;
    // memberCount / tableSize; 0 when the size is 0 or negative.
    int recordCount(int tableSize) const;

    // The string member "field_record"; a missing or non-string member reads as one blank,
    // as the server's replies are read.
    std::string getString(const std::string& field, int record) const;
    // The member's string read as atoi reads it; missing or non-numeric is 0.
    int getInt(const std::string& field, int record) const;
    // A member by its full name, with a default.
    std::string getMember(const std::string& name, const std::string& fallback) const;

  private:
    rapidjson::Document _document;
    const rapidjson::Value* _object = nullptr;
};
