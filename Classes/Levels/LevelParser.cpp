#include "Levels/LevelParser.h"

#include <cstdio>
#include <filesystem>

#include "Common/FolderLock.h"
#include "Common/GameDataPaths.h"
#include "Common/HttpDownloader.h"
#include "Common/Utility.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelHandler.h"
#include "Common/LevelProgressManager.h"
#include "Common/ResolutionSelector.h"
#include "engine/core/Engine.h"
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
    std::snprintf(buffer, sizeof buffer, "%s_Version_%d_%d", kind.c_str(), world, level);
    return buffer;
}

bool LevelParser::init() {
    m_downloader = std::make_shared<HttpDownloader>(" ", " ", " ");
    m_contentKey = versionKey(m_kind, m_record->categorynum, m_record->l_num);
    m_buttonFile = "levelBtn.png";
    const std::string buttonPath = LevelHandler::getInstance()->getLevelsPath(m_record->status) +
                                   format("%d/Level_%d/", m_record->categorynum, m_record->l_num) +
                                   m_buttonFile;

    if (m_fetchButton) {
        if (Utility::getIntDefaults((m_contentKey + "_btn").c_str()) < m_record->version) {
            parseBtnImage();
        } else if (!engine::FileUtils::getInstance()->isFileExist(buttonPath)) {
            parseBtnImage();
        }
    }
    if (m_fetchArchive && Utility::getIntDefaults(m_contentKey.c_str()) < m_record->version) {
        // A download of the same archive already under way will install it; do not race it.
        if (!HttpDownloader::isDownloading(getZipPath())) {
            isZipExits();
            parseLevelZips();
        }
    }
    return true;
}

std::string LevelParser::getBtnUrl() const {
    const std::string& resolution = ResolutionSelector::getResultionString();
    if (resolution == "HDR")
        return m_record->hdr_btn;
    if (resolution == "HD")
        return m_record->hd_btn;
    return m_record->sd_btn;
}

std::string LevelParser::getZipUrl() const {
    const std::string& resolution = ResolutionSelector::getResultionString();
    if (resolution == "HDR")
        return m_record->hdr_zip;
    if (resolution == "HD")
        return m_record->hd_zip;
    return m_record->sd_zip;
}

std::string LevelParser::getZipPath() const {
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    if (m_kind == "LEVELS") {
        return writable + format("Level_%d_%d.zip", m_record->categorynum, m_record->l_num);
    }
    return writable + format("world_%d.zip", m_record->l_num);
}

std::string LevelParser::getUnlinkpath() const {
    const std::string folder = GameDataPaths::inDataFolder(m_kind + "/");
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
    const std::string folder = GameDataPaths::inDataFolder(m_kind + "/") +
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
            Utility::setIntDefaults((self->m_contentKey + "_btn").c_str(), self->m_record->version);
        });
    });
}

void LevelParser::parseLevelZips() {
    auto self = shared_from_this();
    m_downloader->getzipdata(
        getZipUrl(), getZipPath(), getUnlinkpath(),
        [self](int, bool) { self->onLevelDataDownloaded(); }, m_progress);
}

void LevelParser::onLevelDataDownloaded() {
    Utility::setIntDefaults(m_contentKey.c_str(), m_record->version);
}
