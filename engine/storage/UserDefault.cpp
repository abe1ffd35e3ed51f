#include "engine/storage/UserDefault.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

UserDefault* g_instance = nullptr;
bool g_openable = false;     // while an engine runs
std::string g_databasePath;  // empty: W + "UserDefault.sqlite"

// Durability choice: write-ahead log with synchronous=NORMAL. Every set is its own
// transaction and survives a kill of the app right after the setter returns; a power cut may
// lose the last sets but never corrupts the store. Sets happen on the main thread, often many
// in one frame (a content sync stores a version per level), so they must not wait for an
// fsync each. The write-ahead log is folded back into the file and emptied on close
// (when the engine stops).
const char* const kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY NOT NULL, value);";

std::string timestampForName() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// Moves a damaged store and its sidecars out of the way, keeping it for inspection.
void moveAside(const std::string& path, const char* why) {
    std::string aside = path + ".corrupt-" + timestampForName();
    std::error_code ec;
    for (int n = 1; fs::exists(aside, ec); ++n) {
        aside = path + ".corrupt-" + timestampForName() + "-" + std::to_string(n);
    }
    fs::rename(path, aside, ec);
    if (ec) {
        logError("UserDefault: %s is unreadable (%s) and cannot be moved aside: %s; removing it",
                 path.c_str(), why, ec.message().c_str());
        fs::remove(path, ec);
    } else {
        logError("UserDefault: %s is unreadable (%s); moved it to %s and starting empty",
                 path.c_str(), why, aside.c_str());
    }
    fs::remove(path + "-wal", ec);
    fs::remove(path + "-shm", ec);
}

}  // namespace

struct UserDefault::Impl {
    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    // Integer reads as last read or absent: the content passes read two version keys per
    // catalogue record every two seconds, and a read here costs no statement. A set or delete
    // of a key forgets it.
    std::unordered_map<std::string, std::optional<int>> integers;

    ~Impl() { close(); }

    void close() {
        const bool wasOpen = select != nullptr;  // not a half-opened or damaged file
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        select = upsert = remove = nullptr;
        integers.clear();
        if (!db) {
            return;
        }
        // TRUNCATE: the log is copied back and cut to zero bytes, so the file alone holds the
        // store. A busy or failing checkpoint loses nothing: the log is replayed at next open.
        if (wasOpen && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                                 nullptr) != SQLITE_OK) {
            logWarning("UserDefault: checkpoint of %s failed: %s", path.c_str(),
                       sqlite3_errmsg(db));
        }
        const int rc = sqlite3_close(db);
        if (rc != SQLITE_OK) {
            logWarning("UserDefault: closing %s failed: %s", path.c_str(), sqlite3_errstr(rc));
            sqlite3_close_v2(db);  // closes once the statements left are finalized
        }
        db = nullptr;
    }

    enum class OpenResult { Ok, Damaged, Failed };

    static bool isDamage(int rc) {
        rc &= 0xFF;
        return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
    }

    // Opens `file` and checks it. Damaged only when SQLite says the file is not a sound
    // database; a locked or unwritable file is Failed, so a healthy store is never moved aside.
    OpenResult tryOpen(const std::string& file, std::string& why) {
        int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            close();
            return isDamage(rc) ? OpenResult::Damaged : OpenResult::Failed;
        }
        sqlite3_busy_timeout(db, 2000);
        char* message = nullptr;
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            why = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            close();
            return isDamage(rc) ? OpenResult::Damaged : OpenResult::Failed;
        }
        OpenResult checked = quickCheck(why);
        if (checked != OpenResult::Ok) {
            close();
            return checked;
        }
        if (!prepare(why)) {
            close();
            return OpenResult::Failed;
        }
        return OpenResult::Ok;
    }

    OpenResult quickCheck(std::string& why) {
        sqlite3_stmt* check = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        if (rc != SQLITE_OK) {
            why = sqlite3_errmsg(db);
            return isDamage(rc) ? OpenResult::Damaged : OpenResult::Failed;
        }
        OpenResult result = OpenResult::Ok;
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(check, 0);
            if (!text || std::string(reinterpret_cast<const char*>(text)) != "ok") {
                why = text ? reinterpret_cast<const char*>(text) : "integrity check failed";
                result = OpenResult::Damaged;
            }
        } else {
            why = sqlite3_errmsg(db);
            result = isDamage(rc) ? OpenResult::Damaged : OpenResult::Failed;
        }
        sqlite3_finalize(check);
        return result;
    }

    bool prepare(std::string& why) {
        const char* statements[] = {
            "SELECT value FROM data WHERE key = ?1",
            "INSERT INTO data(key, value) VALUES(?1, ?2) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            "DELETE FROM data WHERE key = ?1",
        };
        sqlite3_stmt** targets[] = {&select, &upsert, &remove};
        for (int i = 0; i < 3; ++i) {
            if (sqlite3_prepare_v3(db, statements[i], -1, SQLITE_PREPARE_PERSISTENT, targets[i],
                                   nullptr) != SQLITE_OK) {
                why = sqlite3_errmsg(db);
                return false;
            }
        }
        return true;
    }

    void open() {
        std::string why;
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        OpenResult result = tryOpen(path, why);
        if (result == OpenResult::Damaged) {
            moveAside(path, why.c_str());
            result = tryOpen(path, why);
        }
        if (result == OpenResult::Ok) {
            return;
        }
        // Keeps the game playable for this run; nothing will persist.
        logError("UserDefault: cannot open %s (%s); using a store in memory", path.c_str(),
                 why.c_str());
        if (tryOpen(":memory:", why) != OpenResult::Ok) {
            logError("UserDefault: cannot open a store in memory either: %s", why.c_str());
        }
    }

    // Steps `statement` to its row (for reads) or its end; resets it for the next use.
    template <typename Read>
    bool query(const std::string& key, Read read) {
        if (!select)
            return false;
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int rc = sqlite3_step(select);
        bool found = rc == SQLITE_ROW && sqlite3_column_type(select, 0) != SQLITE_NULL;
        if (found) {
            read(select);
        } else if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            logError("UserDefault: reading '%s' from %s failed: %s", key.c_str(), path.c_str(),
                     sqlite3_errmsg(db));
        }
        sqlite3_reset(select);
        sqlite3_clear_bindings(select);
        return found;
    }

    template <typename Bind>
    void store(const std::string& key, Bind bind) {
        integers.erase(key);
        if (!upsert)
            return;
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        bind(upsert);
        finish(upsert, key, "writing");
    }

    void erase(const std::string& key) {
        integers.erase(key);
        if (!remove)
            return;
        sqlite3_bind_text(remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        finish(remove, key, "deleting");
    }

    void finish(sqlite3_stmt* statement, const std::string& key, const char* what) {
        if (sqlite3_step(statement) != SQLITE_DONE) {
            logError("UserDefault: %s '%s' in %s failed: %s", what, key.c_str(), path.c_str(),
                     sqlite3_errmsg(db));
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

UserDefault* UserDefault::getInstance() {
    if (!g_instance) {
        if (!g_openable) {
            logError("UserDefault::getInstance: no engine is running (Engine::start)");
            return nullptr;
        }
        g_instance = new UserDefault();
    }
    return g_instance;
}

void UserDefault::setOpenable(bool openable) {
    g_openable = openable;
    if (!openable)
        g_databasePath.clear();
}

void UserDefault::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

void UserDefault::setDatabasePath(const std::string& path) {
    g_databasePath = path;
}

UserDefault::UserDefault() : _impl(std::make_unique<Impl>()) {
    _impl->path = g_databasePath.empty()
                      ? FileUtils::getInstance()->getWritablePath() + "UserDefault.sqlite"
                      : g_databasePath;
    _impl->open();
}

UserDefault::~UserDefault() = default;

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) {
    bool value = defaultValue;
    _impl->query(key, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0) != 0; });
    return value;
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) {
    if (const auto known = _impl->integers.find(key); known != _impl->integers.end()) {
        return known->second.value_or(defaultValue);
    }
    std::optional<int> stored;
    _impl->query(key, [&](sqlite3_stmt* s) { stored = sqlite3_column_int(s, 0); });
    _impl->integers.emplace(key, stored);
    return stored.value_or(defaultValue);
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue) {
    return static_cast<float>(getDoubleForKey(key, defaultValue));
}

double UserDefault::getDoubleForKey(const std::string& key, double defaultValue) {
    double value = defaultValue;
    _impl->query(key, [&](sqlite3_stmt* s) { value = sqlite3_column_double(s, 0); });
    return value;
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) {
    std::string value = defaultValue;
    _impl->query(key, [&](sqlite3_stmt* s) {
        const unsigned char* text = sqlite3_column_text(s, 0);
        int size = sqlite3_column_bytes(s, 0);
        value.assign(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(size));
    });
    return value;
}

void UserDefault::setBoolForKey(const std::string& key, bool value) {
    _impl->store(key, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 2, value ? 1 : 0); });
}

void UserDefault::setIntegerForKey(const std::string& key, int value) {
    _impl->store(key, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 2, value); });
}

void UserDefault::setFloatForKey(const std::string& key, float value) {
    setDoubleForKey(key, value);
}

void UserDefault::setDoubleForKey(const std::string& key, double value) {
    _impl->store(key, [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 2, value); });
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    _impl->store(key, [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    });
}

void UserDefault::deleteValueForKey(const std::string& key) {
    _impl->erase(key);
}

bool UserDefault::hasKey(const std::string& key) {
    return _impl->query(key, [](sqlite3_stmt*) {});
}

void UserDefault::flush() {}

}  // namespace engine
