// UpdateVersion: the content server's housekeeping requests: table sizes (which release the
// start-up wait), the store-update check with its popup, the level-update check and the usage
// reports.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "Common/TableSizes.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine
class HttpDownloader;
class JsonReader;

class UpdateVersion {
  public:
    static UpdateVersion* getInstance();
    static void destroyInstance();
    virtual ~UpdateVersion();

    // Each returns false (and sends nothing) while the app is in the background.
    bool loadTablesData();
    bool checkStoreUpdateNeeded();
    bool userupdate();
    bool useractive();
    bool userinactive();
    bool checkLevelUpdateNeeded();

    // The cached table sizes, else the packaged copy; nothing when neither exists.
    void loadlocalconfig();
    void parseServeJson(const JsonReader& json);
    // Shows the store-update popup through the presenter the main menu installs while it is on
    // screen (it answers false when it could not show one); without one the main menu asks
    // again when it is next built.
    void showUpdateAlert();
    static void setUpdateAlertPresenter(std::function<bool()> presenter);

    // The sizes in force: the last applied ones. A new request keeps them until its reply (or
    // the local copy) has been applied, so a reader never sees all zeros in between.
    const TableSizes& getTableSizes() const { return *m_tableSizes; }

    static std::string JsonToString(const rapidjson::Document& document);
    static bool JsonToFile(const rapidjson::Document& document, const std::string& path);

    // Table sizes the game can start with: the level table has a size from 1 to 1000, every
    // other table it reads records from one from 0 (none: the feature is off) to 1000. Anything
    // else is treated as a failed request.
    static bool areTableSizesUsable(const JsonReader& json);
    // How long start-up waits for a blocking request before it goes on with the local copy.
    static constexpr float kStartupDeadlineSeconds = 10;

    // Answers a flag reply: the first character of the body is "1".
    static bool isFlagYes(const std::string& body);

  private:
    UpdateVersion();
    void onTableSizesReply(engine::HttpResponse* response);
    void post(const std::string& path, const std::string& body, const std::string& tag,
              const std::function<void(engine::HttpResponse*)>& onReply);

    std::shared_ptr<HttpDownloader> m_downloader;
    std::unique_ptr<TableSizes> m_tableSizes;
    float m_retryDelay = 2;  // before the next repeat of a failed table-size request
};
