// The table sizes: for each server table, how many members one record of its reply carries.
#pragma once

struct TableSizes {
    int versionNo = 0;
    int adssize = 0;
    int gamenewlevelssize = 0;
    int gameupdatessize = 0;
    int levelcategorysize = 0;
    int levelssize = 0;
    int moreappssize = 0;
    int placementssize = 0;
    int storelinkssize = 0;
    int usersize = 0;
    int versionssize = 0;
    int placementorderconfig = 0;
    int placementsettingconfig = 0;
    int gameCommonSettings = 0;
};
