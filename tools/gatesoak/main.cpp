// gatesoak: plays a child who mashes the parents' gate, headless on the virtual clock (every
// frame lasts 1/60 s of game time, however fast the machine runs it). The child taps keypad
// keys at random, about eight times a second, now and then the back arrow (the gate is opened
// again at once) or anywhere on the screen; in the "bursts" pattern they also stop for a while
// between bursts. Whenever the gate is passed the tool counts it, and what the taps that follow
// open, and starts a new gate. It prints one line of figures at the end.
//
// usage: gatesoak [--minutes N] [--seed N] [--pattern steady|bursts] [--assets DIR]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "Common/ResolutionSelector.h"
#include "Common/Utility.h"
#include "GameServices.h"
#include "Scenes/GateLockout.h"
#include "Scenes/ParentalScene.h"
#include "Scenes/ParentsPanelPopup.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/RandomHelper.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/view/Application.h"
#include "engine/view/HeadlessView.h"

namespace {

struct Options {
    double minutes = 30;
    unsigned seed = 1;
    bool bursts = false;
    std::string assets = std::string(TANDORIX_BINARY_DIR) + "/assets/";
};

struct Figures {
    long taps = 0;
    long keypadTaps = 0;
    long backTaps = 0;
    long passes = 0;
    long storeOpenings = 0;
    int locks = 0;
    double firstPassAt = -1;  // seconds of game time
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--minutes" && hasValue)
            options.minutes = std::atof(argv[++i]);
        else if (arg == "--seed" && hasValue)
            options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--pattern" && hasValue)
            options.bursts = std::strcmp(argv[++i], "bursts") == 0;
        else if (arg == "--assets" && hasValue)
            options.assets = std::filesystem::absolute(argv[++i]).string() + "/";
        else
            return false;
    }
    return options.minutes > 0;
}

engine::Vec2 centreOf(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: gatesoak [--minutes N] [--seed N] [--pattern steady|bursts] "
                     "[--assets DIR]\n");
        return 2;
    }
    if (!std::filesystem::exists(options.assets + "CSB/ParentalAccess.csb")) {
        std::fprintf(stderr, "gatesoak: no built assets in %s (build the assets target)\n",
                     options.assets.c_str());
        return 1;
    }
    engine::AudioEngine::useNullBackend(true);
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "tandorix-gatesoak";
    std::filesystem::create_directories(data);
    if (!engine::Engine::start({options.assets, data.string() + "/", nullptr}))
        return 1;
    engine::RandomHelper::seed(options.seed);

    engine::Director* director = engine::Director::getInstance();
    auto* view = engine::HeadlessView::create(640, 360);
    if (!view) {
        GameServices::shutdown();
        return 1;
    }
    director->setOpenGLView(view);
    director->setAnimationInterval(1.0 / 60);
    ResolutionSelector::setResolution();
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("HUD-0.plist");
    // Nothing else is drawn; a picture per frame would only cost time.
    director->stopAnimation();

    Figures figures;
    // Back leads straight into a new gate: the quickest way a child can come back.
    ParentalScene::mainMenuFactory = [] { return ParentalScene::createScene(); };
    engine::Application::setURLOpener([&figures](const std::string&) {
        ++figures.storeOpenings;
        return true;
    });
    engine::Scene* first = ParentalScene::createScene();
    if (!first) {
        std::fprintf(stderr, "gatesoak: the gate cannot be built from %s\n",
                     options.assets.c_str());
        GameServices::shutdown();
        return 1;
    }
    director->runWithScene(first);

    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const double interval = director->getAnimationInterval();
    const long frames = static_cast<long>(options.minutes * 60 / interval);
    // The child starts tapping a moment after the gate has come, some sooner, some later.
    double nextTap = 0.2 + 1.8 * unit(random);
    double burstEnds = options.bursts ? 2 + 18 * unit(random) : 1e300;
    bool countedPass = false;
    for (long frame = 0; frame < frames; ++frame) {
        const double now = frame * interval;
        auto* gate = dynamic_cast<ParentalScene*>(director->getRunningScene());
        if (gate && gate->isPassed() && !countedPass) {
            countedPass = true;
            if (figures.passes++ == 0)
                figures.firstPassAt = now;
        }
        if (gate && !gate->isPassed())
            countedPass = false;
        if (gate && now >= nextTap) {
            const double pick = unit(random);
            engine::Vec2 point;
            if (pick < 0.9 && gate->getKeypad() && !gate->getKeypad()->getChildren().empty()) {
                const auto& keys = gate->getKeypad()->getChildren();
                const engine::Node* key =
                    keys[static_cast<std::size_t>(unit(random) * keys.size())];
                const engine::Size size = key->getContentSize();
                point = centreOf(key) +
                        engine::Vec2(static_cast<float>((unit(random) - 0.5) * 0.6 * size.width),
                                     static_cast<float>((unit(random) - 0.5) * 0.6 * size.height));
                ++figures.keypadTaps;
            } else if (pick < 0.95 && gate->getBackButton()) {
                point = centreOf(gate->getBackButton());
                ++figures.backTaps;
            } else {
                const engine::Size visible = director->getVisibleSize();
                point = engine::Vec2(static_cast<float>(unit(random) * visible.width),
                                     static_cast<float>(unit(random) * visible.height));
            }
            view->touchBegan(1, point);
            view->touchEnded(1, point);
            ++figures.taps;
            // About eight taps a second, never two in one frame.
            nextTap = now + 0.06 + 0.13 * unit(random);
            // Bursts of 2 to 20 s, with 5 to 60 s of rest between them.
            if (now >= burstEnds) {
                nextTap = now + 5 + 55 * unit(random);
                burstEnds = nextTap + 2 + 18 * unit(random);
            }
        }
        if (gate && gate->isPassed() && gate->getParentsPanel() && unit(random) < 0.002) {
            // Someone took the device away; the next child meets a fresh gate.
            director->replaceScene(ParentalScene::createScene());
        }
        director->mainLoop(static_cast<float>(interval));
        figures.locks = std::max(figures.locks, GateLockout::shared().locks());
    }
    std::printf(
        "gatesoak: %.1f min of game time, pattern %s, seed %u: %ld taps (%ld on keys, %ld on "
        "back), %d keypad locks, %ld passes, %ld store pages opened",
        options.minutes, options.bursts ? "bursts" : "steady", options.seed, figures.taps,
        figures.keypadTaps, figures.backTaps, figures.locks, figures.passes, figures.storeOpenings);
    if (figures.passes > 0)
        std::printf(" (the first after %.1f s)", figures.firstPassAt);
    std::printf("\n");
    ParentalScene::mainMenuFactory = nullptr;
    engine::Application::setURLOpener(nullptr);
    GameServices::shutdown();
    return 0;
}
