/*
 * Holds typed settings in one in-memory map and, for the SQLite kind, keeps a single table in step
 * with it. Open() vets the file, loads its rows into the map and prepares the statements that
 * later saves reuse. Reads are answered from the map alone; a setter or delete changes the map and
 * notes the key in Impl. Save() turns those notes into SQL inside one transaction, taking each
 * key's current value from the map.
 */
#include "platform/storage/settings.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <system_error>
#include <utility>

namespace ps {

// ---------------------------------------------------------------- memory

bool MemorySettings::HasKey(const std::string& key) const {
  return values_.count(key) != 0;
}

namespace {
// T is deduced from the fallback, so the type of the default picks the variant alternative to look
// for. Nothing is converted: a key holding 2.0f read through GetInt gives the default, not 2.
template <class T>
T GetAs(const std::map<std::string, SettingValue>& values, const std::string& key, T fallback) {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  const T* value = std::get_if<T>(&it->second);
  return value ? *value : fallback;
}
}  // namespace

int MemorySettings::GetInt(const std::string& key, int defaultValue) const {
  return GetAs(values_, key, defaultValue);
}
float MemorySettings::GetFloat(const std::string& key, float defaultValue) const {
  return GetAs(values_, key, defaultValue);
}
std::string MemorySettings::GetString(const std::string& key,
                                      const std::string& defaultValue) const {
  return GetAs(values_, key, defaultValue);
}

void MemorySettings::SetInt(const std::string& key, int value) {
  // Assigning to the variant replaces the old value together with its type, so a key that held
  // text becomes an int here.
  values_[key] = value;
}
void MemorySettings::SetFloat(const std::string& key, float value) {
  values_[key] = value;
}
void MemorySettings::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
}
void MemorySettings::DeleteKey(const std::string& key) {
  values_.erase(key);
}
void MemorySettings::DeleteAll() {
  values_.clear();
}

// ---------------------------------------------------------------- sqlite

namespace {

// "PSst": marks the file as ours, so that we never take over another
// program's database.
constexpr std::int64_t kApplicationId = 0x50537374;
// Keep this equal to the user_version literal in kCreateSchema. Open() refuses files that carry a
// higher number.
constexpr std::int64_t kSchemaVersion = 1;

// BLOB affinity: values keep their storage class (INTEGER, REAL, TEXT), which
// is the setting's type.
constexpr const char* kCreateSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL) "
    "WITHOUT ROWID;"
    "PRAGMA application_id = 1347646324;"
    "PRAGMA user_version = 1;"
    "COMMIT;";
// The SQL text spells the id in decimal; this stops the build if the two forms drift apart.
static_assert(kApplicationId == 1347646324);

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

std::string Describe(sqlite3* db) {
  return std::string(sqlite3_errmsg(db)) + " (code " +
         std::to_string(sqlite3_extended_errcode(db)) + ")";
}

// Null means failure. The reason stays in the connection, so callers must call Describe(db) before
// using db for anything else.
Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return Statement(statement);
}

// Runs a statement that gives at most one row; its first column as text.
bool QueryOne(sqlite3* db, const char* sql, std::string& text, std::string& error) {
  Statement statement = Prepare(db, sql);
  if (!statement) {
    error = Describe(db);
    return false;
  }
  int rc = sqlite3_step(statement.get());
  if (rc == SQLITE_ROW) {
    const auto* value = sqlite3_column_text(statement.get(), 0);
    // The column text belongs to the statement, which is finalized on return, so it is copied out.
    // SQL NULL becomes an empty text.
    text = value ? reinterpret_cast<const char*>(value) : "";
    return true;
  }
  if (rc == SQLITE_DONE) {
    text.clear();
    return true;
  }
  error = Describe(db);
  return false;
}

// No row, NULL and empty text all count as 0. Other text must start with a number, because
// std::stoll throws if it does not.
bool QueryInt(sqlite3* db, const char* sql, std::int64_t& value, std::string& error) {
  std::string text;
  if (!QueryOne(db, sql, text, error)) return false;
  value = text.empty() ? 0 : std::stoll(text);
  return true;
}

// For statements that return no rows. The reset makes the statement ready for its next use, and
// clearing the bindings drops pointers to caller-owned text that Save() binds without copying.
bool Run(sqlite3_stmt* statement) {
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE;
}

}  // namespace

struct SqliteSettings::Impl {
  sqlite3* db = nullptr;
  Log* log = nullptr;
  std::string path;
  Statement upsert, remove, clear, begin, commit;
  std::set<std::string> dirty;  // keys changed since the last save
  bool clearAll = false;        // DeleteAll() since the last save

  // Members are destroyed only after this body has run, so the statements are finalized by hand
  // first; otherwise the connection would still have open statements when it is closed. A null db
  // is fine here, as closing null does nothing.
  ~Impl() {
    upsert.reset();
    remove.reset();
    clear.reset();
    begin.reset();
    commit.reset();
    sqlite3_close_v2(db);
  }
  bool pending() const { return clearAll || !dirty.empty(); }
  void Rollback() {
    // Autocommit is off only inside a transaction. The test skips the ROLLBACK when BEGIN failed
    // or SQLite has already rolled back by itself.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};

SqliteSettings::SqliteSettings(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SqliteSettings::~SqliteSettings() {
  // Inside a destructor this call resolves to SqliteSettings::Save(), and the base class's values_
  // is still alive for it to read.
  if (impl_->pending() && !Save()) {
    impl_->log->Error("Settings: unsaved changes to \"" + impl_->path + "\" are lost");
  }
}

std::unique_ptr<SqliteSettings> SqliteSettings::Open(const std::string& path, Log& log) {
  auto refuse = [&](const std::string& reason) -> std::unique_ptr<SqliteSettings> {
    log.Error("Settings: cannot use \"" + path + "\": " + reason +
              "; settings will not be saved (any file there is left untouched)");
    return nullptr;
  };

  // Created owner-only; SQLite gives its -wal and -shm files the same mode.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL makes the open succeed only for a file that did not exist. The new empty file counts as
  // an empty database below, while EEXIST simply means there is one to inspect.
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    return refuse("cannot create it: " + std::error_code(errno, std::generic_category()).message());
  }

  auto impl = std::make_unique<Impl>();
  impl->log = &log;
  impl->path = path;
  // There is no create flag, since the file exists by now. NOMUTEX leaves out SQLite's own
  // locking, so two threads must not use this connection at once.
  if (sqlite3_open_v2(path.c_str(), &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite normally hands back a connection even when opening fails, and it carries the error
    // text; it is null only when none could be allocated.
    return refuse(impl->db ? Describe(impl->db) : "out of memory");
  }
  sqlite3* db = impl->db;
  sqlite3_extended_result_codes(db, 1);
  // A lock held by another connection is waited for up to 2000 ms before a statement fails as
  // busy.
  sqlite3_busy_timeout(db, 2000);

  // Read-only checks first: nothing is written to a file that is refused.
  std::string error, text;
  std::int64_t tables = 0, applicationId = 0, version = 0;
  if (!QueryInt(db, "SELECT count(*) FROM sqlite_schema", tables, error))
    return refuse("it is not a readable SQLite database: " + error);
  if (!QueryOne(db, "PRAGMA quick_check", text, error))
    return refuse("it is not a readable SQLite database: " + error);
  if (text != "ok") {
    for (char& c : text)
      if (c == '\n') c = ' ';  // one log line
    return refuse("it is damaged (quick_check: " + text + ")");
  }
  if (!QueryInt(db, "PRAGMA application_id", applicationId, error) ||
      !QueryInt(db, "PRAGMA user_version", version, error))
    return refuse("it is not a readable SQLite database: " + error);
  // An empty file has id 0 and 0 tables, so it is fresh and gets the schema. With id 0 and 3
  // tables it belongs to something else and is refused; with our id it is accepted without
  // creating anything.
  const bool fresh = applicationId == 0 && tables == 0;
  if (!fresh && applicationId != kApplicationId)
    return refuse("it is not a Pawnstride settings database (application_id " +
                  std::to_string(applicationId) + ", " + std::to_string(tables) + " tables)");
  if (version > kSchemaVersion)
    return refuse("it was written by a newer version (schema " + std::to_string(version) + ")");

  // Commits are durable against a power cut (WAL + FULL fsyncs the log).
  if (!QueryOne(db, "PRAGMA journal_mode = WAL", text, error) || text != "wal")
    log.Warning("Settings: \"" + path + "\" does not use a write-ahead log (journal mode \"" +
                text + "\"" + (error.empty() ? "" : ", " + error) + ")");
  if (sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return refuse("cannot set synchronous writes: " + Describe(db));
  if (fresh && sqlite3_exec(db, kCreateSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Taken before the rollback, which would replace the connection's error. The script may have
    // stopped after its BEGIN, so a transaction can still be open.
    error = Describe(db);
    impl->Rollback();
    return refuse("cannot create the settings table: " + error);
  }

  Statement select = Prepare(db, "SELECT key, value FROM settings");
  if (!select) return refuse("its settings table is not as expected: " + Describe(db));
  std::map<std::string, SettingValue> values;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
    // The length is passed explicitly, so a key with an embedded zero byte is loaded whole.
    std::string key(keyText ? keyText : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0)));
    switch (sqlite3_column_type(select.get(), 1)) {
      case SQLITE_INTEGER: {
        std::int64_t value = sqlite3_column_int64(select.get(), 1);
        // SQLite integers have 64 bits. With a 32-bit int, 3000000000 does not fit, so the key is
        // left absent rather than wrapped to a negative number.
        if (std::in_range<int>(value)) {
          values[key] = static_cast<int>(value);
        } else {
          log.Warning("Settings: ignoring \"" + key + "\": integer out of range");
        }
        break;
      }
      case SQLITE_FLOAT:
        values[key] = static_cast<float>(sqlite3_column_double(select.get(), 1));
        break;
      case SQLITE_TEXT: {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
        values[key] = std::string(value ? value : "",
                                  static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 1)));
        break;
      }
      default:
        log.Warning("Settings: ignoring \"" + key + "\": not an integer, float or text");
    }
  }
  // The loop also ends on an error. Refusing then avoids running with only part of the settings
  // loaded.
  if (rc != SQLITE_DONE) return refuse("cannot read its settings: " + Describe(db));
  select.reset();

  // OR REPLACE lets one statement serve both new and existing keys, also when the type of the
  // value changes.
  impl->upsert = Prepare(db, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)");
  impl->remove = Prepare(db, "DELETE FROM settings WHERE key = ?1");
  impl->clear = Prepare(db, "DELETE FROM settings");
  impl->begin = Prepare(db, "BEGIN IMMEDIATE");
  impl->commit = Prepare(db, "COMMIT");
  if (!impl->upsert || !impl->remove || !impl->clear || !impl->begin || !impl->commit)
    return refuse("cannot prepare its statements: " + Describe(db));

  std::unique_ptr<SqliteSettings> settings(new SqliteSettings(std::move(impl)));
  // Filled directly instead of through the setters, so loaded values are not marked as changed.
  settings->values_ = std::move(values);
  return settings;
}

void SqliteSettings::SetInt(const std::string& key, int value) {
  MemorySettings::SetInt(key, value);
  // The set keeps a key once however often it changes, so ten calls before a save cause one write,
  // of the last value.
  impl_->dirty.insert(key);
}

void SqliteSettings::SetFloat(const std::string& key, float value) {
  MemorySettings::SetFloat(key, value);
  impl_->dirty.insert(key);
}

void SqliteSettings::SetString(const std::string& key, const std::string& value) {
  MemorySettings::SetString(key, value);
  impl_->dirty.insert(key);
}

void SqliteSettings::DeleteKey(const std::string& key) {
  if (!HasKey(key)) return;  // memory mirrors the file plus the pending changes
  MemorySettings::DeleteKey(key);
  // Save() finds the key marked but missing from the map and takes that as a delete. If the key
  // was never stored, the DELETE matches no row and still succeeds.
  impl_->dirty.insert(key);
}

void SqliteSettings::DeleteAll() {
  MemorySettings::DeleteAll();
  // Earlier marks are covered by clearing the whole table. Keys set afterwards are marked again:
  // set a, DeleteAll(), set b saves as one clear followed by one write of b.
  impl_->dirty.clear();
  impl_->clearAll = true;
}

bool SqliteSettings::Save() {
  Impl& s = *impl_;
  if (!s.pending()) return true;
  auto bindKey = [](sqlite3_stmt* statement, const std::string& key) {
    // SQLITE_STATIC means SQLite keeps the pointer without copying. The key lives in dirty and the
    // text in values_, and neither changes before Run() has finished with them.
    return sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8) ==
           SQLITE_OK;
  };
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not halfway through the changes.
  bool ok = Run(s.begin.get());
  // The clear has to come before the loop, or it would delete the rows just written.
  if (ok && s.clearAll) ok = Run(s.clear.get());
  for (auto it = s.dirty.begin(); ok && it != s.dirty.end(); ++it) {
    const std::string& key = *it;
    auto found = values_.find(key);
    if (found == values_.end()) {
      ok = bindKey(s.remove.get(), key) && Run(s.remove.get());
      continue;
    }
    sqlite3_stmt* upsert = s.upsert.get();
    int rc = SQLITE_OK;
    if (const int* i = std::get_if<int>(&found->second)) {
      rc = sqlite3_bind_int64(upsert, 2, *i);
    } else if (const float* f = std::get_if<float>(&found->second)) {
      // Every finite float is exact as a double, so the cast back in Open() gives the same float.
      rc = sqlite3_bind_double(upsert, 2, static_cast<double>(*f));
    } else {
      const auto& text = std::get<std::string>(found->second);
      rc = sqlite3_bind_text64(upsert, 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    ok = rc == SQLITE_OK && bindKey(upsert, key) && Run(upsert);
  }
  if (ok) ok = Run(s.commit.get());
  if (!ok) {
    // Read before Rollback(), whose own statement would overwrite the message.
    std::string error = Describe(s.db);
    s.Rollback();
    s.log->Error("Settings: saving \"" + s.path + "\" failed: " + error + "; " +
                 std::to_string(s.dirty.size()) + " changed keys stay unsaved");
    return false;
  }
  // Forgotten only after the commit succeeded; the failure path above returns with both marks
  // intact.
  s.dirty.clear();
  s.clearAll = false;
  return true;
}

}  // namespace ps
