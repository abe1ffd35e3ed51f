// The store-update popup: shown on the main menu's popup layer, postponed elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/UpdateVersion.h"
#include "Common/Utility.h"
#include "CommonModule/Popups/NormalPopup.h"
#include "PopupSceneFiles.h"
#include "PuzzleTestWorld.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/ViewManager.h"
#include "engine/scene/Scene.h"
#include "engine/view/Application.h"

namespace {

// Supplies the popup's layout file and a small catalogue, so that the real main menu can run and
// show the popup on its own layer.
class UpdatePopupTest : public PuzzleTestWorld {
  protected:
    // The base set-up comes first; the popup layout is then written to the resources folder before
    // anything tries to open it.
    void SetUp() override {
        PuzzleTestWorld::SetUp();
        popuptest::write(resources + "NormalPopupSingle.csb", popuptest::normalPopup(false));
        installCatalogues({1});
    }
    // The instance is shared by the whole process, so it is destroyed here to keep its state out
    // of the next test.
    void TearDown() override {
        UpdateVersion::destroyInstance();
        PuzzleTestWorld::TearDown();
    }
    // Counts direct children only, by their type.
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
    // Set to false first, so that finding it true afterwards proves the call itself asked for
    // another try.
    Utility::m_isfirstload = false;
    UpdateVersion::getInstance()->showUpdateAlert();
    EXPECT_TRUE(Utility::m_isfirstload);

    run(MainMenuScene::createScene());
    ASSERT_TRUE(ViewManager::isMainMenuSceneLoaded());
    engine::Node* layer = ViewManager::getPopupLayer();
    ASSERT_NE(layer, nullptr);
    // Compared with the count before, because the menu may have put popups of its own there.
    const int before = popupsOn(layer);
    UpdateVersion::getInstance()->showUpdateAlert();
    EXPECT_EQ(popupsOn(layer), before + 1);
    EXPECT_FALSE(Utility::m_isfirstload);

    // Its button takes the player to the store page, through the system's opener.
    std::vector<std::string> opened;
    // Records the address instead of opening it, and returns true as if it had been opened.
    engine::Application::setURLOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    NormalPopup* popup = nullptr;
    for (auto* child : layer->getChildren())
        popup = popup ? popup : dynamic_cast<NormalPopup*>(child);
    ASSERT_NE(popup, nullptr);
    stepSeconds(1);
    tapNode(BasicPopup::findNodeByName(popup->getRootNode(), "btnOK"));
    stepSeconds(1);
    // The opener refers to a local vector, so it has to be removed before the test returns.
    engine::Application::setURLOpener(nullptr);
    // Comparing the whole list also catches a tap that opens the page twice.
    EXPECT_EQ(opened, std::vector<std::string>{Utility::storeUrl});
}

}  // namespace
