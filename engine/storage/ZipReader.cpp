/*
 * Reads zip archives from a memory-mapped file or an owned buffer. Both ways of opening meet in
 * one routine that lets libzip check the archive and then copies each entry's metadata into a list
 * whose positions equal libzip's entry indexes. Content is read by that index, either into a
 * vector or through a sink callback. The sink path unpacks small stored or deflated entries in one
 * piece with libdeflate and streams the others through libzip. Scratch buffers and the libzip
 * handle are shared between reads, so reads on one reader must not overlap, nor may a sink start
 * another.
 */
#include "engine/storage/ZipReader.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace engine {
namespace {

void setError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

// Copies the text, because libzip's pointer is good only until zip_error_fini runs on the same
// error.
std::string describe(zip_error_t* error) {
    return zip_error_strerror(error);
}

}  // namespace

struct ZipReader::Impl {
    std::vector<uint8_t> data;  // libzip reads from it (or from the mapping) for the whole life
    // Null when the archive lives in data; bytes() and size() choose the backing by this pointer.
    void* mapping = nullptr;
    std::size_t mappedSize = 0;
    zip_t* archive = nullptr;
    libdeflate_decompressor* inflater = nullptr;
    // Reused from entry to entry, so unpacking many small files allocates once.
    std::vector<uint8_t> raw;
    std::vector<uint8_t> inflated;

    // The archive goes first because its source points into the mapping or data. The vector
    // outlives this body, as members are destroyed after it.
    ~Impl() {
        if (archive) {
            zip_discard(archive);
        }
        if (inflater) {
            libdeflate_free_decompressor(inflater);
        }
        if (mapping) {
            ::munmap(mapping, mappedSize);
        }
    }

    const uint8_t* bytes() const {
        return mapping ? static_cast<const uint8_t*>(mapping) : data.data();
    }
    std::size_t size() const { return mapping ? mappedSize : data.size(); }
};

std::unique_ptr<ZipReader> ZipReader::openFile(const std::string& path, std::string* error) {
    auto impl = std::make_unique<Impl>();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, "zip: cannot open " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    // An empty file is turned away before mmap, which fails on a length of zero.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0) {
        ::close(fd);
        setError(error, "zip: the archive " + path + " is empty");
        return nullptr;
    }
    void* mapping =
        ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) {
        setError(error, "zip: cannot map " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    ::madvise(mapping, static_cast<std::size_t>(info.st_size), MADV_SEQUENTIAL);
    // From here ~Impl unmaps the file, so a later failure in open() needs no cleanup of its own.
    // The mapping stays valid although the descriptor is already closed.
    impl->mapping = mapping;
    impl->mappedSize = static_cast<std::size_t>(info.st_size);
    return open(std::move(impl), error);
}

std::unique_ptr<ZipReader> ZipReader::openFromBuffer(std::vector<uint8_t> data,
                                                     std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->data = std::move(data);
    return open(std::move(impl), error);
}

// Takes ownership of the backing bytes. On any failure impl is destroyed on return, which releases
// the archive and the bytes together.
std::unique_ptr<ZipReader> ZipReader::open(std::unique_ptr<Impl> impl, std::string* error) {
    if (impl->size() == 0) {
        setError(error, "zip: the archive is empty");
        return nullptr;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The 0 tells libzip not to free the bytes: they belong to impl and must stay in place as long
    // as the archive is open.
    zip_source_t* source = zip_source_buffer_create(impl->bytes(), impl->size(), 0, &zipError);
    if (!source) {
        setError(error, "zip: " + describe(&zipError));
        zip_error_fini(&zipError);
        return nullptr;
    }
    // On success the archive owns the source and frees it; on failure the source is still ours,
    // hence the zip_source_free below. ZIP_CHECKCONS adds stricter consistency checks, so some
    // archives that other tools open are refused.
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
    // A count of -1 would become a huge size_t in reserve, so it is clamped to 0.
    reader->_entries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // One unreadable entry fails the whole open; skipping it would shift later positions away
        // from libzip's indexes.
        if (zip_stat_index(impl->archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME)) {
            setError(error, "zip: entry " + std::to_string(i) +
                                " cannot be read: " + zip_strerror(impl->archive));
            return nullptr;
        }
        ZipEntry entry;
        entry.name = stat.name;
        // Fields libzip does not report become 0, which for the method equals ZIP_CM_STORE.
        entry.compressedSize = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
        entry.uncompressedSize = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entry.method = (stat.valid & ZIP_STAT_COMP_METHOD) ? stat.comp_method : 0;
        entry.crc = (stat.valid & ZIP_STAT_CRC) ? stat.crc : 0;
        entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(impl->archive, static_cast<zip_uint64_t>(i), 0,
                                             &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // Unix archivers keep st_mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, octal
            // 120777, a symlink.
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

// Drops the resident pages of the mapping to lower memory use. It stays usable, since a later
// access reads the pages from the file again; a buffer-backed reader has nothing to drop.
void ZipReader::releaseMappedPages() const {
    if (_impl->mapping)
        ::madvise(_impl->mapping, _impl->mappedSize, MADV_DONTNEED);
}

// Unpacks an entry into out, replacing what it held. On failure out is left empty.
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
    // The spare byte beyond the declared size lets the end be seen without growing: a declared 10
    // with a cap of 100 gives 11 bytes, 10 are filled, and the next read returns 0.
    uint64_t capacity =
        std::min<uint64_t>(std::max<uint64_t>(entry.uncompressedSize, 1) + 1, limit);
    capacity = std::min<uint64_t>(capacity, uint64_t{1} << 30);  // grown on demand beyond that
    out.resize(static_cast<std::size_t>(capacity));
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        // A full buffer doubles, up to limit. Reaching limit itself means the cap is already
        // passed by one byte, so reading stops and the check after the loop reports it.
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
        // clear() alone would keep the capacity, which can be large after an overrun.
        out.clear();
        out.shrink_to_fit();
    }
    return ok;
}

// Hands the entry's content to sink. An entry taken whole reaches sink in one call after its CRC
// matched, while a streamed one arrives in chunks before its CRC is known. A caller must therefore
// discard what sink received unless the result is Ok.
ZipReader::ReadResult ZipReader::readEntryTo(std::size_t index, uint64_t maxBytes, const Sink& sink,
                                             std::string* error) {
    if (index >= _entries.size()) {
        setError(error, "zip: no entry " + std::to_string(index));
        return ReadResult::Damaged;
    }
    const ZipEntry& entry = _entries[index];
    if (entry.uncompressedSize > maxBytes) {
        setError(error, "zip: '" + entry.name + "' is larger than the cap of " +
                            std::to_string(maxBytes) + " bytes");
        return ReadResult::TooLarge;
    }
    // The compressed size gets one sixteenth of headroom because data that does not compress grows
    // slightly when deflated. Both bounds keep the reused buffers limited.
    const bool whole = (entry.method == ZIP_CM_DEFLATE || entry.method == ZIP_CM_STORE) &&
                       entry.uncompressedSize <= kWholeEntryBytes &&
                       entry.compressedSize <= kWholeEntryBytes + (kWholeEntryBytes >> 4);
    if (!whole) {
        return streamEntry(index, maxBytes, sink, error);
    }

    // The raw (still compressed) bytes: libzip finds them through the local header it checked.
    zip_file_t* file = zip_fopen_index(_impl->archive, index, ZIP_FL_COMPRESSED);
    if (!file) {
        setError(error, "zip: cannot open '" + entry.name + "': " + zip_strerror(_impl->archive));
        return ReadResult::Damaged;
    }
    _impl->raw.resize(static_cast<std::size_t>(entry.compressedSize));
    zip_int64_t got =
        entry.compressedSize == 0 ? 0 : zip_fread(file, _impl->raw.data(), _impl->raw.size());
    zip_fclose(file);
    if (got < 0 || static_cast<uint64_t>(got) != entry.compressedSize) {
        setError(error, "zip: '" + entry.name + "' is truncated");
        return ReadResult::Damaged;
    }

    // Right as it stands for a stored entry, whose raw bytes are the content; the deflate branch
    // points it at the unpacked copy.
    const uint8_t* out = _impl->raw.data();
    const std::size_t size = static_cast<std::size_t>(entry.uncompressedSize);
    if (entry.method == ZIP_CM_DEFLATE) {
        // Allocated at the first deflated entry, reused afterwards and freed by ~Impl.
        if (!_impl->inflater && !(_impl->inflater = libdeflate_alloc_decompressor())) {
            setError(error, "zip: out of memory for the inflater");
            return ReadResult::Damaged;
        }
        // At least one byte, so data() is a real pointer even for an empty entry.
        _impl->inflated.resize(std::max<std::size_t>(size, 1));
        // The exact declared size: a size that lies fails here instead of growing anything.
        const auto result =
            libdeflate_deflate_decompress(_impl->inflater, _impl->raw.data(), _impl->raw.size(),
                                          _impl->inflated.data(), size, nullptr);
        if (result != LIBDEFLATE_SUCCESS) {
            setError(error, "zip: '" + entry.name + "' is damaged or not the size it declares");
            return ReadResult::Damaged;
        }
        out = _impl->inflated.data();
    } else if (entry.compressedSize != entry.uncompressedSize) {
        setError(error, "zip: stored entry '" + entry.name + "' has mismatched sizes");
        return ReadResult::Damaged;
    }
    // libzip returned raw bytes here, so the CRC of the unpacked content has to be compared by
    // hand.
    if (static_cast<uint32_t>(libdeflate_crc32(0, out, size)) != entry.crc) {
        setError(error, "zip: '" + entry.name + "' fails its CRC check");
        return ReadResult::Damaged;
    }
    // An empty entry returns Ok without calling sink, so a caller that creates its output inside
    // sink gets none.
    if (size > 0 && !sink(out, size)) {
        return ReadResult::SinkFailed;
    }
    return ReadResult::Ok;
}

// Unpacks through libzip in fixed chunks, for large entries and for methods other than store and
// deflate. Memory use does not depend on the entry's size.
ZipReader::ReadResult ZipReader::streamEntry(std::size_t index, uint64_t maxBytes, const Sink& sink,
                                             std::string* error) {
    const ZipEntry& entry = _entries[index];
    zip_file_t* file = zip_fopen_index(_impl->archive, index, 0);
    if (!file) {
        setError(error, "zip: cannot open '" + entry.name + "': " + zip_strerror(_impl->archive));
        return ReadResult::Damaged;
    }
    // libzip checks the CRC itself when the entry ends.
    constexpr std::size_t kChunk = 256 << 10;
    // Each round overwrites this buffer, so sink must use or copy the bytes before it returns.
    _impl->inflated.resize(kChunk);
    uint64_t total = 0;
    ReadResult result = ReadResult::Ok;
    for (;;) {
        const zip_int64_t n = zip_fread(file, _impl->inflated.data(), kChunk);
        if (n < 0) {
            setError(error, "zip: '" + entry.name + "' is damaged: " + zip_file_strerror(file));
            result = ReadResult::Damaged;
            break;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<uint64_t>(n);
        // Tested before sink runs, so sink never gets bytes past the cap. With a cap of 300 KiB
        // and full chunks, the first 256 KiB are delivered and the second chunk is refused whole.
        if (total > maxBytes) {
            setError(error, "zip: '" + entry.name + "' inflates past the cap of " +
                                std::to_string(maxBytes) + " bytes");
            result = ReadResult::TooLarge;
            break;
        }
        // No error text is set when sink gives up; the caller knows the reason from its own sink.
        if (!sink(_impl->inflated.data(), static_cast<std::size_t>(n))) {
            result = ReadResult::SinkFailed;
            break;
        }
    }
    zip_fclose(file);
    return result;
}

}  // namespace engine
