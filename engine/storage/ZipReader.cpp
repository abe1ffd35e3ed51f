#include "engine/storage/ZipReader.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>

namespace engine {
namespace {

void setError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

std::string describe(zip_error_t* error) {
    return zip_error_strerror(error);
}

}  // namespace

struct ZipReader::Impl {
    std::vector<uint8_t> data;  // libzip reads from it for the archive's whole life
    zip_t* archive = nullptr;

    ~Impl() {
        if (archive) {
            zip_discard(archive);
        }
    }
};

std::unique_ptr<ZipReader> ZipReader::openFromBuffer(std::vector<uint8_t> data,
                                                     std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->data = std::move(data);
    if (impl->data.empty()) {
        setError(error, "zip: the archive is empty");
        return nullptr;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source =
        zip_source_buffer_create(impl->data.data(), impl->data.size(), 0, &zipError);
    if (!source) {
        setError(error, "zip: " + describe(&zipError));
        zip_error_fini(&zipError);
        return nullptr;
    }
    impl->archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (!impl->archive) {
        setError(error, "zip: the archive is refused: " + describe(&zipError));
        zip_source_free(source);
        zip_error_fini(&zipError);
        return nullptr;
    }
    zip_error_fini(&zipError);

    std::unique_ptr<ZipReader> reader(new ZipReader());
    zip_int64_t count = zip_get_num_entries(impl->archive, 0);
    reader->_entries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(impl->archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME)) {
            setError(error, "zip: entry " + std::to_string(i) +
                                " cannot be read: " + zip_strerror(impl->archive));
            return nullptr;
        }
        ZipEntry entry;
        entry.name = stat.name;
        entry.compressedSize = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        entry.uncompressedSize = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entry.method = (stat.valid & ZIP_STAT_COMP_METHOD) ? stat.comp_method : 0;
        entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(impl->archive, static_cast<zip_uint64_t>(i), 0,
                                             &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            mode_t mode = static_cast<mode_t>(attributes >> 16);
            entry.isSymlink = S_ISLNK(mode);
            entry.isDirectory = entry.isDirectory || S_ISDIR(mode);
        }
        reader->_entries.push_back(std::move(entry));
    }
    reader->_impl = std::move(impl);
    return reader;
}

ZipReader::~ZipReader() = default;

bool ZipReader::readEntry(std::size_t index, std::vector<uint8_t>& out, uint64_t maxBytes,
                          std::string* error) const {
    out.clear();
    if (index >= _entries.size()) {
        setError(error, "zip: no entry " + std::to_string(index));
        return false;
    }
    const ZipEntry& entry = _entries[index];
    zip_file_t* file = zip_fopen_index(_impl->archive, index, 0);
    if (!file) {
        setError(error, "zip: cannot open '" + entry.name + "': " + zip_strerror(_impl->archive));
        return false;
    }
    // The declared size is only a hint; the cap is enforced on what actually inflates, so the
    // buffer may hold one byte more than the cap to notice an overrun.
    const uint64_t limit = maxBytes == UINT64_MAX ? maxBytes : maxBytes + 1;
    uint64_t capacity =
        std::min<uint64_t>(std::max<uint64_t>(entry.uncompressedSize, 1) + 1, limit);
    capacity = std::min<uint64_t>(capacity, uint64_t{1} << 30);  // grown on demand beyond that
    out.resize(static_cast<std::size_t>(capacity));
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        if (total == out.size()) {
            if (total >= limit) {
                break;
            }
            out.resize(static_cast<std::size_t>(std::min<uint64_t>(total * 2, limit)));
        }
        zip_int64_t n = zip_fread(file, out.data() + total, out.size() - total);
        if (n < 0) {
            setError(error, "zip: '" + entry.name + "' is damaged: " + zip_file_strerror(file));
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<uint64_t>(n);
    }
    if (ok && total > maxBytes) {
        setError(error, "zip: '" + entry.name + "' inflates past the cap of " +
                            std::to_string(maxBytes) + " bytes");
        ok = false;
    }
    out.resize(static_cast<std::size_t>(total));
    zip_fclose(file);
    if (!ok) {
        out.clear();
        out.shrink_to_fit();
    }
    return ok;
}

}  // namespace engine
