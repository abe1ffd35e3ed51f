#include "Levels/LevelParser.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "Common/ArchiveInstaller.h"
#include "Common/CommonModuleUtils.h"
#include "Common/FolderLock.h"
#include "Common/HttpDownloader.h"
#include "Common/LevelProgressManager.h"
#include "Common/ResolutionClasses.h"
#include "Common/ResolutionSelector.h"
#include "Common/Utility.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelHandler.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/core/Scheduler.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

namespace {
// The result is cut at 255 characters, since snprintf never writes past the buffer.
std::string format(const char* pattern, int a, int b) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}
std::string format(const char* pattern, int a) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, a);
    return buffer;
}
}  // namespace

std::shared_ptr<LevelParser> LevelParser::create(
    const std::shared_ptr<LevelDownloaderModel>& record, bool fetchButton, bool fetchArchive,
    const std::string& kind, const std::shared_ptr<LevelProgressManager>& progress,
    const std::function<void(int, bool)>&) {
    if (!record) {
        return nullptr;
    }
    // The shared pointer must own the parser before init() runs, because the fetches started there
    // call shared_from_this(), which throws on an object no shared pointer owns.
    std::shared_ptr<LevelParser> parser(new LevelParser());
    parser->m_record = record;
    parser->m_fetchButton = fetchButton;
    parser->m_fetchArchive = fetchArchive;
    parser->m_kind = kind;
    parser->m_progress = progress;
    if (!parser->init()) {
        return nullptr;
    }
    return parser;
}

std::string LevelParser::versionKey(const std::string& kind, int world, int level) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s_Version_%d_%d", kind.c_str(), world, level);
    return buffer;
}

bool LevelParser::init() {
    m_downloader = std::make_shared<HttpDownloader>(" ", " ", " ");
    m_contentKey = versionKey(m_kind, m_record->categorynum, m_record->l_num);
    m_buttonFile = "levelBtn.png";
    if (!CommonModuleUtils::isConnectedToNetwork()) {
        return true;  // nothing is fetched offline; the next pass asks again
    }
    const std::string buttonPath = LevelHandler::getInstance()->getLevelsPath(m_record->status) +
                                   format("%d/Level_%d/", m_record->categorynum, m_record->l_num) +
                                   m_buttonFile;
    // A world's marker is read here (its class is not matched to its stored version at start-up
    // as a level's is).
    const bool contentOutdated =
        Utility::getIntDefaults(m_contentKey.c_str()) < m_record->version ||
        (m_kind != "LEVELS" && fetchedForAnotherClass(getUnlinkpath()));
    if (m_fetchArchive && contentOutdated) {
        startArchiveFetch();
        return true;
    }
    // A level's new picture comes with its new content (see parseLevelZips); alone it would
    // show a version that is not there yet.
    const bool buttonComesWithArchive =
        contentOutdated && m_kind == "LEVELS" && hasAddress(getZipUrl());
    if (m_fetchButton && !buttonComesWithArchive) {
        if (Utility::getIntDefaults((m_contentKey + "_btn").c_str()) < m_record->version) {
            parseBtnImage();
        } else if (!engine::FileUtils::getInstance()->isFileExist(buttonPath)) {
            parseBtnImage();
        }
    }
    return true;
}

// A single space stands for "no address" just as an empty string does.
bool LevelParser::hasAddress(const std::string& url) {
    return !url.empty() && url != " ";
}

void LevelParser::startArchiveFetch() {
    if (!hasAddress(getZipUrl())) {
        return;
    }
    if (Utility::getIntDefaults(refusedVersionKey().c_str()) == m_record->version) {
        return;  // refused once at this version: fetched again only when the version changes
    }
    const double now = engine::Director::getInstance()->getScheduler()->getElapsedTime();
    if (!LevelHandler::getInstance()->archiveBackoff().mayFetch(m_contentKey, now)) {
        return;
    }
    // A download of the same archive already under way will install it; do not race it. A
    // catalogue naming one address for many levels gets one download of it at a time, the
    // others in later passes, never hundreds at once.
    if (HttpDownloader::isDownloading(getZipPath()) ||
        HttpDownloader::isFetchingAddress(getZipUrl())) {
        return;
    }
    isZipExits();
    parseLevelZips();
}

namespace {

// The record's address fields, in the order of the class list; an unknown class takes the last.
using AddressField = std::string LevelDownloaderModel::*;
constexpr AddressField kButtonFields[] = {
    &LevelDownloaderModel::hdr_btn, &LevelDownloaderModel::hd_btn, &LevelDownloaderModel::sd_btn};
constexpr AddressField kArchiveFields[] = {
    &LevelDownloaderModel::hdr_zip, &LevelDownloaderModel::hd_zip, &LevelDownloaderModel::sd_zip};
// This checks the number of fields, not their order; reordering kAll without reordering both
// tables would pick addresses of another class.
static_assert(std::size(kButtonFields) == ResolutionClasses::kAll.size() &&
                  std::size(kArchiveFields) == ResolutionClasses::kAll.size(),
              "a catalogue record carries one address per resolution class");

// An index past the end is clamped: with three classes, 3 becomes 2 and selects the sd fields.
std::size_t currentClassIndex() {
    const std::size_t index = ResolutionClasses::indexOf(ResolutionSelector::getResultionString());
    return index < ResolutionClasses::kAll.size() ? index : ResolutionClasses::kAll.size() - 1;
}

}  // namespace

std::string LevelParser::getBtnUrl() const {
    // get() is needed because shared_ptr has no ->* operator for member pointers.
    return m_record.get()->*kButtonFields[currentClassIndex()];
}

std::string LevelParser::getZipUrl() const {
    return zipUrlFor(*m_record);
}

std::string LevelParser::zipUrlFor(const LevelDownloaderModel& record) {
    return record.*kArchiveFields[currentClassIndex()];
}

// World 2, level 7 of LEVELS gives "Level_2_7.zip"; other kinds use the record's number alone, as
// in "world_7.zip". The path also identifies a running download in startArchiveFetch().
std::string LevelParser::getZipPath() const {
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    if (m_kind == "LEVELS") {
        return writable + format("Level_%d_%d.zip", m_record->categorynum, m_record->l_num);
    }
    return writable + format("world_%d.zip", m_record->l_num);
}

// The folder an archive is installed into. For LEVELS it is the same folder
// onRequestImgCompleted() writes the picture to, so both must build it alike.
std::string LevelParser::getUnlinkpath() const {
    const std::string folder = LevelHandler::contentFolder(m_kind);
    if (m_kind == "LEVELS") {
        return folder + format("%d/Level_%d/", m_record->categorynum, m_record->l_num);
    }
    return folder + format("World_%d/", m_record->l_num);
}

void LevelParser::isZipExits() const {
    auto* files = engine::FileUtils::getInstance();
    const std::string path = getZipPath();
    if (files->isFileExist(path)) {
        files->removeFile(path);
    }
}

void LevelParser::parseBtnImage() {
    const std::string url = getBtnUrl();
    if (url.empty() || url == " ") {
        return;
    }
    // A picture whose version the store would not keep waits out the back-off too.
    const double now = engine::Director::getInstance()->getScheduler()->getElapsedTime();
    if (!LevelHandler::getInstance()->archiveBackoff().mayFetch(m_contentKey + "_btn", now)) {
        return;
    }
    auto self = shared_from_this();
    m_downloader->httprequest(
        engine::HttpRequest::Type::GET, url,
        [self](engine::HttpClient* client, engine::HttpResponse* response) {
            self->onRequestImgCompleted(client, response);
        },
        "levels");
}

void LevelParser::onRequestImgCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (!Utility::isAppInForeGround || !response || response->getResponseCode() != 200) {
        return;
    }
    const std::string folder = LevelHandler::contentFolder(m_kind) +
                               format("%d/Level_%d/", m_record->categorynum, m_record->l_num);
    const auto* body = response->getResponseData();
    std::vector<uint8_t> image(body->begin(), body->end());
    // Written on the install workers; the version is stored on the main thread once the file is
    // in place, so a stored version always has its file.
    auto self = shared_from_this();
    engine::Engine::getInstance()->fileWorkers().post([self, folder, image = std::move(image)] {
        const auto folderLock = FolderLock::lock(folder);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!engine::FileUtils::getInstance()->writeDataToFile(image,
                                                               folder + self->m_buttonFile)) {
            return;
        }
        engine::Engine::postToMainThread([self] {
            const std::string key = self->m_contentKey + "_btn";
            if (!Utility::setIntDefaults(key.c_str(), self->m_record->version)) {
                const double now =
                    engine::Director::getInstance()->getScheduler()->getElapsedTime();
                LevelHandler::getInstance()->archiveBackoff().noteFailure(key, now);
            }
        });
    });
}

void LevelParser::parseLevelZips() {
    HttpDownloader::ArchiveRequest request;
    request.url = getZipUrl();
    request.archivePath = getZipPath();
    request.destination = getUnlinkpath();
    request.version = m_record->version;
    request.resolutionClass = ResolutionSelector::getResultionString();
    const bool withButton = m_kind == "LEVELS" && hasAddress(getBtnUrl());
    if (withButton) {
        request.buttonUrl = getBtnUrl();
        request.buttonFile = m_buttonFile;
    }
    auto self = shared_from_this();
    request.onOutcome = [self, withButton](HttpDownloader::ArchiveOutcome outcome) {
        self->onArchiveOutcome(outcome, withButton);
    };
    m_downloader->fetchArchive(request, m_progress);
}

void LevelParser::onArchiveOutcome(HttpDownloader::ArchiveOutcome outcome, bool withButton) {
    using Outcome = HttpDownloader::ArchiveOutcome;
    auto& backoff = LevelHandler::getInstance()->archiveBackoff();
    const double now = engine::Director::getInstance()->getScheduler()->getElapsedTime();
    if (outcome == Outcome::Installed) {
        bool stored = true;
        if (withButton) {
            stored = Utility::setIntDefaults((m_contentKey + "_btn").c_str(), m_record->version);
        }
        stored = Utility::setIntDefaults(m_contentKey.c_str(), m_record->version) && stored;
        if (stored) {
            backoff.noteSuccess(m_contentKey);
            return;
        }
        // The content is in place but its version is not stored: the next pass would fetch it
        // all again. It waits out the back-off like a failure instead.
        const double wait = backoff.noteFailure(m_contentKey, now);
        engine::logError(
            "LevelParser: %s installed, but its version could not be stored; not fetched again "
            "for %.0f s",
            getZipUrl().c_str(), wait);
        return;
    }
    bool refuse = outcome == Outcome::Refused;
    if (outcome == Outcome::Mismatched) {
        refuse = backoff.noteMismatch(m_contentKey, now);
    } else {
        backoff.noteFailure(m_contentKey, now);
    }
    if (refuse) {
        Utility::setIntDefaults(refusedVersionKey().c_str(), m_record->version);
        engine::logError(
            "LevelParser: %s version %d refused; not fetched again until its version changes",
            getZipUrl().c_str(), m_record->version);
    }
}

void LevelParser::onLevelDataDownloaded() {
    Utility::setIntDefaults(m_contentKey.c_str(), m_record->version);
}

void LevelParser::forgetInstalledContent(const std::string& kind, int world, int level) {
    engine::logError("LevelParser: content of level %d of world %d is damaged; fetched again",
                     level, world);
    // The marker goes first: left behind by a kill, it would make the start-up match store the
    // damaged version back.
    std::error_code ec;
    std::filesystem::remove(LevelHandler::contentFolder(kind) +
                                format("%d/Level_%d/", world, level) +
                                ArchiveInstaller::kVersionMarker,
                            ec);
    // With 0 stored, init() finds any record of version 1 or higher outdated. Only the key of the
    // current resolution class is reset.
    Utility::setIntDefaults(versionKey(kind, world, level).c_str(), 0);
}

bool LevelParser::fetchedForAnotherClass(const std::string& folder) {
    const ArchiveInstaller::Marker marker = ArchiveInstaller::readMarker(folder);
    return marker.version > 0 && !marker.resolutionClass.empty() &&
           marker.resolutionClass != ResolutionSelector::getResultionString();
}

namespace {

// The number that follows prefix in name; -1 when the rest is not a decimal number that fits
// an int (a folder name is outside input: 4294967297 must not wrap to 1).
int numberAfter(const std::string& name, const std::string& prefix) {
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) {
        return -1;
    }
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    if (*first < '0' || *first > '9') {
        return -1;  // from_chars would take a sign
    }
    int value = 0;
    const auto parsed = std::from_chars(first, last, value);
    return parsed.ec == std::errc() && parsed.ptr == last ? value : -1;
}

}  // namespace

void LevelParser::matchStoredWorldVersion(const LevelDownloaderModel& record) {
    const std::string folder =
        LevelHandler::contentFolder("WORLDS") + format("World_%d/", record.l_num);
    const ArchiveInstaller::Marker marker = ArchiveInstaller::readMarker(folder);
    if (marker.version <= 0 ||
        (!marker.resolutionClass.empty() &&
         marker.resolutionClass != ResolutionSelector::getResultionString())) {
        return;
    }
    const std::string key = versionKey("WORLDS", record.categorynum, record.l_num);
    if (Utility::getIntDefaults(key.c_str()) < marker.version) {
        Utility::setIntDefaults(key.c_str(), marker.version);
    }
}

int LevelParser::forgetContentOfUnknownClass(const std::string& kind) {
    if (kind != "LEVELS") {
        return 0;  // world folders do not name the world their key is built from
    }
    int forgotten = 0;
    std::error_code ec;
    const std::string root = LevelHandler::contentFolder(kind);
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const int world = numberAfter(entry.path().filename().string(), "");
        std::error_code innerError;
        for (const auto& inner : std::filesystem::directory_iterator(entry.path(), innerError)) {
            const int level = numberAfter(inner.path().filename().string(), "Level_");
            if (world < 0 || level < 0 ||
                !ArchiveInstaller::readMarker(inner.path().string()).resolutionClass.empty()) {
                continue;
            }
            // The marker goes first, so the start-up match cannot store its version back.
            std::filesystem::remove(inner.path() / ArchiveInstaller::kVersionMarker, innerError);
            const std::string key = versionKey(kind, world, level);
            Utility::setIntDefaults(key.c_str(), 0);
            Utility::setIntDefaults((key + "_btn").c_str(), 0);
            ++forgotten;
        }
    }
    return forgotten;
}

void LevelParser::matchStoredVersions(const std::string& kind) {
    if (kind != "LEVELS") {
        return;  // world folders do not name the world their key is built from
    }
    const std::string root = LevelHandler::contentFolder(kind);
    const std::string currentClass = ResolutionSelector::getResultionString();
    int otherClass = 0;
    std::error_code ec;
    auto setIfDifferent = [](const std::string& key, int value) {
        if (Utility::getIntDefaults(key.c_str()) != value) {
            Utility::setIntDefaults(key.c_str(), value);
        }
    };
    auto store = [&](const std::filesystem::path& folder, int world, int level) {
        const ArchiveInstaller::Marker marker = ArchiveInstaller::readMarker(folder.string());
        if (marker.version <= 0) {
            return;
        }
        const std::string key = versionKey(kind, world, level);
        if (!marker.resolutionClass.empty() && marker.resolutionClass != currentClass) {
            // Kept and shown until the current class's copy replaces it.
            setIfDifferent(key, 0);
            setIfDifferent(key + "_btn", 0);
            ++otherClass;
            return;
        }
        setIfDifferent(key, marker.version);
        const bool buttonCameWithIt =
            std::find(marker.filesBeside.begin(), marker.filesBeside.end(), "levelBtn.png") !=
            marker.filesBeside.end();
        // A button fetched alone later may be newer than the archive; never older.
        if (buttonCameWithIt && Utility::getIntDefaults((key + "_btn").c_str()) < marker.version) {
            Utility::setIntDefaults((key + "_btn").c_str(), marker.version);
        }
    };
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const int world = numberAfter(entry.path().filename().string(), "");
        if (world < 0) {
            continue;
        }
        std::error_code innerError;
        for (const auto& inner : std::filesystem::directory_iterator(entry.path(), innerError)) {
            const int level = numberAfter(inner.path().filename().string(), "Level_");
            if (level >= 0) {
                store(inner.path(), world, level);
            }
        }
    }
    // A version stored for files that are not there (removed by hand, or by an earlier build's
    // clean-up) would keep the level from being fetched again: it is forgotten.
    int forgotten = 0;
    const std::string prefix = kind + "_Version_";
    auto* files = engine::FileUtils::getInstance();
    for (const std::string& key : engine::UserDefault::getInstance()->keysWithPrefix(prefix)) {
        const std::string rest = key.substr(prefix.size());
        const auto split = rest.find('_');
        if (split == std::string::npos) {
            continue;
        }
        const std::string tail = rest.substr(split + 1);
        const auto buttonAt = tail.find("_btn");
        const bool button = buttonAt != std::string::npos && buttonAt + 4 == tail.size();
        const int world = numberAfter(rest.substr(0, split), "");
        const int level = numberAfter(button ? tail.substr(0, buttonAt) : tail, "");
        if (world < 0 || level < 0 || Utility::getIntDefaults(key.c_str()) == 0) {
            continue;  // another key of the family (a refusal), or nothing stored
        }
        const std::string folder = root + format("%d/Level_%d/", world, level);
        const bool present = button ? files->isFileExist(folder + "levelBtn.png")
                                    : ArchiveInstaller::installedVersion(folder) > 0 ||
                                          files->isFileExist(folder + "Level.csb");
        if (!present) {
            Utility::setIntDefaults(key.c_str(), 0);
            ++forgotten;
        }
    }
    if (forgotten > 0) {
        engine::logInfo("LevelParser: %d stored versions had no files; they are fetched again",
                        forgotten);
    }
    if (otherClass > 0) {
        engine::logInfo(
            "LevelParser: %d levels were fetched for another resolution class than %s; they "
            "stay playable and are fetched again",
            otherClass, currentClass.c_str());
    }
}
