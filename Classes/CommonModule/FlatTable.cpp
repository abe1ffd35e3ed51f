/*
 * Turns a flat JSON object into numbered records, building each member name from a field and a
 * record number. Lookups do not fail: they return a default instead.
 */
#include "CommonModule/FlatTable.h"

#include <cstdlib>

FlatTable::FlatTable(const std::string& text) {
    _document.Parse(text.c_str(), text.size());
    if (!_document.HasParseError() && _document.IsObject())
        _object = &_document;
}

// Only a pointer is kept, so the parsed value must outlive this table.
FlatTable::FlatTable(const rapidjson::Value& object) {
    if (object.IsObject())
        _object = &object;
}

int FlatTable::memberCount() const {
    return _object ? static_cast<int>(_object->MemberCount()) : 0;
}

int FlatTable::recordCount(int tableSize) const {
    if (tableSize <= 0)
        return 0;
    // Leftover members are ignored: 7 members with a table size of 3 give 2 records.
    return memberCount() / tableSize;
}

std::string FlatTable::getMember(const std::string& name, const std::string& fallback) const {
    if (!_object)
        return fallback;
    auto member = _object->FindMember(rapidjson::StringRef(name.c_str(), name.size()));
    if (member == _object->MemberEnd() || !member->value.IsString())
        return fallback;
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

std::string FlatTable::getString(const std::string& field, int record) const {
    return getMember(field + "_" + std::to_string(record), " ");
}

int FlatTable::getInt(const std::string& field, int record) const {
    // The blank that stands for a missing member has no digits, so it reads as 0.
    return std::atoi(getString(field, record).c_str());
}
