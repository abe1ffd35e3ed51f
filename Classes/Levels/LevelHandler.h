// LevelHandler: the chosen world and level, the two content catalogues, and every path under
// which level and world content lives: downloaded levels in W + "QX7/LEVELS/<world>/Level_<n>/",
// worlds in W + "QX7/WORLDS/World_<n>/", beside the cached catalogues. One copy is kept per
// level; its marker names the resolution class it was fetched for, and a level fetched for
// another class is fetched again into the same place (LevelParser::matchStoredVersions).
#pragma once

#include <memory>
#include <string>

#include "Levels/ArchiveBackoff.h"
#include "engine/base/Ref.h"

class LevelDownloaderHandler;
class LevelDownloaderModel;

class LevelHandler : public engine::Ref {
  public:
    static LevelHandler* getInstance();
    static void destroyInstance();

    ~LevelHandler() override;
    virtual bool init();

    // index counts from 0 (the position of the world button); worlds count from 1.
    void setCurrentWorld(int index);
    int getCurrentWorld() const { return m_currentWorld; }
    void setCurrentLevel(int level) { m_currentLevel = level; }
    int getCurrentLevel() const { return m_currentLevel; }

    // W + "QX7/" + kind + "/".
    static std::string contentFolder(const std::string& kind);
    // fromServer != 0: under the writable path; 0: relative, found through the search paths.
    std::string getLevelsPath(int fromServer) const;
    std::string getWorldsPath(int fromServer) const;
    std::string getTotalLevelPath(int fromServer, int level) const;

    // The current world's record with that l_num; an empty record when there is none.
    std::shared_ptr<LevelDownloaderModel> getCurrentLevelModel(int level) const;

    // The catalogues are retained; set once during loading.
    void setLevelCatalogue(LevelDownloaderHandler* handler);
    void setWorldCatalogue(LevelDownloaderHandler* handler);
    LevelDownloaderHandler* getLevelCatalogue() const { return m_levelCatalogue.get(); }
    LevelDownloaderHandler* getWorldCatalogue() const { return m_worldCatalogue.get(); }

    // Sprite sheet of the level being played; removed from the frame cache when it ends.
    std::string currentLevelSheet = " ";

    // Failed archive fetches of this process, by content version key.
    ArchiveBackoff& archiveBackoff() { return m_archiveBackoff; }

  private:
    LevelHandler() = default;

    int m_currentWorld = 1;
    int m_currentLevel = 0;
    engine::RefPtr<LevelDownloaderHandler> m_levelCatalogue;
    engine::RefPtr<LevelDownloaderHandler> m_worldCatalogue;
    ArchiveBackoff m_archiveBackoff;
};
