#include "Levels/CatalogueReader.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "Common/JsonReader.h"
#include "Levels/LevelDownloaderModel.h"
#include "engine/base/Log.h"

namespace CatalogueReader {
namespace {

// The record fields; the text fields come first.
enum Field {
    // The order is shared with kFieldNames and with the textFields and numberFields tables in
    // read(), and OrderNo must stay the first number; a field added or moved here has to change
    // there too.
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

// False for a number (read as atoi reads it: spaces, a sign, digits) past int's range.
bool fitsInt(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    int value = 0;
    return std::from_chars(text.data() + at, text.data() + text.size(), value).ec !=
           std::errc::result_out_of_range;
}

// The record number of a member named FIELD_N as FIELD_ + N would spell it (no sign, no
// leading zero); 0 when the name has no such suffix.
uint32_t recordNumber(std::string_view digits) {
    // At most nine digits, so the value stays below 2^32 and cannot wrap.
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

// Fills records from the members as the parse hands them over: what is kept is the records'
// own fields, nothing else of the text.
class RecordBuilder : public JsonReader::MemberVisitor {
  public:
    explicit RecordBuilder(int tableSize) : _tableSize(tableSize) {}

    void begin(std::size_t memberCount) override {
        const std::size_t count = flattenedRecordCount(memberCount, _tableSize);
        // One allocation for all the records, each handed out as a pointer that shares the
        // block: the catalogue is kept whole for the session, and 10^4 separate allocations are
        // a good part of a fresh process's read.
        auto block = std::make_shared<std::vector<LevelDownloaderModel>>(count);
        records.reserve(count);
        for (LevelDownloaderModel& record : *block) {
            record.hdr_zip = record.hd_zip = record.sd_zip = " ";
            record.hdr_btn = record.hd_btn = record.sd_btn = " ";
            records.emplace_back(block, &record);
        }
        _seen.assign(count, 0);
    }

    void member(const JsonReader::Member& member) override {
        const auto underscore = member.name.rfind('_');
        if (underscore == std::string_view::npos) {
            return;
        }
        const uint32_t number = recordNumber(member.name.substr(underscore + 1));
        const int field = fieldIndex(member.name.substr(0, underscore));
        if (number == 0 || field < 0 || number > records.size() ||
            (_seen[number - 1] & (1u << field))) {
            return;
        }
        _seen[number - 1] |= static_cast<uint16_t>(1u << field);
        if (member.kind != JsonReader::Kind::String) {
            return;
        }
        LevelDownloaderModel& record = *records[number - 1];
        std::string* textFields[] = {&record.hdr_zip, &record.hd_zip, &record.sd_zip,
                                     &record.hdr_btn, &record.hd_btn, &record.sd_btn};
        int* numberFields[] = {&record.orderno, &record.version, &record.l_num, &record.status,
                               &record.categorynum};
        if (field < OrderNo) {
            textFields[field]->assign(member.text);
        } else if (field == Version && !fitsInt(member.text)) {
            // Read as the largest int it would stay above every later version and the level
            // would never be fetched again: such a version counts as none.
            record.version = 0;
            ++versionsOutOfRange;
        } else {
            *numberFields[field - OrderNo] = JsonReader::readInt(member.text);
        }
    }

    Records records;
    std::size_t versionsOutOfRange = 0;

  private:
    const int _tableSize;
    std::vector<uint16_t> _seen;  // the fields met so far of each record, one bit a field
};

}  // namespace

std::optional<Records> read(std::string_view text, int tableSize, std::size_t readable) {
    // Past the cap nothing of the members is kept: what a hostile reply costs stays the parse.
    const std::size_t maxMembers =
        tableSize > 0 ? (kMaxRecords + 1) * static_cast<std::size_t>(tableSize) - 1 : SIZE_MAX;
    RecordBuilder builder(tableSize);
    switch (JsonReader::visitMembers(text, maxMembers, builder, readable)) {
        case JsonReader::Visit::Done:
            if (builder.versionsOutOfRange > 0)
                engine::logWarning(
                    "catalogue: %zu records have a version past the number range; "
                    "they are not fetched",
                    builder.versionsOutOfRange);
            return std::move(builder.records);
        case JsonReader::Visit::TooManyMembers:
            engine::logWarning("catalogue: more than %zu records; catalogue refused", kMaxRecords);
            return std::nullopt;
        case JsonReader::Visit::NotAnObject:
            break;
    }
    return std::nullopt;
}

bool isUsable(const Records& records) {
    for (const auto& record : records) {
        if (record->categorynum > 0 && record->l_num >= 0) {
            return true;
        }
    }
    return false;
}

}  // namespace CatalogueReader
