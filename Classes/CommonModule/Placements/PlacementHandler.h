// PlacementHandler: the placement engine. It holds the server's placements, the global order of
// actions and the popups allowed per visit, and when a scene reaches a placement it walks the
// order from the placement's remembered position, running the first action the placement
// allows and going on as each action reports back, until enough has shown or the order is used.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CommonModule/Placements/PlacementCommonHandler.h"
#include "CommonModule/Placements/PlacementModel.h"
#include "CommonModule/Placements/PlacementOrderModel.h"

class JsonReader;

namespace engine {
class Node;
}

class PlacementHandler {
  public:
    using EndCallback = std::function<void()>;

    static constexpr const char* kIndexKeyPrefix = "PLACEMENT_INDEX_KEY_";
    static constexpr const char* kPlacementsFile = "Placements.json";
    static constexpr const char* kOrderFile = "PlacementOrderConfig.json";
    static constexpr const char* kSettingsFile = "PlacementSettingsConfig.json";

    static PlacementHandler* getInstance();
    // The instance if one was made, without making one (replies landing after the game's
    // shutdown find none).
    static PlacementHandler* existing();
    static void destroyInstance();
    // Resets the evaluation state.
    bool init();

    // Start-up: loads the placements, the order and the settings, in that order.
    static void initializePlacement();
    void loadPlacementConfig();
    void loadPlacementOrderConfig();
    void loadPlacementSettingsConfig();

    // ---- configuration; a null table does nothing ----
    void parseServeJsonPlacementConfig(const JsonReader* json, int tableSize);
    void parseServeJsonPlacementOrderConfig(const JsonReader* json, int tableSize);
    void parseServeJsonPlacementSettingsConfig(const JsonReader* json, int tableSize);
    void sortPlacementOrderConfigs();

    // ---- evaluation ----
    // The scenes' entry point: runs the placement `name` with popups added to `parent`, then
    // calls `endCallback` (when set) once the chain is over.
    static void showPlacementAt(const std::string& name, engine::Node* parent,
                                const EndCallback& endCallback);
    // Counts a screen change, then says whether the placement may run now.
    bool canRunPlacement(const std::string& name);
    void placementCompleteCallback(bool stop, bool shown);
    bool canShowPopupAtPlacement(const std::string& placement, const std::string& popupName) const;
    void increaseScreenCount();

    // ---- state ----
    const PlacementModel* findPlacement(const std::string& lowerName) const;
    const std::vector<engine::RefPtr<PlacementOrderModel>>& getOrder() const { return _order; }
    int getPopupsPerPlacement() const { return _popupsPerPlacement; }
    int getAttemptCounter() const { return _attempts; }
    PlacementCommonHandler* getCurrentHandler() const { return _currentHandler.get(); }
    static std::string rotationIndexKey(const std::string& placement);

  private:
    PlacementHandler() = default;
    ~PlacementHandler();

    void runPlacement(const std::string& lowerName, engine::Node* parent,
                      const EndCallback& endCallback);
    void evaluate();
    // One step of the chain: tries order entries until one starts a handler or the chain ends.
    void evaluateStep();
    // The handler for an order entry, or nullptr when the entry cannot run here. Sets `halt`
    // when the entry ends the step without a handler.
    PlacementCommonHandler* handlerFor(const std::string& action, const PlacementModel& model,
                                       bool& halt);
    void startHandler(PlacementCommonHandler* handler, const std::string& action);
    void discardCurrentHandler();

    std::map<std::string, engine::RefPtr<PlacementModel>> _placements;
    std::vector<engine::RefPtr<PlacementOrderModel>> _order;
    int _popupsPerPlacement = 0;

    int _attempts = -1;
    int _shown = 0;
    std::string _currentPlacement;
    engine::RefPtr<PlacementCommonHandler> _currentHandler;
    engine::Node* _parent = nullptr;
    EndCallback _endCallback;
    bool _evaluating = false;     // evaluate() is on the stack
    bool _evaluateAgain = false;  // a report during it asked for the next step
};
