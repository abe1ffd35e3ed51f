/*
 * Gives fuzz targets their surroundings and the means to feed and judge an input. The scratch
 * folder comes first: the engine start points the file paths at it, and applying table sizes
 * starts that engine before calling the parser. Folder and engine are set up inside function-local
 * statics, so they are made once and stay from one input to the next. Between inputs endFrame()
 * drains the autorelease pool, while fail() ends the process.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Common/JsonReader.h"
#include "Common/UpdateVersion.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/scene/Scene.h"
#include "engine/storage/FileUtils.h"
#include "engine/view/HeadlessView.h"

namespace fuzzsupport {

namespace {

// Taken before libFuzzer's main closes the standard error (static initialisation runs first).
const int g_diagnostics = fcntl(2, F_DUPFD_CLOEXEC, 3);

void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
}

}  // namespace

const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tandorix-fuzz-XXXXXX");
        // mkdtemp replaces the trailing X's in place, so `pattern` holds the real folder name
        // afterwards.
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a scratch folder");
            std::abort();
        }
        return pattern + "/";
    }();
    // Registered after `folder` is constructed, so at exit removeScratch() runs before that string
    // is destroyed and can still read the path.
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

void fail(const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(message, sizeof message - 1, format, arguments);
    va_end(arguments);
    // vsnprintf returns the untruncated length, so it is clamped to the text really stored. A
    // 2000-character message keeps 1022 characters, and the newline replaces the terminator at
    // index 1022.
    std::size_t size = length < 0 ? 0 : std::min<std::size_t>(length, sizeof message - 2);
    message[size++] = '\n';
    const int fd = g_diagnostics >= 0 ? g_diagnostics : 2;
    [[maybe_unused]] const ssize_t written = ::write(fd, message, size);
    std::abort();
}

void applyTableSizes(std::initializer_list<std::pair<const char*, int>> members) {
    std::string text = "{";
    for (const auto& [name, size] : members) {
        // Only the opening brace is there before the first member, so it gets no comma.
        // {"adssize", 5} gives {"adssize_1":"5"}; names go in unescaped.
        if (text.size() > 1)
            text += ",";
        text += "\"" + std::string(name) + "_1\":\"" + std::to_string(size) + "\"";
    }
    text += "}";
    startHeadlessEngine();
    UpdateVersion::getInstance()->parseServeJson(JsonReader(text));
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
