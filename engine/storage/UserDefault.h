// UserDefault: the persisted key-value store, one SQLite file under the writable path.
// Every set is committed before it returns, so a value survives the process being killed
// right after. A file that is not a sound store of ours (damaged, a header this SQLite will not
// write or read, a `data` table of another shape, triggers) is moved aside for inspection with
// one log line, and a fresh store starts with whatever values could still be read from it.
// The file uses SQLite's write-ahead log with synchronous=NORMAL (no fsync per set; a power cut
// may lose the last sets, never the store). When the file can only be opened read-only, or not
// at all, the run continues on a store in memory (a copy of what could be read), said once in
// the log. A set the disk refuses is logged once and its integer kept in memory for the run.
// Main thread only (its statements are shared).
#pragma once

#include <memory>
#include <string>
#include <vector>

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
    // False when the value did not reach the file (it still reads back as set for the run).
    bool setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setDoubleForKey(const std::string& key, double value);
    void setStringForKey(const std::string& key, const std::string& value);
    void deleteValueForKey(const std::string& key);
    bool hasKey(const std::string& key);
    // Every stored key that starts with prefix, in key order.
    std::vector<std::string> keysWithPrefix(const std::string& prefix);
    // False when values set now will not outlive the run: the store is in memory, or the last
    // write to its file failed.
    bool isPersistent() const;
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
