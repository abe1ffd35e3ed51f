/*
 * Walks the configured action order for one placement at a time and starts a handler for an entry
 * that the placement allows. A request enters through showPlacementAt and runPlacement, evaluate
 * loops over evaluateStep, and the handler's completion returns through placementCompleteCallback,
 * which asks evaluate for the next step or ends the chain. A report counts only while its handler
 * is still _currentHandler. The placements and the order must be parsed first, otherwise a request
 * only calls its end callback.
 */
#include "CommonModule/Placements/PlacementHandler.h"

#include <algorithm>

#include "Common/CommonModuleUtils.h"
#include "Common/JsonReader.h"
#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "CommonModule/Placements/PlacementAdsHandler.h"
#include "CommonModule/Placements/PlacementLevelUnlockUIHandler.h"
#include "CommonModule/Placements/PlacementRateHandler.h"
#include "engine/storage/UserDefault.h"

namespace {
PlacementHandler* s_instance = nullptr;
}

PlacementHandler* PlacementHandler::getInstance() {
    if (!s_instance) {
        s_instance = new PlacementHandler();
        s_instance->init();
    }
    return s_instance;
}

PlacementHandler* PlacementHandler::existing() {
    return s_instance;
}

void PlacementHandler::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

// The handler can outlive this object until the end of the frame, so it is detached here and told
// that its report is no longer wanted.
PlacementHandler::~PlacementHandler() {
    discardCurrentHandler();
}

bool PlacementHandler::init() {
    discardCurrentHandler();
    // -1 means that no chain is running: the loop in evaluateStep needs a value of at least 0. The
    // configuration tables are left untouched by this reset.
    _attempts = -1;
    _shown = 0;
    _currentPlacement.clear();
    _parent = nullptr;
    _endCallback = nullptr;
    return true;
}

// Each placement has its own position in the order. For "home" the key is
// "PLACEMENT_INDEX_KEY_home".
std::string PlacementHandler::rotationIndexKey(const std::string& placement) {
    return CommonModuleUtils::getStdStringWithFormat("%s%s", kIndexKeyPrefix, placement.c_str());
}

// ---- configuration ----

void PlacementHandler::parseServeJsonPlacementConfig(const JsonReader* json, int tableSize) {
    if (!json)
        return;
    const int records = json->recordCount(tableSize);
    // Records are numbered from 1, so the last one is i == records.
    for (int i = 1; i <= records; ++i) {
        engine::RefPtr<PlacementModel> model = PlacementModel::createFromRecord(*json, i);
        if (model->isUselessObject())
            continue;
        // A later record with the same name replaces the earlier one.
        _placements[model->name] = model;
    }
}

void PlacementHandler::parseServeJsonPlacementOrderConfig(const JsonReader* json, int tableSize) {
    if (!json)
        return;
    const int records = json->recordCount(tableSize);
    for (int i = 1; i <= records; ++i) {
        _order.emplace_back(PlacementOrderModel::create(json->getRecordString("placement", i),
                                                        json->getRecordInt("alldata", i)));
    }
    sortPlacementOrderConfigs();
}

void PlacementHandler::parseServeJsonPlacementSettingsConfig(const JsonReader* json,
                                                             int tableSize) {
    if (!json)
        return;
    const int records = json->recordCount(tableSize);
    // There is a single setting, so with several records the last one wins. With no records the
    // old value stays.
    for (int i = 1; i <= records; ++i)
        _popupsPerPlacement = json->getRecordInt("popupsPerPlacement", i);
}

void PlacementHandler::sortPlacementOrderConfigs() {
    // Lower priority numbers are tried first. The sort is stable, so entries with equal priorities
    // keep the sequence in which they were added.
    std::stable_sort(_order.begin(), _order.end(),
                     [](const engine::RefPtr<PlacementOrderModel>& a,
                        const engine::RefPtr<PlacementOrderModel>& b) {
                         return a->getPriority() < b->getPriority();
                     });
}

// The lookup is exact and the stored names are lower-case, so the caller must lower the name
// first, as showPlacementAt does.
const PlacementModel* PlacementHandler::findPlacement(const std::string& lowerName) const {
    auto found = _placements.find(lowerName);
    return found == _placements.end() ? nullptr : found->second.get();
}

// ---- evaluation ----

void PlacementHandler::showPlacementAt(const std::string& name, engine::Node* parent,
                                       const EndCallback& endCallback) {
    getInstance()->runPlacement(CommonModuleUtils::toLower(name), parent, endCallback);
}

void PlacementHandler::runPlacement(const std::string& lowerName, engine::Node* parent,
                                    const EndCallback& endCallback) {
    // canRunPlacement comes last because it counts a screen change: an empty order or an unknown
    // placement leaves the counter alone. A refused request calls its end callback at once and
    // does not disturb a chain that is already waiting.
    if (_order.empty() || !findPlacement(lowerName) || !canRunPlacement(lowerName)) {
        if (endCallback)
            endCallback();
        return;
    }
    // A chain still waiting on its handler is given up; its end callback is dropped.
    discardCurrentHandler();
    _attempts = 0;
    _parent = parent;
    _endCallback = endCallback;
    _currentPlacement = lowerName;
    evaluate();
}

bool PlacementHandler::canRunPlacement(const std::string& name) {
    // Counted before the comparison, so this visit is included: with screenCount 3 and a counter
    // of 2, the counter becomes 3 and the placement runs. PlacementAdsHandler sets the counter
    // back to 0 when it shows an interstitial or video.
    increaseScreenCount();
    if (!Utility::isAppInForeGround || name.empty())
        return false;
    // Leaving the game ignores the screen count, though not the foreground test above.
    if (name == "onexit")
        return true;
    const PlacementModel* model = findPlacement(name);
    return model && Utility::screensChangedCount >= model->screenCount;
}

void PlacementHandler::increaseScreenCount() {
    ++Utility::screensChangedCount;
}

bool PlacementHandler::canShowPopupAtPlacement(const std::string&,
                                               const std::string& popupName) const {
    return popupName != "CloudConsentPopup";
}

PlacementCommonHandler* PlacementHandler::handlerFor(const std::string& action,
                                                     const PlacementModel& model, bool& halt) {
    halt = false;
    if (!canShowPopupAtPlacement(_currentPlacement, action))
        return nullptr;
    if ((action == "Ad" && model.interstitial) || (action == "VideoAd" && model.videoAd) ||
        (action == "Banner" && model.banner))
        return PlacementAdsHandler::create();
    if (action == "Rate" && model.rate)
        return PlacementRateHandler::create(2);
    if (action == "LevelUnlockUI" && model.levelUnlockUI)
        return PlacementLevelUnlockUIHandler::create();
    if ((action == "XPMultiplier" && model.xpMultiplier) ||
        (action == "WinMultiplier" && model.winMultiplier)) {
        halt = true;
        return nullptr;
    }
    // An allowed banner has already returned above, so here the placement forbids it: a banner
    // left from elsewhere is hidden and the chain goes on to the next entry.
    if (action == "Banner")
        AdsHandler::getInstance()->hideBannerAd(false);
    return nullptr;
}

void PlacementHandler::evaluate() {
    // A handler may report at once, from inside startHandler, and its report asks for the next
    // step: that step is run by this loop instead of a nested call, so an order of any length
    // never deepens the stack.
    if (_evaluating) {
        _evaluateAgain = true;
        return;
    }
    _evaluating = true;
    do {
        _evaluateAgain = false;
        evaluateStep();
    } while (_evaluateAgain);
    _evaluating = false;
    // One flush after the loop covers all the steps that ran in it.
    engine::UserDefault::getInstance()->flush();
}

void PlacementHandler::evaluateStep() {
    const int n = static_cast<int>(_order.size());
    const std::string indexKey = rotationIndexKey(_currentPlacement);
    while (_attempts >= 0 && _attempts < n) {
        int index = Utility::getIntDefaults(indexKey.c_str());
        // The stored position may come from a longer order: a stored 5 with three entries starts
        // again at 0.
        if (index < 0 || index >= n)
            index = 0;
        // Keep the entry alive: a handler's report may change the order list's owner state.
        engine::RefPtr<PlacementOrderModel> entry = _order[index];
        // Moved on before the handler runs, so the next step or visit starts at the following
        // entry whatever the outcome. With three entries the position goes 0, 1, 2, 0.
        Utility::setIntDefaults(indexKey.c_str(), (index + 1) % n);

        const PlacementModel* model = findPlacement(_currentPlacement);
        bool halt = false;
        PlacementCommonHandler* handler =
            model ? handlerFor(entry->getPlacementName(), *model, halt) : nullptr;
        if (halt)
            return;
        // From here the chain waits: the handler's report, not this loop, counts the attempt.
        if (handler) {
            startHandler(handler, entry->getPlacementName());
            return;
        }
        // The last entry could not run either. With three entries _attempts is 2 here; the call
        // raises it to 3, which fails its _attempts < n test and ends the chain.
        if (_attempts >= n - 1) {
            placementCompleteCallback(false, false);
            return;
        }
        ++_attempts;
    }
}

void PlacementHandler::startHandler(PlacementCommonHandler* handler, const std::string& action) {
    // Stored before the task starts, because the handler may report from inside
    // handlePlacementTask and the completion compares against this member.
    _currentHandler = handler;
    // Only the current handler's report moves the chain on; a discarded one is ignored.
    auto completion = [this, handler](bool stop, bool shown) {
        if (_currentHandler.get() == handler)
            placementCompleteCallback(stop, shown);
    };
    handler->handlePlacementTask(_currentPlacement, action, completion, _parent);
}

void PlacementHandler::discardCurrentHandler() {
    if (!_currentHandler)
        return;
    // The local reference keeps the handler alive while detach runs.
    engine::RefPtr<PlacementCommonHandler> handler = std::move(_currentHandler);
    handler->detach();
    // The handler may be reporting from inside its own method: free it at the end of the
    // frame, not under its feet.
    handler->retain();
    handler->autorelease();
}

void PlacementHandler::placementCompleteCallback(bool stop, bool shown) {
    // The finished handler goes first, since evaluate may store a new one.
    discardCurrentHandler();
    ++_attempts;
    if (shown)
        ++_shown;
    const int n = static_cast<int>(_order.size());
    // The chain goes on only while popups are left, entries are left and the handler did not ask
    // to stop. With two popups allowed and four entries, a second shown popup makes _shown 2 and
    // ends it, even if entries remain.
    if (_shown < _popupsPerPlacement && _attempts < n && !stop) {
        evaluate();
        return;
    }
    _attempts = -1;
    _shown = 0;
    // The state is reset and the callback moved out before the call, because the callback may
    // start another placement, which fills the same members.
    EndCallback endCallback = std::move(_endCallback);
    _endCallback = nullptr;
    if (endCallback)
        endCallback();
    engine::UserDefault::getInstance()->flush();
}
