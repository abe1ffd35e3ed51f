/*
 * Destroys the HTTP client before the engine and empties the autorelease pool last, so that
 * objects left there by the earlier steps go too.
 */
#include "tests/support/ProcessState.h"

#include "engine/base/Ref.h"
#include "engine/core/Engine.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

namespace tandorix::test {

void resetEngineState() {
    engine::HttpClient::destroyInstance();
    engine::Engine::destroyInstance();
    engine::UserDefault::setDatabasePath("");
    engine::FileUtils::destroyInstance();
    engine::AutoreleasePool::getInstance().clear();
}

}  // namespace tandorix::test
