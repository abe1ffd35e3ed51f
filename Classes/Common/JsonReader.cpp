#include "Common/JsonReader.h"

#include <cstdlib>

bool JsonReader::parse(const std::string& text) {
    _document.Parse(text.c_str(), text.size());
    _parsed = !_document.HasParseError() && _document.IsObject();
    _members.clear();
    if (_parsed) {
        _members.reserve(_document.MemberCount());
        for (const auto& member : _document.GetObject()) {
            // emplace keeps the first of repeated names, as a linear search would find it.
            _members.emplace(
                std::string_view(member.name.GetString(), member.name.GetStringLength()),
                &member.value);
        }
    }
    return _parsed;
}

std::size_t JsonReader::memberCount() const {
    return _parsed ? _document.MemberCount() : 0;
}

std::string JsonReader::getString(const std::string& name, const std::string& defaultValue) const {
    if (!_parsed) {
        return defaultValue;
    }
    const rapidjson::Value* value = find(name);
    if (!value || !value->IsString()) {
        return defaultValue;
    }
    return std::string(value->GetString(), value->GetStringLength());
}

const rapidjson::Value* JsonReader::find(const std::string& name) const {
    const auto found = _members.find(std::string_view(name));
    return found == _members.end() ? nullptr : found->second;
}

int JsonReader::getInt(const std::string& name) const {
    return std::atoi(getString(name).c_str());
}

std::string JsonReader::getRecordString(const std::string& field, int record) const {
    return getString(field + "_" + std::to_string(record));
}

int JsonReader::getRecordInt(const std::string& field, int record) const {
    return getInt(field + "_" + std::to_string(record));
}

std::size_t flattenedRecordCount(std::size_t memberCount, int tableSize) {
    return tableSize > 0 ? memberCount / static_cast<std::size_t>(tableSize) : 0;
}
