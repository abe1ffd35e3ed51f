// Progress record of one content download, shared between whoever starts the download and the
// downloader that fills it in.
#pragma once

class LevelProgressManager {
  public:
    virtual ~LevelProgressManager() = default;

    int percent = 10;
    int totalBytes = 0;
    int receivedBytes = 0;
};
