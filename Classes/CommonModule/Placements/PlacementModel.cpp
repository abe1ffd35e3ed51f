/*
 * Turns one row of the placements table into a model and decides whether it is worth keeping.
 * createFromRecord passes each action column through isFlagActiveForCurrentPlatform, so the model
 * holds plain yes or no answers, and the loader then asks isUselessObject before storing it.
 */
#include "CommonModule/Placements/PlacementModel.h"

#include "Common/CommonModuleUtils.h"
#include "Common/JsonReader.h"

PlacementModel* PlacementModel::create() {
    return engine::createAutoreleased<PlacementModel>();
}

bool PlacementModel::isFlagActiveForCurrentPlatform(const std::string& value) {
    const std::string lower = CommonModuleUtils::toLower(value);
    // The shortest accepted word, "all", has three characters. The searches below look for
    // substrings in any case, so "iOS,Android" is active and "iOS" is not.
    if (lower.size() < 3)
        return false;
    if (lower.find("all") != std::string::npos)
        return true;
    return lower.find("android") != std::string::npos || lower.find("amazon") != std::string::npos;
}

PlacementModel* PlacementModel::createFromRecord(const JsonReader& table, int record) {
    PlacementModel* model = create();
    auto flag = [&table, record](const char* field) {
        return isFlagActiveForCurrentPlatform(table.getRecordString(field, record));
    };
    // Lower-cased because showPlacementAt lower-cases the names it looks up; a mixed-case key
    // would not be found.
    model->name = CommonModuleUtils::toLower(table.getRecordString("Placement", record));
    model->interstitial = flag("Interstitial");
    model->videoAd = flag("VideoAd");
    model->banner = flag("Banner");
    model->screenCount = table.getRecordInt("ScreenCount", record);
    model->icp = flag("ICP");
    model->rate = flag("Rate");
    model->levelUnlockUI = flag("LevelUnlockUI");
    model->fbLogin = flag("FBLogin");
    model->share = flag("Share");
    model->freeSpins = flag("FreeSpins");
    model->emailCollection = flag("EmailCollection");
    model->xpMultiplier = flag("XPMultiplier");
    model->winMultiplier = flag("WinMultiplier");
    model->mysteryGift = flag("MysteryGift");
    model->dailyBonus = flag("DailyBonus");
    model->levelCongrats = flag("LevelCongrats");
    model->fbMessengerBonus = flag("FBMessengerBonus");
    return model;
}

bool PlacementModel::isUselessObject() const {
    // A record with just Banner set gives true here and is skipped by the parser, so a visit to
    // that placement ends at once.
    return !(interstitial || videoAd || icp || rate || levelUnlockUI || fbLogin || share ||
             freeSpins || emailCollection || xpMultiplier || winMultiplier || mysteryGift ||
             dailyBonus || levelCongrats || fbMessengerBonus);
}
