// GameApplication: the game's application object. The engine calls it when launching has
// finished and on background and foreground transitions; it owns the game factory.
#pragma once

#include <memory>

#include "engine/view/Application.h"

class GameFactory;

class GameApplication : public engine::Application {
  public:
    // Drawing context the game asks for before the view exists.
    struct ContextAttributes {
        int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8, multisamples = 0;
    };
    static ContextAttributes initGLContextAttrs() { return {}; }

    GameApplication();
    ~GameApplication() override;

    // Shows the loading scene and creates the game factory; always true.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationPause() {}
    void applicationResume() {}

    GameFactory* getGameFactory() const { return m_gameFactory.get(); }
    bool isInForeground() const { return m_inForeground; }

  private:
    std::unique_ptr<GameFactory> m_gameFactory;
    bool m_inForeground = true;
};
