"""Server configurations and content catalogues in the server's flattened table format.

Every table is written from a list of records (dicts of field -> value): record i (from 1)
becomes members "FIELD_i", all values strings. The table sizes are counted from the records
themselves, so tableSizes.json always matches what the tables carry.
"""

import json

# Each record of a table carries exactly these fields, in this order.
LEVEL_FIELDS = ["hdr_zip", "hd_zip", "sd_zip", "hdr_btn", "hd_btn", "sd_btn", "orderno", "version",
                "l_num", "status", "categorynum"]
MOREAPPS_FIELDS = ["Appname", "Andpack", "Iospack", "Path", "Prority", "Enable", "Ioslink",
                   "Andlink", "OpenAvailable"]
ADS_FIELDS = ["network", "android", "ios", "amazon"]
ADLIMIT_FIELDS = ["Type", "DaysWait", "LimitSession", "LimitDay"]
PLACEMENT_FLAGS = ["Interstitial", "VideoAd", "Banner", "ICP", "Rate", "LevelUnlockUI", "FBLogin",
                   "Share", "FreeSpins", "EmailCollection", "XPMultiplier", "WinMultiplier",
                   "MysteryGift", "DailyBonus", "LevelCongrats", "FBMessengerBonus"]
PLACEMENT_FIELDS = ["Placement", "ScreenCount"] + PLACEMENT_FLAGS
ORDER_FIELDS = ["alldata", "placement"]
SETTINGS_FIELDS = ["popupsPerPlacement"]


def flatten(records, fields):
    table = {}
    for i, record in enumerate(records, start=1):
        missing = [f for f in fields if f not in record]
        extra = [f for f in record if f not in fields]
        if missing or extra:
            raise ValueError("record %d: missing %s, unexpected %s" % (i, missing, extra))
        for field in fields:
            table["%s_%d" % (field, i)] = str(record[field])
    return table


# --- ads and placements: what the maker configures for the demo -----------------------------

ADS = [
    {"network": "admob", "android": 1, "ios": 1, "amazon": 0},
    {"network": "unityads", "android": 2, "ios": 2, "amazon": 0},
    {"network": "applovin", "android": 3, "ios": 0, "amazon": 1},
    {"network": "chartboost", "android": 0, "ios": 3, "amazon": 0},
]

AD_LIMITS = [
    # Children's game: no ads on the first day, few per run and per day.
    {"Type": "Placement Ads", "DaysWait": 1, "LimitSession": 3, "LimitDay": 6},
    {"Type": "Rewarded Video", "DaysWait": 0, "LimitSession": 2, "LimitDay": 4},
    {"Type": "Banner Ads", "DaysWait": 1, "LimitSession": 0, "LimitDay": 0},
]


def _placement(name, screens, **flags):
    record = {"Placement": name, "ScreenCount": screens}
    for flag in PLACEMENT_FLAGS:
        record[flag] = flags.get(flag, "none")
    return record


PLACEMENTS = [
    _placement("MainMenu", 2, Interstitial="android,amazon", Banner="all"),
    _placement("OnLevels", 3, Interstitial="android,amazon", Banner="all"),
    _placement("GameScene", 4, Interstitial="all", VideoAd="android"),
    _placement("OnLoad", 1, VideoAd="all", Rate="ios"),
    _placement("OnExit", 0, Interstitial="all"),
]

# Only the ad actions: the other recognised actions show nothing in this game and would keep
# a placement's chain open.
PLACEMENT_ORDER = [
    {"alldata": 1, "placement": "Ad"},
    {"alldata": 2, "placement": "VideoAd"},
    {"alldata": 3, "placement": "Banner"},
]

PLACEMENT_SETTINGS = [{"popupsPerPlacement": 1}]


# --- catalogues ----------------------------------------------------------------------------

def level_address(base_url, res, world_name, l_num, ext):
    return "%s/levels/%s/%s/Level_%d.%s" % (base_url, res, world_name, l_num, ext)


def world_address(base_url, res, world_name, ext):
    return "%s/worlds/%s/%s.%s" % (base_url, res, world_name, ext)


def level_records(worlds, base_url, classes):
    records, order = [], 1
    for w, world in enumerate(worlds, start=1):
        for level in world["levels"]:
            record = {"orderno": order, "version": level.get("version", 1), "l_num": level["l_num"],
                      "status": level["status"], "categorynum": w}
            for res in classes:
                key = res.lower()
                record[key + "_zip"] = level_address(base_url, res, world["name"], level["l_num"],
                                                     "zip")
                record[key + "_btn"] = level_address(base_url, res, world["name"], level["l_num"],
                                                     "png")
            records.append(record)
            order += 1
    return records


def world_records(worlds, base_url, classes):
    records = []
    for w, world in enumerate(worlds, start=1):
        record = {"orderno": w, "version": 1, "l_num": w, "status": world["status"],
                  "categorynum": w}
        for res in classes:
            key = res.lower()
            hosted = world["status"] != 0
            record[key + "_zip"] = world_address(base_url, res, world["name"], "zip") if hosted else ""
            record[key + "_btn"] = world_address(base_url, res, world["name"], "png") if hosted else ""
        records.append(record)
    return records


def moreapps_records(apps):
    return [{field: app[field] for field in MOREAPPS_FIELDS} for app in apps]


def table_sizes():
    return {
        "versionNo": 1, "adssize": len(ADS_FIELDS), "gamenewlevelssize": len(LEVEL_FIELDS),
        "gameupdatessize": 3, "levelcategorysize": len(LEVEL_FIELDS),
        "levelssize": len(LEVEL_FIELDS), "moreappssize": len(MOREAPPS_FIELDS),
        "placementssize": len(PLACEMENT_FIELDS), "storelinkssize": 3, "usersize": 3,
        "versionssize": 2, "placementorderconfig": len(ORDER_FIELDS),
        "placementsettingconfig": len(SETTINGS_FIELDS), "gameCommonSettings": 1,
    }


def configuration_tables(worlds, apps, base_url, classes):
    """cache/packaged file name -> (server reply name, flattened table)."""
    if len(ADLIMIT_FIELDS) != len(ADS_FIELDS):
        raise ValueError("ad limits are counted with the ads table size: keep both widths equal")
    sizes = table_sizes()
    return {
        "tableSizes.json": ("tablesizes", flatten([sizes], list(sizes))),
        "Ads.json": ("ads", flatten(ADS, ADS_FIELDS)),
        "AdLimit.json": ("adlimit", flatten(AD_LIMITS, ADLIMIT_FIELDS)),
        "Placements.json": ("placementsnew", flatten(PLACEMENTS, PLACEMENT_FIELDS)),
        "PlacementOrderConfig.json": ("placementOrderConfig", flatten(PLACEMENT_ORDER, ORDER_FIELDS)),
        "PlacementSettingsConfig.json": ("placementSettingsConfig",
                                         flatten(PLACEMENT_SETTINGS, SETTINGS_FIELDS)),
        "moreappsdata.json": ("moreappsdata", flatten(moreapps_records(apps), MOREAPPS_FIELDS)),
        "LevelsData.json": ("leveldownloadernew",
                            flatten(level_records(worlds, base_url, classes), LEVEL_FIELDS)),
        "WorldsData.json": ("levelworldsdownloader",
                            flatten(world_records(worlds, base_url, classes), LEVEL_FIELDS)),
    }


def dumps(table):
    return json.dumps(table, indent=1, ensure_ascii=False) + "\n"
