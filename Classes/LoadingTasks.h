// The tasks of the start-up loading chain, in the order the game factory adds them. Each
// starts one subsystem and completes inside process().
#pragma once

#include <string>

#include "ILoadingTask.h"

// Starts the cross-promotion handler (the name is historical).
class InitializeRate : public ILoadingTask {
  public:
    using ILoadingTask::ILoadingTask;
    void process() override;
};

class InitializeInstallationDetection : public ILoadingTask {
  public:
    using ILoadingTask::ILoadingTask;
    void process() override;
};

// Creates the level and world catalogue handlers, starts their first fetches and preloads the
// common sprite sheets.
class InitializeLevelConfiguration : public ILoadingTask {
  public:
    InitializeLevelConfiguration(std::string name, int32_t weight)
        : ILoadingTask(weight), m_name(std::move(name)) {}
    void process() override;
    // The sheets preloaded, in order. The parental gate's sheet is not among them: it is large,
    // used by one scene only, and loaded when the gate opens (ParentalScene::kSheet). Nor is
    // the popups' sheet (BasicPopup::kSheet): no popup shows on most starts, so it is loaded by
    // the first popup's scene file, or ahead of time when the gate opens, whose panel uses it.
    static const char* const kSpriteSheets[3];

  private:
    std::string m_name;  // kept, not used
};

// Loads the game's text table in the current language ("en" by default).
class LoadLocalizationFile : public ILoadingTask {
  public:
    using ILoadingTask::ILoadingTask;
    void process() override;
};

class InitializeParser : public ILoadingTask {
  public:
    using ILoadingTask::ILoadingTask;
    void process() override {}
};

class PreloadGameCommonAssets : public ILoadingTask {
  public:
    using ILoadingTask::ILoadingTask;
    void process() override;
};

// Creates the placement engine and loads its configurations.
class InitializePlacement : public ILoadingTask {
  public:
    using ILoadingTask::ILoadingTask;
    void process() override;
};

class InitializeCommonModule : public ILoadingTask {
  public:
    using ILoadingTask::ILoadingTask;
    void process() override {}
};

class InitializeAds : public ILoadingTask {
  public:
    using ILoadingTask::ILoadingTask;
    void process() override;
};
