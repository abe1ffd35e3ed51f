// MoreAppsHandler: the promotion of the maker's other apps on the main menu. It asks the
// server whether the promotion is on, loads the list of apps ordered by priority, has the
// platform say which are installed, and fetches each app's promotion package once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CommonModule/MoreApps/MoreAppsModel.h"

class JsonReader;
class HttpDownloader;

namespace engine {
class HttpResponse;
}

class MoreAppsHandler {
  public:
    static constexpr const char* kListFile = "moreappsdata.json";

    static MoreAppsHandler* getInstance();
    // The instance if one was made, without making one (replies landing after the game's
    // shutdown find none).
    static MoreAppsHandler* existing();
    static void destroyInstance();
    virtual ~MoreAppsHandler();
    virtual bool init() { return true; }

    // Start-up: in the foreground, the server's switch when online, else the local list.
    static void initializeMoreapps();
    void checkmoreappsenabled();
    void loadServerData();
    void loadlocalconfig();
    void onmoreappsRequestCompleted(engine::HttpResponse* response);
    void onHttpRequestCompleted(engine::HttpResponse* response);

    // Applies a list: appends the enabled apps (asking whether each is installed) and sorts
    // by priority, then fetches the packages not yet unpacked.
    void parseServeJson(const JsonReader& json, int tableSize);
    // The first part of parseServeJson: append, ask, sort; no downloads.
    void applyList(const JsonReader& json, int tableSize);
    // A list reply or cache the game applies: its record fields are texts wherever present,
    // counted with the current table size.
    static bool isUsableList(const JsonReader& json);

    std::vector<engine::RefPtr<MoreAppsModel>>& getList() { return _list; }
    bool isPromotionEnabled() const { return _promotionEnabled; }
    void setPromotionEnabled(bool enabled) { _promotionEnabled = enabled; }

    // Where the package of the app with `index` comes from and goes, for resolution class R.
    static std::string packageUrl(int index, const std::string& resolution);
    static std::string packageArchivePath(int index);
    static std::string packageFolder(int index);

  private:
    MoreAppsHandler();
    // Starts the package download of every listed app whose done key is still false.
    void fetchMissingPackages();

    std::shared_ptr<HttpDownloader> _downloader;
    std::vector<engine::RefPtr<MoreAppsModel>> _list;
    bool _promotionEnabled = false;
};
