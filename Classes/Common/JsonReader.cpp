#include "Common/JsonReader.h"

#include <simdjson.h>

#include <climits>
#include <cstring>

namespace {

// simdjson's DOM parser: its second stage is a loop over the structural characters, refusing
// nesting past the limit, so no text can exhaust the stack; it is also clean under UBSan, where
// rapidjson 1.1.0's parse stack is not. A fresh parser per text: its buffers grow with the
// text and are freed with it, so one large reply leaves nothing behind. A text with
// JsonReader::kPadding readable bytes past its end (`readable`) is parsed where it lies; any
// other is first copied into a padded buffer of the parser's.
std::optional<simdjson::dom::element> parseText(simdjson::dom::parser& parser,
                                                std::string_view text, std::size_t readable = 0) {
    // A NUL is never part of a JSON text; refusing it keeps the old readers' rule.
    if (text.size() > JsonReader::kMaxTextBytes || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (parser.allocate(text.size(), JsonReader::kMaxDepth) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    simdjson::dom::element root;
    static_assert(JsonReader::kPadding >= simdjson::SIMDJSON_PADDING);
    const bool padded = readable >= text.size() + JsonReader::kPadding;
    if (parser.parse(text.data(), text.size(), !padded).get(root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return root;
}

int hexQuad(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// An escaped surrogate without its other half ("\ud800") names no character, and simdjson
// refuses the whole text for it. As a lone surrogate crossing from Java does, it reads as U+FFFD
// instead: "\ufffd" is as long, so the text keeps its size. Nothing when there is none.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text) {
    std::optional<std::string> fixed;
    for (std::size_t at = text.find('\\'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('\\', at)) {
        if (text[at + 1] != 'u') {
            at += 2;  // a one-letter escape, "\\" included
            continue;
        }
        const int unit = hexQuad(text, at + 2);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && text.substr(at + 6, 2) == "\\u") {
            const int next = hexQuad(text, at + 8);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                at += 12;  // a pair
                continue;
            }
        }
        if (high || low) {
            if (!fixed)
                fixed.emplace(text);
            fixed->replace(at, 6, "\\ufffd");
        }
        at += 2;
    }
    return fixed;
}

JsonReader::Kind kindOf(simdjson::dom::element_type type) {
    using simdjson::dom::element_type;
    switch (type) {
        case element_type::STRING:
            return JsonReader::Kind::String;
        case element_type::INT64:
        case element_type::UINT64:
        case element_type::DOUBLE:
            return JsonReader::Kind::Number;
        case element_type::BOOL:
            return JsonReader::Kind::Boolean;
        case element_type::NULL_VALUE:
            return JsonReader::Kind::Null;
        case element_type::ARRAY:
            return JsonReader::Kind::Array;
        case element_type::OBJECT:
            break;
    }
    return JsonReader::Kind::Object;
}

// The element as T; the caller has checked its type, so nothing is lost to the default.
template <typename T>
T valueOf(simdjson::dom::element element) {
    T value{};
    if (element.get(value) != simdjson::SUCCESS) {
        return T{};
    }
    return value;
}

// Recursion bounded by the parser's nesting limit (kMaxDepth levels).
engine::Value convert(simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::NULL_VALUE:
            // null becomes an empty string, so it reads the same as "" afterwards.
            return engine::Value(std::string());
        case element_type::BOOL:
            return engine::Value(valueOf<bool>(element));
        case element_type::INT64: {
            const int64_t number = valueOf<int64_t>(element);
            // Only numbers that fit an int stay integers: 2147483648 goes over as a double, and
            // beyond 2^53 a double may round the last digits.
            if (number >= INT_MIN && number <= INT_MAX) {
                return engine::Value(static_cast<int>(number));
            }
            return engine::Value(static_cast<double>(number));
        }
        case element_type::UINT64:
            return engine::Value(static_cast<double>(valueOf<uint64_t>(element)));
        case element_type::DOUBLE:
            return engine::Value(valueOf<double>(element));
        case element_type::STRING:
            return engine::Value(std::string(valueOf<std::string_view>(element)));
        case element_type::ARRAY: {
            simdjson::dom::array array;
            if (element.get_array().get(array) != simdjson::SUCCESS) {
                break;
            }
            engine::ValueVector list;
            list.reserve(array.size());
            for (simdjson::dom::element item : array) {
                list.push_back(convert(item));
            }
            return engine::Value(std::move(list));
        }
        case element_type::OBJECT: {
            simdjson::dom::object object;
            if (element.get_object().get(object) != simdjson::SUCCESS) {
                break;
            }
            engine::ValueMap map;
            for (simdjson::dom::key_value_pair field : object) {
                // Assignment lets the last of repeated names win here, whereas parse keeps the
                // first.
                map[std::string(field.key)] = convert(field.value);
            }
            return engine::Value(std::move(map));
        }
    }
    return engine::Value();
}

}  // namespace

void JsonReader::clear() {
    _members.clear();
    _strings.clear();
    _index.clear();
    _parsed = false;
    _tooManyMembers = false;
}

bool JsonReader::parse(std::string_view text, std::size_t maxMembers) {
    // Emptied first, so a refused text leaves no members of the previous one behind.
    clear();
    simdjson::dom::parser parser;
    const auto root = parseText(parser, text);
    simdjson::dom::object object;
    if (!root || root->get_object().get(object) != simdjson::SUCCESS) {
        return false;
    }
    if (object.size() > maxMembers) {
        // Both refusals return false; this flag tells too many members from unusable text. Exactly
        // maxMembers still passes.
        _tooManyMembers = true;
        return false;
    }
    // Decoded strings are never longer than their text, so storage reserved for the whole
    // text never moves and the views can point into it as it fills.
    _strings.reserve(text.size());
    const std::size_t count = object.size();
    _members.reserve(count);
    _index.reserve(count);
    auto keep = [this](std::string_view piece) {
        // The view is cut by offset after the append: "ab" added at offset 3 gives the view of
        // bytes 3 and 4.
        const std::size_t at = _strings.size();
        _strings.append(piece);
        return std::string_view(_strings).substr(at, piece.size());
    };
    for (simdjson::dom::key_value_pair field : object) {
        const Kind kind = kindOf(field.value.type());
        const std::string_view name = keep(field.key);
        const std::string_view value = kind == Kind::String
                                           ? keep(valueOf<std::string_view>(field.value))
                                           : std::string_view();
        // Members of other kinds get an empty text, so kind must be checked before text means
        // anything; nested arrays and objects are recorded by kind alone.
        _members.push_back(Member{name, kind, value});
        // emplace keeps the first of repeated names, as a search from the start would find it.
        _index.emplace(name, _members.size() - 1);
    }
    _parsed = true;
    return true;
}

JsonReader::Visit JsonReader::visitMembers(std::string_view text, std::size_t maxMembers,
                                           MemberVisitor& visitor, std::size_t readable) {
    // A NUL is never part of a JSON text; refusing it keeps the old readers' rule.
    if (text.size() > kMaxTextBytes || text.find('\0') != std::string_view::npos)
        return Visit::NotAnObject;
    // The whole-text parse checks every byte first. simdjson's On Demand parser, tried here for
    // flat objects, took cut-off texts whose stray braces closed the object early (found by
    // fuzzing), so it is not used: a damaged catalogue must be refused, not read as empty.
    simdjson::dom::parser parser;
    const auto root = parseText(parser, text, readable);
    simdjson::dom::object object;
    if (!root || root->get_object().get(object) != simdjson::SUCCESS) {
        return Visit::NotAnObject;
    }
    if (object.size() > maxMembers) {
        return Visit::TooManyMembers;
    }
    visitor.begin(object.size());
    for (simdjson::dom::key_value_pair field : object) {
        const Kind kind = kindOf(field.value.type());
        visitor.member(Member{
            field.key, kind,
            kind == Kind::String ? valueOf<std::string_view>(field.value) : std::string_view()});
    }
    return Visit::Done;
}

const JsonReader::Member* JsonReader::find(std::string_view name) const {
    const auto found = _index.find(name);
    return found == _index.end() ? nullptr : &_members[found->second];
}

std::string JsonReader::getString(std::string_view name, const std::string& defaultValue) const {
    const Member* member = find(name);
    // A number, boolean or null counts like a missing name; nothing is converted to a string.
    if (!member || member->kind != Kind::String) {
        return defaultValue;
    }
    return std::string(member->text);
}

int JsonReader::getInt(std::string_view name) const {
    const Member* member = find(name);
    // Takes only numbers sent as strings: "12" gives 12, while a bare 12 gives 0, as a missing
    // name does.
    return member && member->kind == Kind::String ? readInt(member->text) : 0;
}

// Skips leading blanks, takes one optional sign, then digits up to the first other character: "
// -12x" gives -12, and text without digits gives 0.
int JsonReader::readInt(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    long long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        number = number * 10 + (text[at] - '0');
        // Capping at every digit keeps the long long from overflowing however long the text is.
        // The cap is one above INT_MAX because that is the magnitude of INT_MIN: "-2147483648"
        // stays exact, while a positive 2147483648 comes down to INT_MAX at the end.
        if (number > static_cast<long long>(INT_MAX) + 1) {
            number = static_cast<long long>(INT_MAX) + 1;
        }
    }
    number = negative ? -number : number;
    return static_cast<int>(number > INT_MAX ? INT_MAX : number);
}

std::string JsonReader::getRecordString(const std::string& field, int record) const {
    // Record 2 of the field "name" is the member "name_2".
    return getString(field + "_" + std::to_string(record));
}

int JsonReader::getRecordInt(const std::string& field, int record) const {
    return getInt(field + "_" + std::to_string(record));
}

int JsonReader::recordCount(int tableSize) const {
    return static_cast<int>(flattenedRecordCount(memberCount(), tableSize));
}

bool JsonReader::recordFieldsAreStrings(const std::vector<std::string>& fields,
                                        int tableSize) const {
    const int records = recordCount(tableSize);
    // Records are numbered from 1, so the last number is included.
    for (int record = 1; record <= records; ++record) {
        for (const std::string& field : fields) {
            const Member* member = find(field + "_" + std::to_string(record));
            // A missing field passes; only one present with another kind fails. With no records
            // the answer is true.
            if (member && member->kind != Kind::String) {
                return false;
            }
        }
    }
    return true;
}

engine::Value JsonReader::toValue(std::string_view text) {
    const std::optional<std::string> fixed = withLoneSurrogatesReplaced(text);
    if (fixed)
        text = *fixed;
    simdjson::dom::parser parser;
    const auto root = parseText(parser, text);
    return root ? convert(*root) : engine::Value();
}

std::optional<std::string> JsonReader::compactObject(std::string_view text) {
    simdjson::dom::parser parser;
    const auto root = parseText(parser, text);
    // Valid JSON with another root, such as [1], is refused just like broken text.
    if (!root || !root->is_object()) {
        return std::nullopt;
    }
    return simdjson::minify(*root);
}

std::size_t flattenedRecordCount(std::size_t memberCount, int tableSize) {
    // Counts whole records only: 12 members at a tableSize of 5 give 2. The check also keeps zero
    // from being divided by and a negative size from turning into a huge unsigned one.
    return tableSize > 0 ? memberCount / static_cast<std::size_t>(tableSize) : 0;
}
