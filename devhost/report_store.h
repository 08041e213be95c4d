#pragma once
// Received session reports in SQLite (file "reports.sqlite" in the data
// folder, owner-only), or in memory when no folder is given.
//
// Thread: every call takes the store's lock, so the io thread and a test
// thread may use one store.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devhost/devhost.h"

struct sqlite3;

namespace devhost {

class ReportStore {
 public:
  ReportStore();
  ~ReportStore();
  ReportStore(const ReportStore&) = delete;
  ReportStore& operator=(const ReportStore&) = delete;

  // Opens (creating) the store; false with a reason in `error`.
  bool Open(const std::string& dataDir, std::string& error);
  // The new report's id, or 0 with a reason in `error`.
  std::int64_t Add(const StoredReport& report, std::string& error);
  std::vector<StoredReport> All() const;

 private:
  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace devhost
