/*
 * Holds the chosen world and level and turns them into content paths and catalogue records. The
 * world feeds both getTotalLevelPath and getCurrentLevelModel, so setCurrentWorld has to come
 * before them; until then world 1 applies. Record lookups also need setLevelCatalogue to have been
 * called.
 */
#include "Levels/LevelHandler.h"

#include <cstdio>

#include "Common/GameDataPaths.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelDownloaderModel.h"

namespace {
LevelHandler* g_instance = nullptr;

std::string format(const char* pattern, int a, int b) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}
}  // namespace

LevelHandler* LevelHandler::getInstance() {
    if (!g_instance) {
        g_instance = new LevelHandler();
        g_instance->init();
    }
    return g_instance;
}

void LevelHandler::destroyInstance() {
    if (g_instance) {
        g_instance->release();
        // Clearing the pointer lets a later getInstance build a fresh instance, back at world 1
        // with no catalogues.
        g_instance = nullptr;
    }
}

LevelHandler::~LevelHandler() = default;

bool LevelHandler::init() {
    m_currentWorld = 1;
    m_currentLevel = 0;
    // Not `= " "`: GCC 12 reports a false -Wrestrict for that assignment in position-
    // independent builds (the JNI library's).
    currentLevelSheet.assign(1, ' ');
    return true;
}

void LevelHandler::setCurrentWorld(int index) {
    // Button 0 gives world 1, the numbering the level folders use.
    m_currentWorld = index + 1;
}

std::string LevelHandler::contentFolder(const std::string& kind) {
    return GameDataPaths::inDataFolder(kind + "/");
}

std::string LevelHandler::getLevelsPath(int fromServer) const {
    // LevelParser::init passes a record's status here: 0 leaves the prefix empty, giving a
    // relative path such as 1/Level_3/levelBtn.png.
    return fromServer ? contentFolder("LEVELS") : std::string();
}

std::string LevelHandler::getWorldsPath(int fromServer) const {
    return fromServer ? contentFolder("WORLDS") : std::string();
}

std::string LevelHandler::getTotalLevelPath(int fromServer, int level) const {
    // World 2, level 5 gives 2/Level_5/ below either root.
    const std::string relative = format("%d/Level_%d/", m_currentWorld, level);
    return fromServer ? contentFolder("LEVELS") + relative : "LEVELS/" + relative;
}

std::shared_ptr<LevelDownloaderModel> LevelHandler::getCurrentLevelModel(int level) const {
    if (m_levelCatalogue) {
        for (const auto& record : m_levelCatalogue->getByCategoryModels(m_currentWorld)) {
            if (record->l_num == level) {
                return record;
            }
        }
    }
    // Not null even without a catalogue, so callers can read its fields directly; version and
    // l_num are then 0.
    return std::make_shared<LevelDownloaderModel>();
}

void LevelHandler::setLevelCatalogue(LevelDownloaderHandler* handler) {
    m_levelCatalogue = handler;
}

void LevelHandler::setWorldCatalogue(LevelDownloaderHandler* handler) {
    m_worldCatalogue = handler;
}
