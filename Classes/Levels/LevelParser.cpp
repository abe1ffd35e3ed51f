#include "Levels/LevelParser.h"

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

namespace {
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
    std::snprintf(buffer, sizeof buffer, "%s_%s_Version_%d_%d",
                  ResolutionSelector::getResultionString().c_str(), kind.c_str(), world, level);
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
    const bool contentOutdated = Utility::getIntDefaults(m_contentKey.c_str()) < m_record->version;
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
static_assert(std::size(kButtonFields) == ResolutionClasses::kAll.size() &&
                  std::size(kArchiveFields) == ResolutionClasses::kAll.size(),
              "a catalogue record carries one address per resolution class");

std::size_t currentClassIndex() {
    const std::size_t index = ResolutionClasses::indexOf(ResolutionSelector::getResultionString());
    return index < ResolutionClasses::kAll.size() ? index : ResolutionClasses::kAll.size() - 1;
}

}  // namespace

std::string LevelParser::getBtnUrl() const {
    return m_record.get()->*kButtonFields[currentClassIndex()];
}

std::string LevelParser::getZipUrl() const {
    return zipUrlFor(*m_record);
}

std::string LevelParser::zipUrlFor(const LevelDownloaderModel& record) {
    return record.*kArchiveFields[currentClassIndex()];
}

std::string LevelParser::getZipPath() const {
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    if (m_kind == "LEVELS") {
        return writable + format("Level_%d_%d.zip", m_record->categorynum, m_record->l_num);
    }
    return writable + format("world_%d.zip", m_record->l_num);
}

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
    Utility::setIntDefaults(versionKey(kind, world, level).c_str(), 0);
}

void LevelParser::matchStoredVersions(const std::string& kind) {
    if (kind != "LEVELS") {
        return;  // world folders do not name the world their key is built from
    }
    const std::string root = LevelHandler::contentFolder(kind);
    std::error_code ec;
    auto store = [&](const std::filesystem::path& folder, int world, int level) {
        const int onDisk = ArchiveInstaller::installedVersion(folder.string());
        if (onDisk <= 0) {
            return;
        }
        const std::string key = versionKey(kind, world, level);
        if (Utility::getIntDefaults(key.c_str()) != onDisk) {
            Utility::setIntDefaults(key.c_str(), onDisk);
        }
    };
    auto numberAfter = [](const std::string& name, const std::string& prefix) {
        if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() || name.size() > 12) {
            return -1;
        }
        int value = 0;
        for (std::size_t i = prefix.size(); i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') {
                return -1;
            }
            value = value * 10 + (name[i] - '0');
        }
        return value;
    };
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        const int world = numberAfter(name, "");
        if (world < 0) {
            continue;
        }
        for (const auto& inner : std::filesystem::directory_iterator(entry.path(), ec)) {
            const int level = numberAfter(inner.path().filename().string(), "Level_");
            if (level >= 0) {
                store(inner.path(), world, level);
            }
        }
    }
}
