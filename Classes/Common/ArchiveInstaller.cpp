#include "Common/ArchiveInstaller.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/ZipReader.h"

namespace fs = std::filesystem;

namespace {

std::string withoutTrailingSlash(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return trimmed;
}

// A swap interrupted between its two renames leaves only the previous folder: put it back.
void recoverInterruptedSwap(const fs::path& destination, const fs::path& previous) {
    std::error_code ec;
    if (!fs::exists(destination, ec) && fs::exists(previous, ec)) {
        fs::rename(previous, destination, ec);
    }
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;  // a file whose folder is missing is skipped, as the format expects
    }
    const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && ok;
}

// Copies the destination's files that the new version does not hold into the staging folder.
void carryOverExtraFiles(const fs::path& destination, const fs::path& staging) {
    std::error_code ec;
    if (!fs::is_directory(destination, ec)) {
        return;
    }
    for (const auto& entry : fs::directory_iterator(destination, ec)) {
        const fs::path target = staging / entry.path().filename();
        if (!fs::exists(target, ec)) {
            fs::copy(entry.path(), target, fs::copy_options::recursive, ec);
        }
    }
}

}  // namespace

bool ArchiveInstaller::isDirectory(const std::string& path) {
    const auto slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) {
        return true;
    }
    return path.find('.', slash) == std::string::npos;
}

bool ArchiveInstaller::isSafeEntryName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return false;
    }
    if (name.size() >= 2 && name[1] == ':') {
        return false;  // drive letter
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = name.find('/', start);
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

ArchiveInstaller::Result ArchiveInstaller::install(const std::string& archivePath,
                                                   const std::string& destination,
                                                   const Limits& limits) {
    auto* files = engine::FileUtils::getInstance();
    std::string error;
    auto reader = engine::ZipReader::openFromBuffer(files->getDataFromFile(archivePath), &error);
    if (!reader) {
        engine::logError("zipss file corrupt");
        engine::logError("archive %s: %s", archivePath.c_str(), error.c_str());
        return Result::Corrupt;
    }
    const auto& entries = reader->entries();
    if (entries.empty() || entries.front().name.empty()) {
        return Result::Corrupt;
    }

    uint64_t declaredTotal = 0;
    for (const auto& entry : entries) {
        if (entry.isSymlink || !isSafeEntryName(entry.name)) {
            engine::logError("archive %s refused: unsafe entry name '%s'", archivePath.c_str(),
                             entry.name.c_str());
            return Result::Refused;
        }
        declaredTotal += entry.uncompressedSize;
        if (entry.uncompressedSize > limits.maxEntryBytes ||
            declaredTotal > limits.maxArchiveBytes) {
            engine::logError("archive %s refused: entry '%s' is larger than allowed",
                             archivePath.c_str(), entry.name.c_str());
            return Result::Refused;
        }
    }

    const fs::path target = withoutTrailingSlash(destination);
    const fs::path staging = target.string() + ".staging";
    const fs::path previous = target.string() + ".previous";
    std::error_code ec;
    recoverInterruptedSwap(target, previous);
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    if (ec) {
        engine::logError("archive %s: cannot create %s: %s", archivePath.c_str(), staging.c_str(),
                         ec.message().c_str());
        return Result::WriteFailed;
    }

    const std::string stagingPrefix = staging.string() + "/";
    uint64_t inflatedTotal = 0;
    std::vector<uint8_t> data;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string path = stagingPrefix + entries[i].name;
        if (isDirectory(path)) {
            fs::create_directories(path, ec);
            continue;
        }
        const uint64_t budget =
            std::min(limits.maxEntryBytes, limits.maxArchiveBytes - inflatedTotal);
        if (!reader->readEntry(i, data, budget, &error)) {
            engine::logError("zipss file corrupt");
            engine::logError("archive %s: entry '%s': %s", archivePath.c_str(),
                             entries[i].name.c_str(), error.c_str());
            fs::remove_all(staging, ec);
            return Result::Corrupt;
        }
        inflatedTotal += data.size();
        writeFile(path, data);
    }

    carryOverExtraFiles(target, staging);
    if (fs::exists(target, ec)) {
        fs::remove_all(previous, ec);
        fs::rename(target, previous, ec);
        if (ec) {
            engine::logError("archive %s: cannot replace %s: %s", archivePath.c_str(),
                             target.c_str(), ec.message().c_str());
            fs::remove_all(staging, ec);
            return Result::WriteFailed;
        }
    } else {
        fs::create_directories(target.parent_path(), ec);
    }
    fs::rename(staging, target, ec);
    if (ec) {
        engine::logError("archive %s: cannot move the new version into %s: %s", archivePath.c_str(),
                         target.c_str(), ec.message().c_str());
        recoverInterruptedSwap(target, previous);
        return Result::WriteFailed;
    }
    fs::remove_all(previous, ec);
    return Result::Installed;
}
