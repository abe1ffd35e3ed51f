// The store-update popup: shown on the main menu's popup layer, postponed elsewhere.
#include <gtest/gtest.h>

#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/Popups/NormalPopup.h"
#include "PopupSceneFiles.h"
#include "PuzzleTestWorld.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/ViewManager.h"
#include "engine/scene/Scene.h"

namespace {

// Adds to the puzzle world the popup layout that the alert needs, so that the menu can show a real
// NormalPopup.
class UpdatePopupTest : public PuzzleTestWorld {
  protected:
    void SetUp() override {
        PuzzleTestWorld::SetUp();
        popuptest::write(resources + "NormalPopupSingle.csb", popuptest::normalPopup(false));
        installCatalogues({1});
    }
    void TearDown() override {
        UpdateVersion::destroyInstance();
        PuzzleTestWorld::TearDown();
    }
    // Looks at direct children only. The cast gives null for other node types, so each child adds
    // 0 or 1.
    static int popupsOn(engine::Node* layer) {
        int count = 0;
        for (auto* child : layer->getChildren()) {
            count += dynamic_cast<NormalPopup*>(child) != nullptr;
        }
        return count;
    }
};

TEST_F(UpdatePopupTest, ShownOnTheMainMenuAndPostponedElsewhere) {
    // Away from the main menu (a level being played): no popup, and the menu asks again.
    run(engine::Scene::create());
    // Cleared first, so the check below passes only if the call itself sets the flag.
    Utility::m_isfirstload = false;
    UpdateVersion::getInstance()->showUpdateAlert();
    EXPECT_TRUE(Utility::m_isfirstload);

    run(MainMenuScene::createScene());
    ASSERT_TRUE(ViewManager::isMainMenuSceneLoaded());
    engine::Node* layer = ViewManager::getPopupLayer();
    ASSERT_NE(layer, nullptr);
    // Counted beforehand because the layer may already hold popups; the test asks for exactly one
    // more, so a doubled popup fails too.
    const int before = popupsOn(layer);
    UpdateVersion::getInstance()->showUpdateAlert();
    EXPECT_EQ(popupsOn(layer), before + 1);
    EXPECT_FALSE(Utility::m_isfirstload);
}

}  // namespace
