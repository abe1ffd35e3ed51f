/*
 * Starts and stops the one engine of the process; each restart stops the old engine before
 * starting the next.
 */
#include "tests/support/ProcessState.h"

#include "engine/storage/FileUtils.h"
#include "engine/view/GLView.h"

namespace tandorix::test {

namespace {

// Constant-initialized, so a registration made by another source file's static initializer is not
// overwritten later.
void (*g_gameTeardown)() = nullptr;

}  // namespace

void startDefaultEngine() {
    engine::Engine::start();
}

void resetEngineState() {
    engine::Engine::stop();
    startDefaultEngine();
}

void restartEngine(const engine::EngineConfig& config) {
    // The view may be fresh from create(): kept past the stop's autorelease drain.
    if (config.view)
        config.view->retain();
    engine::Engine::stop();
    engine::Engine::start(config);
    if (config.view)
        config.view->release();
}

void restartEngineKeepingFolders() {
    engine::EngineConfig config;
    // The folders are read before the stop; without a FileUtils the default config is used.
    if (engine::FileUtils* files = engine::FileUtils::getInstance()) {
        config.resourceRoot = files->getResourceRoot();
        config.writablePath = files->getWritablePath();
    }
    restartEngine(config);
}

void setGameTeardown(void (*teardown)()) {
    g_gameTeardown = teardown;
}

void runTeardownAfterTest() {
    if (g_gameTeardown)
        g_gameTeardown();
    engine::Engine::stop();
}

}  // namespace tandorix::test
