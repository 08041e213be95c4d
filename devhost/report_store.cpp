/*
 * Stores each report as one SQLite row and reads them back in order of id, with the headers packed
 * into a JSON text column and the body kept as raw bytes. Open must succeed before Add or All can
 * do anything: it sets the shared connection, and any failure in it leaves that connection null,
 * which the other two check. One mutex covers the connection for the whole of each of these calls.
 * Statements live inside a single call and are finalized on return, before the destructor closes
 * the connection.
 */
#include "devhost/report_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/json/json.h"

namespace devhost {

namespace {

// Runs at every Open, so it must leave an existing table alone. Generated ids start at 1, which
// keeps 0 free as Add's failure value.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reports ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " received_ms INTEGER NOT NULL,"
    " headers TEXT NOT NULL,"
    " body BLOB NOT NULL);";

// SQLite hands back a null connection when it cannot allocate one, and then there is no handle to
// ask for a message.
std::string Describe(sqlite3* db) {
  return db ? std::string(sqlite3_errmsg(db)) : std::string("out of memory");
}

struct Finalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// Null means the SQL was not accepted; the reason stays on the connection, where Describe can read
// it until the next SQLite call.
Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return Statement(s);
}

// Writes a list of pairs such as [["A","1"],["A","2"]] and not an object, so repeated names and
// their order survive.
std::string HeadersJson(const StoredReport& report) {
  ps::json::Json list = ps::json::Json::array();
  for (const auto& [name, value] : report.headers) list.push_back({name, value});
  return ps::json::Dump(list);
}

// Tolerant on purpose of its result: text that does not parse gives no headers, and an entry that
// is not a pair of strings is skipped, so the report itself still loads.
std::vector<std::pair<std::string, std::string>> HeadersFrom(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> headers;
  auto parsed = ps::json::Parse(text);
  if (!parsed.ok() || !parsed.value.is_array()) return headers;
  for (const auto& pair : parsed.value) {
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
      headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

}  // namespace

ReportStore::ReportStore() = default;

// Takes no lock, so no other thread may still be using the store.
ReportStore::~ReportStore() {
  if (db_) sqlite3_close(db_);
}

bool ReportStore::Open(const std::string& dataDir, std::string& error) {
  std::lock_guard lock(mutex_);
  // The default when no folder is given; such a database disappears when the connection closes.
  std::string path = ":memory:";
  if (!dataDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
      error = "cannot create the data folder " + dataDir + ": " + ec.message();
      return false;
    }
    path = dataDir + "/reports.sqlite";
    // The reports carry players' e-mail addresses: the file is owner-only
    // from its creation on.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = "cannot open " + path;
      return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  // For a stored file this comes after the open above, so SQLite finds the file with its
  // permissions already set and treats an empty one as a new database.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. A failed open can
    // still return a handle that has to be closed.
    error = "cannot open " + path + ": " + Describe(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  char* message = nullptr;
  if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
    error = path + ": " + (message ? message : "schema failed");
    sqlite3_free(message);
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

std::int64_t ReportStore::Add(const StoredReport& report, std::string& error) {
  std::lock_guard lock(mutex_);
  if (!db_) {
    error = "the report store is not open";
    return 0;
  }
  Statement s = Prepare(db_, "INSERT INTO reports (received_ms, headers, body) VALUES (?, ?, ?);");
  if (!s) {
    error = Describe(db_);
    return 0;
  }
  const std::string headers = HeadersJson(report);
  sqlite3_bind_int64(s.get(), 1, report.receivedMs);
  sqlite3_bind_text(s.get(), 2, headers.data(), static_cast<int>(headers.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(s.get(), 3, report.body.data(), static_cast<int>(report.body.size()),
                    SQLITE_TRANSIENT);
  if (sqlite3_step(s.get()) != SQLITE_DONE) {
    error = Describe(db_);
    return 0;
  }
  // Read under the lock taken at the top, so another thread's insert cannot slip in and change the
  // id.
  return sqlite3_last_insert_rowid(db_);
}

std::vector<StoredReport> ReportStore::All() const {
  std::lock_guard lock(mutex_);
  std::vector<StoredReport> out;
  if (!db_) return out;
  Statement s = Prepare(db_, "SELECT id, received_ms, headers, body FROM reports ORDER BY id;");
  if (!s) return out;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    StoredReport r;
    r.id = sqlite3_column_int64(s.get(), 0);
    r.receivedMs = sqlite3_column_int64(s.get(), 1);
    const auto* headers = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2));
    r.headers = HeadersFrom(headers ? headers : "");
    const auto* body = static_cast<const char*>(sqlite3_column_blob(s.get(), 3));
    // An empty blob comes back as a null pointer, hence the "" with length 0. The explicit length
    // keeps zero bytes inside the body.
    r.body.assign(body ? body : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 3)));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace devhost
