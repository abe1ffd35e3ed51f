#include "Common/JsonReader.h"

#include <cstdlib>

bool JsonReader::parse(const std::string& text) {
    // A text with a NUL inside is not JSON (and would end the in-place parse early).
    if (text.find('\0') != std::string::npos) {
        _document.SetNull();
        _parsed = false;
    } else {
        // Parsed in place: strings are decoded inside our own copy of the text, not copied again.
        _buffer.assign(text.begin(), text.end());
        _buffer.push_back('\0');
        _document.ParseInsitu(_buffer.data());
        _parsed = !_document.HasParseError() && _document.IsObject();
    }
    _members.clear();
    _indexed = false;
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
    if (!_indexed) {
        _indexed = true;
        _members.reserve(_document.MemberCount());
        for (const auto& member : _document.GetObject()) {
            // emplace keeps the first of repeated names, as a linear search would find it.
            _members.emplace(
                std::string_view(member.name.GetString(), member.name.GetStringLength()),
                &member.value);
        }
    }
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
