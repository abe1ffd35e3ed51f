#include "Levels/CatalogueReader.h"

#include <rapidjson/reader.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Common/JsonReader.h"
#include "Levels/LevelDownloaderModel.h"

namespace CatalogueReader {
namespace {

// The record fields; the text fields come first.
enum Field {
    HdrZip,
    HdZip,
    SdZip,
    HdrBtn,
    HdBtn,
    SdBtn,
    OrderNo,
    Version,
    LevelNumber,
    Status,
    World,
    FieldCount
};
constexpr std::string_view kFieldNames[FieldCount] = {"hdr_zip", "hd_zip", "sd_zip",     "hdr_btn",
                                                      "hd_btn",  "sd_btn", "orderno",    "version",
                                                      "l_num",   "status", "categorynum"};

int fieldIndex(std::string_view name) {
    // Every member name passes here: look only at the names of the same length.
    const auto is = [&](Field field) { return name == kFieldNames[field]; };
    switch (name.size()) {
        case 5:
            return is(LevelNumber) ? LevelNumber : -1;
        case 6:
            for (Field field : {HdZip, SdZip, HdBtn, SdBtn, Status}) {
                if (is(field))
                    return field;
            }
            return -1;
        case 7:
            for (Field field : {HdrZip, HdrBtn, OrderNo, Version}) {
                if (is(field))
                    return field;
            }
            return -1;
        case 11:
            return is(World) ? World : -1;
        default:
            return -1;
    }
}

// The record number of a member named FIELD_N as FIELD_ + N would spell it (no sign, no
// leading zero); 0 when the name has no such suffix.
uint32_t recordNumber(std::string_view digits) {
    if (digits.empty() || digits.front() == '0' || digits.size() > 9) {
        return 0;
    }
    uint32_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    return number;
}

// One root member that names a record field; `text` points into the parsed buffer.
struct FieldValue {
    uint32_t record;
    int field;
    bool isString;
    std::string_view text;
};

// SAX handler: counts the root object's members and keeps those that name a record field.
struct Collector : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Collector> {
    std::vector<FieldValue> values;
    std::size_t members = 0;
    int depth = 0;
    bool rootIsObject = false;
    bool pending = false;  // a record field's key was read; its value comes next
    FieldValue current{};

    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (depth != 1) {
            return true;
        }
        ++members;
        const std::string_view name(text, length);
        const auto underscore = name.rfind('_');
        pending = false;
        if (underscore != std::string_view::npos) {
            current.record = recordNumber(name.substr(underscore + 1));
            current.field = fieldIndex(name.substr(0, underscore));
            pending = current.record != 0 && current.field >= 0;
        }
        return true;
    }
    // Every value of a root member passes here first.
    void value(bool isString, std::string_view text) {
        if (depth == 1 && pending) {
            current.isString = isString;
            current.text = text;
            values.push_back(current);
        }
        pending = false;
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        value(true, std::string_view(text, length));
        return true;
    }
    bool Default() {
        value(false, {});
        return true;
    }
    bool StartObject() {
        if (depth == 0) {
            rootIsObject = true;
        } else {
            value(false, {});
        }
        ++depth;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        --depth;
        return true;
    }
    bool StartArray() {
        if (depth == 0) {
            return false;  // the root must be an object
        }
        value(false, {});
        ++depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        --depth;
        return true;
    }
};

}  // namespace

std::optional<Records> read(std::string text, int tableSize) {
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // Parsed in place inside our own copy; the string's terminating NUL ends the parse.
    rapidjson::InsituStringStream stream(text.data());
    rapidjson::Reader reader;
    Collector collector;
    collector.values.reserve(text.size() / 32);
    if (reader.Parse<rapidjson::kParseInsituFlag>(stream, collector).IsError() ||
        !collector.rootIsObject) {
        return std::nullopt;
    }

    const std::size_t count = flattenedRecordCount(collector.members, tableSize);
    Records records;
    records.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        auto record = std::make_shared<LevelDownloaderModel>();
        record->hdr_zip = record->hd_zip = record->sd_zip = " ";
        record->hdr_btn = record->hd_btn = record->sd_btn = " ";
        records.push_back(std::move(record));
    }
    std::vector<uint16_t> seen(count, 0);
    for (const FieldValue& value : collector.values) {
        if (value.record > count || (seen[value.record - 1] & (1u << value.field))) {
            continue;
        }
        seen[value.record - 1] |= static_cast<uint16_t>(1u << value.field);
        if (!value.isString) {
            continue;
        }
        LevelDownloaderModel& record = *records[value.record - 1];
        std::string* textFields[] = {&record.hdr_zip, &record.hd_zip, &record.sd_zip,
                                     &record.hdr_btn, &record.hd_btn, &record.sd_btn};
        int* numberFields[] = {&record.orderno, &record.version, &record.l_num, &record.status,
                               &record.categorynum};
        if (value.field < OrderNo) {
            textFields[value.field]->assign(value.text);
        } else {
            // atoi on the member's text, which ends where the in-place parse put its NUL.
            *numberFields[value.field - OrderNo] = std::atoi(value.text.data());
        }
    }
    return records;
}

}  // namespace CatalogueReader
