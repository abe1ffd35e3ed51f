// CatalogueReader: reads a content catalogue in the server's flattened format (record i spread
// over members FIELD_i) straight into records, in one streaming pass without a document tree:
// catalogues hold 10^5 members and are read at every start.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LevelDownloaderModel;

namespace CatalogueReader {

using Records = std::vector<std::shared_ptr<LevelDownloaderModel>>;

// The records of `text`, unsorted: (number of root members) / tableSize of them, counted from
// 1; a record's missing text member reads as " " and a missing number as 0; numbers are read
// like atoi; the first of repeated member names counts. Nothing when `text` is not a JSON object.
// Takes the text by value: it is parsed in place.
std::optional<Records> read(std::string text, int tableSize);

}  // namespace CatalogueReader
