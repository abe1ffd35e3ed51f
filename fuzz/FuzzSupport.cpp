#include "FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/scene/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/HeadlessView.h"

namespace fuzzsupport {

namespace {

void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
}

}  // namespace

const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tandorix-fuzz-XXXXXX");
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a scratch folder");
            std::abort();
        }
        return pattern + "/";
    }();
    static const bool registered = [] { return std::atexit(removeScratch) == 0; }();
    (void)registered;
    return folder;
}

void startHeadlessEngine() {
    static const bool started = [] {
        // One engine for the whole run; the fuzzer's exit ends the process with it.
        engine::Engine::start();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setWritablePath(scratchFolder());
        files->setResourceRoot(scratchFolder());
        files->setSearchPaths({});
        engine::Director* director = engine::Director::getInstance();
        engine::HeadlessView* view = engine::HeadlessView::create(64, 48);
        if (!view)
            std::abort();
        view->setDesignResolutionSize(64, 48, engine::ResolutionPolicy::SHOW_ALL);
        director->setOpenGLView(view);
        director->runWithScene(engine::Scene::create());
        endFrame();
        return true;
    }();
    (void)started;
}

void endFrame() {
    engine::AutoreleasePool::getInstance().clear();
}

uint8_t Input::takeByte() {
    if (_size == 0)
        return 0;
    const uint8_t byte = *_data;
    ++_data;
    --_size;
    return byte;
}

bool writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace fuzzsupport
