// GameFactory: owns start-up once the loading scene is shown. It greets the platform side,
// waits for the server table sizes, runs the loading chain behind the progress bar, waits for
// both content catalogues and shows the main menu; afterwards it turns background and
// foreground notifications into custom events.
#pragma once

#include <memory>
#include <string>

#include "ILoadProgressDelegate.h"
#include "LoadingChain.h"
#include "Scenes/LoadingScene.h"
#include "engine/base/Ref.h"
#include "engine/base/Value.h"

namespace engine {
class Node;
}

class GameFactory : public ILoadProgressDelegate {
  public:
    explicit GameFactory(LoadingScene* loadingScene);
    ~GameFactory() override;
    GameFactory(const GameFactory&) = delete;
    GameFactory& operator=(const GameFactory&) = delete;

    // Bridge callback: keeps the reply's "gameLoadStartTime".
    void getGameLoadStartTime(engine::Node* node, const engine::Value& value);
    // Polls every 2 s until the table sizes are applied, then fills and runs the chain.
    void loadFailedScheduledCallback(float delta);
    void addLoadingProcessesInChain();

    void updateProgress(float percent) override;
    void updateProgress(float percent, const std::string& text) override;
    void allTaskComplete() override;

    // Polls every 2 s until both catalogues hold records, then shows the main menu.
    void createMainMenuScene(float delta);
    void checkloaded();

    void onBackground();
    void onForeground();
    void dispatchCustomEvents(float delta);

    double getGameLoadStartTimeValue() const { return m_gameLoadStartTime; }
    LoadingChain& getLoadingChain() { return m_loadingChain; }
    LoadingScene* getLoadingScene() const { return m_loadingScene.get(); }

    // Starts decoding the loading chain's sprite sheets off the main thread, so the task that
    // adds them finds them loaded. Called once the loading scene is built, so that their
    // decodes do not run beside its own.
    static void prefetchStartupSheets();

    static const char* const kLoadFailedKey;
    static const char* const kLevelsLoadedKey;
    static const char* const kDispatchEventKey;
    static const char* const kReceiverGroup;  // "ndk-receiver-game"
    // The most the loading scene shows before the main menu can come.
    static constexpr float kWaitingPercent = 99;

  protected:
    // Whether the level and the world catalogue both hold records.
    virtual bool cataloguesHaveRecords();
    // Builds the main menu and shows it in place of the loading scene.
    virtual void showMainMenu();

  private:
    void startGreeting();

    // Held until the main menu replaces it, so that a progress report never reaches a scene
    // something else has already replaced.
    engine::RefPtr<LoadingScene> m_loadingScene;
    LoadingChain m_loadingChain;
    double m_gameLoadStartTime = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
