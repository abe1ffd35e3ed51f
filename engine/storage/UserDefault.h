// UserDefault: the persisted key-value store, one SQLite file under the writable path.
// Every set is committed before it returns, so a value survives the process being killed
// right after. A corrupt file is moved aside with a log line and the store starts empty.
// The file uses SQLite's write-ahead log with synchronous=NORMAL (no fsync per set; a power cut
// may lose the last sets, never the store); when the file cannot be opened at all, the run
// continues on a store in memory. Main thread only (its statements are shared).
#pragma once

#include <memory>
#include <string>

namespace engine {

class UserDefault {
  public:
    // The running engine's store, opened on first use at the database path; nullptr (one log
    // line) outside a started engine.
    static UserDefault* getInstance();
    // Database file; default W + "UserDefault.sqlite". Takes effect at the next open. The
    // engine's stop puts it back to the default.
    static void setDatabasePath(const std::string& path);

    bool getBoolForKey(const std::string& key, bool defaultValue = false);
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    float getFloatForKey(const std::string& key, float defaultValue = 0);
    double getDoubleForKey(const std::string& key, double defaultValue = 0);
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setDoubleForKey(const std::string& key, double value);
    void setStringForKey(const std::string& key, const std::string& value);
    void deleteValueForKey(const std::string& key);
    bool hasKey(const std::string& key);
    // Values are already durable when set; kept for callers that flush.
    void flush();

    ~UserDefault();

  private:
    friend class Engine;  // opens the store to use and closes it
    static void setOpenable(bool openable);
    // Folds the write-ahead log back into the file (a TRUNCATE checkpoint) and closes the store.
    static void destroyInstance();
    UserDefault();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
