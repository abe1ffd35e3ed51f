// CatalogueReader: reads a content catalogue in the server's flattened format (record i spread
// over members FIELD_i) into records as the shared reader's parse hands the members over,
// keeping no index or copy of them: catalogues hold 10^5 members and are read at every start.
// Any thread: the game reads catalogues on a worker.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class LevelDownloaderModel;

namespace CatalogueReader {

using Records = std::vector<std::shared_ptr<LevelDownloaderModel>>;

// More records than any catalogue the game is made for; it bounds what one reply may cost
// (a record with its six addresses takes about half a kilobyte), whatever its table size.
constexpr std::size_t kMaxRecords = 10000;

// The records of `text`, unsorted: (number of root members) / tableSize of them, counted from
// 1; a record's missing text member reads as " " and a missing number as 0; numbers are read
// like atoi, but a version past int's range reads as 0 (none); the first of repeated member names
// counts. Nothing when `text` is not a JSON object or would hold more than kMaxRecords records.
// `readable` as JsonReader::visitMembers's: a text with JsonReader::kPadding spare bytes past its
// end is read where it lies.
std::optional<Records> read(std::string_view text, int tableSize, std::size_t readable = 0);
// A catalogue the game can start with: at least one record names its world (from 1) and a
// level number that is not negative.
bool isUsable(const Records& records);

}  // namespace CatalogueReader
