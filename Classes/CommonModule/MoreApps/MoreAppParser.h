// MoreAppParser: downloads one promoted app's package (sprite sheet and layout) and unpacks it
// into the app's folder, then records under the app's done key that it has it.
#pragma once

#include <memory>
#include <string>

class HttpDownloader;
class LevelProgressManager;

class MoreAppParser {
  public:
    // Starts the download; the parser keeps itself alive until the package is unpacked or the
    // download has failed.
    static std::shared_ptr<MoreAppParser> create(const std::string& url,
                                                 const std::string& archivePath,
                                                 const std::string& destination, int index,
                                                 const std::string& doneKey);
    virtual ~MoreAppParser() = default;
    virtual bool init();
    void onZipdownloadCompleted();

  private:
    MoreAppParser() = default;

    std::shared_ptr<HttpDownloader> _downloader;
    std::shared_ptr<LevelProgressManager> _progress;
    std::string _url;
    std::string _archivePath;
    std::string _destination;
    int _index = 0;
    std::string _doneKey;
};
