#include "engine/storage/UserDefault.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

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

// Moves an unusable store and its sidecars out of the way, keeping it for inspection; the path
// it now has, or empty when it could only be removed.
std::string moveAside(const std::string& path, const std::string& why) {
    std::string aside = path + ".corrupt-" + timestampForName();
    std::error_code ec;
    for (int n = 1; fs::exists(aside, ec); ++n) {
        aside = path + ".corrupt-" + timestampForName() + "-" + std::to_string(n);
    }
    fs::rename(path, aside, ec);
    if (ec) {
        logError("UserDefault: %s is unusable (%s) and cannot be moved aside: %s; removing it",
                 path.c_str(), why.c_str(), ec.message().c_str());
        fs::remove(path, ec);
        aside.clear();
    } else {
        // The log belongs to the file: moved with it, so what it holds can be read there.
        fs::rename(path + "-wal", aside + "-wal", ec);
    }
    fs::remove(path + "-wal", ec);
    fs::remove(path + "-shm", ec);
    return aside;
}

// Header fields SQLite refuses for good: the format versions (bytes 18 and 19, 1 or 2 in every
// file SQLite writes; another write version makes it open the file read-only) and the schema
// format number (bytes 44 to 47, 1 to 4; another is "unsupported file format"). The reason, or
// empty when the header is fine or the file is new.
std::string headerProblem(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return {};
    }
    unsigned char header[100];
    const std::size_t size = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    static const char kMagic[] = "SQLite format 3";
    if (size < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        return {};  // empty (new) or not a database: SQLite itself says so
    }
    const auto known = [](unsigned char version) { return version == 1 || version == 2; };
    if (!known(header[18])) {
        return "the header marks it read-only (write version " + std::to_string(header[18]) + ")";
    }
    if (!known(header[19])) {
        return "unsupported file format (read version " + std::to_string(header[19]) + ")";
    }
    const uint32_t schemaFormat = (uint32_t{header[44]} << 24) | (uint32_t{header[45]} << 16) |
                                  (uint32_t{header[46]} << 8) | uint32_t{header[47]};
    if (schemaFormat > 4) {
        return "unsupported file format (schema format " + std::to_string(schemaFormat) + ")";
    }
    return {};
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
        unwritten.clear();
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

    // Damaged: not a sound database. Foreign: a sound database that is not a store of ours
    // (its values may still be read). ReadOnly: only readable here (the file or folder is not
    // writable). Failed: cannot be opened now (locked, no room); never moved aside.
    enum class OpenResult { Ok, Damaged, Foreign, ReadOnly, Failed };

    bool inMemory = false;
    bool writeFailing = false;

    static bool isDamage(int rc) {
        rc &= 0xFF;
        return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
    }

    OpenResult tryOpen(const std::string& file, std::string& why) {
        if (file != ":memory:") {
            why = headerProblem(file);
            if (!why.empty()) {
                return OpenResult::Foreign;
            }
        }
        int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            close();
            return isDamage(rc) ? OpenResult::Damaged : OpenResult::Failed;
        }
        if (sqlite3_db_readonly(db, "main") == 1) {
            // SQLite falls back to read-only when it cannot open the file for writing (as when
            // its first create failed); every set would fail.
            why = "it can only be opened read-only";
            close();
            return OpenResult::ReadOnly;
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
        if (checked == OpenResult::Ok) {
            checked = checkShape(why);
        }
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

    // Rows of a one-column query as text; false when it cannot run.
    bool column(const char* sql, std::vector<std::string>& rows, std::string& why) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            why = sqlite3_errmsg(db);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            why = sqlite3_errmsg(db);
            return false;
        }
        return true;
    }

    // The store is the table `data(key TEXT PRIMARY KEY, value)` and nothing acts on it: a table
    // of another shape fails every statement, and a trigger can drop or change every set.
    OpenResult checkShape(std::string& why) {
        std::vector<std::string> columns;
        std::vector<std::string> keyColumn;
        std::vector<std::string> triggers;
        if (!column("SELECT name FROM pragma_table_info('data') ORDER BY cid", columns, why) ||
            !column("SELECT name FROM pragma_table_info('data') WHERE pk = 1", keyColumn, why) ||
            !column("SELECT name FROM sqlite_master WHERE type = 'trigger'", triggers, why)) {
            return OpenResult::Failed;
        }
        if (columns != std::vector<std::string>{"key", "value"} ||
            keyColumn != std::vector<std::string>{"key"}) {
            why = "its data table has another shape";
            return OpenResult::Foreign;
        }
        if (!triggers.empty()) {
            why = "it holds triggers (" + triggers.front() + ")";
            return OpenResult::Foreign;
        }
        return OpenResult::Ok;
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

    // Copies the key-value rows of another database file into this store, keeping what is
    // there; the number copied (0 when that file cannot be read as a store).
    int copyValuesFrom(const std::string& file) {
        if (file.empty() || !db) {
            return 0;
        }
        sqlite3_stmt* attach = nullptr;
        if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS old", -1, &attach, nullptr) !=
            SQLITE_OK) {
            return 0;
        }
        sqlite3_bind_text(attach, 1, file.c_str(), -1, SQLITE_TRANSIENT);
        const bool attached = sqlite3_step(attach) == SQLITE_DONE;
        sqlite3_finalize(attach);
        if (!attached) {
            return 0;
        }
        int copied = 0;
        if (sqlite3_exec(db,
                         "INSERT OR IGNORE INTO main.data(key, value) "
                         "SELECT key, value FROM old.data WHERE key IS NOT NULL",
                         nullptr, nullptr, nullptr) == SQLITE_OK) {
            copied = sqlite3_changes(db);
        }
        sqlite3_exec(db, "DETACH DATABASE old", nullptr, nullptr, nullptr);
        return copied;
    }

    void open() {
        std::string why;
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        OpenResult result = tryOpen(path, why);
        if (result == OpenResult::Damaged || result == OpenResult::Foreign) {
            const bool readable = result == OpenResult::Foreign;
            const std::string aside = moveAside(path, why);
            const std::string firstWhy = why;
            result = tryOpen(path, why);
            const int kept = result == OpenResult::Ok && readable ? copyValuesFrom(aside) : 0;
            logError(
                "UserDefault: %s was unusable (%s); moved it to %s and started a fresh "
                "store (%d values kept)",
                path.c_str(), firstWhy.c_str(), aside.empty() ? "nowhere" : aside.c_str(), kept);
        }
        if (result == OpenResult::Ok) {
            return;
        }
        // Keeps the game playable for this run with what the file still holds; nothing set
        // will persist, which is said once here.
        inMemory = true;
        if (tryOpen(":memory:", why) != OpenResult::Ok) {
            logError("UserDefault: cannot open %s nor a store in memory: %s", path.c_str(),
                     why.c_str());
            return;
        }
        const int kept = result == OpenResult::ReadOnly ? copyValuesFrom(path) : 0;
        logError(
            "UserDefault: cannot write %s (%s); using a store in memory for this run (%d "
            "values read from the file); nothing set will be kept",
            path.c_str(), why.c_str(), kept);
    }

    std::vector<std::string> keysWithPrefix(const std::string& prefix) {
        std::vector<std::string> keys;
        if (!db || !select) {
            return keys;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT key FROM data WHERE substr(key, 1, length(?1)) = ?1 "
                               "ORDER BY key",
                               -1, &statement, nullptr) != SQLITE_OK) {
            return keys;
        }
        sqlite3_bind_text(statement, 1, prefix.data(), static_cast<int>(prefix.size()),
                          SQLITE_STATIC);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            const int size = sqlite3_column_bytes(statement, 0);
            keys.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                              static_cast<std::size_t>(size));
        }
        sqlite3_finalize(statement);
        // Integers set but not written (a failing disk) are keys of this run too.
        for (const auto& [key, value] : integers) {
            if (value && unwritten.count(key) > 0 && key.compare(0, prefix.size(), prefix) == 0 &&
                std::find(keys.begin(), keys.end(), key) == keys.end()) {
                keys.push_back(key);
            }
        }
        return keys;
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
    bool store(const std::string& key, Bind bind) {
        integers.erase(key);
        unwritten.erase(key);
        if (!upsert)
            return false;
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        bind(upsert);
        return finish(upsert, key, "writing");
    }

    void erase(const std::string& key) {
        integers.erase(key);
        unwritten.erase(key);
        if (!remove)
            return;
        sqlite3_bind_text(remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (!finish(remove, key, "deleting")) {
            integers[key] = std::nullopt;  // gone for this run at least
            unwritten.insert(key);
        }
    }

    // A failing disk fails every set: said once, and again only after a set has succeeded.
    bool finish(sqlite3_stmt* statement, const std::string& key, const char* what) {
        const bool ok = sqlite3_step(statement) == SQLITE_DONE;
        if (!ok && !writeFailing) {
            logError(
                "UserDefault: %s '%s' in %s failed: %s; values set meanwhile are kept for "
                "this run only",
                what, key.c_str(), path.c_str(), sqlite3_errmsg(db));
        } else if (ok && writeFailing) {
            logInfo("UserDefault: %s is written to again", path.c_str());
        }
        writeFailing = !ok;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return ok;
    }

    // Keys whose last set or delete did not reach the file (their integer is kept above).
    std::unordered_set<std::string> unwritten;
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

bool UserDefault::setIntegerForKey(const std::string& key, int value) {
    if (_impl->store(key, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 2, value); })) {
        return true;
    }
    // Read back as set for the rest of the run, so nothing that waits for this value (a stored
    // content version) starts over because the disk refused it.
    _impl->integers[key] = value;
    _impl->unwritten.insert(key);
    return false;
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
    if (_impl->unwritten.count(key) > 0) {
        return _impl->integers[key].has_value();
    }
    return _impl->query(key, [](sqlite3_stmt*) {});
}

std::vector<std::string> UserDefault::keysWithPrefix(const std::string& prefix) {
    return _impl->keysWithPrefix(prefix);
}

bool UserDefault::isPersistent() const {
    return _impl->db && !_impl->inMemory && !_impl->writeFailing;
}

void UserDefault::flush() {}

}  // namespace engine
