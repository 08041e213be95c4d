#pragma once
// Stored settings: integers, floats and texts by key, one type per key.
// A key that is absent differs from a key holding an empty text. Reading a
// key as another type than it holds gives the default.
//
// Thread: main thread. MemorySettings keeps everything in memory (unit tests,
// and the fallback when the settings file cannot be used).
//
// Durability (SqliteSettings): Set*/Delete* change the values in memory and
// remember the key as changed; Save() writes every change in one transaction
// (WAL journal, synchronous=FULL) and returns true once it has committed:
// from then on the values survive the process being killed, and a power cut.
// Changes not yet saved are lost if the process dies; destroying the object
// saves them (and logs an error if that fails). A failed Save() keeps the
// changes pending, so a later Save() retries them. One process per file: the
// values are read once, at Open().

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/core/log.h"

namespace ps {

class Settings {
 public:
  virtual ~Settings() = default;

  virtual bool HasKey(const std::string& key) const = 0;
  virtual int GetInt(const std::string& key, int defaultValue = 0) const = 0;
  virtual float GetFloat(const std::string& key, float defaultValue = 0.0f) const = 0;
  virtual std::string GetString(const std::string& key,
                                const std::string& defaultValue = "") const = 0;

  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void SetFloat(const std::string& key, float value) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;

  virtual void DeleteKey(const std::string& key) = 0;
  virtual void DeleteAll() = 0;
  // Makes every change so far durable. False when the store could not write.
  virtual bool Save() = 0;
};

using SettingValue = std::variant<int, float, std::string>;

class MemorySettings : public Settings {
 public:
  bool HasKey(const std::string& key) const override;
  int GetInt(const std::string& key, int defaultValue = 0) const override;
  float GetFloat(const std::string& key, float defaultValue = 0.0f) const override;
  std::string GetString(const std::string& key,
                        const std::string& defaultValue = "") const override;
  void SetInt(const std::string& key, int value) override;
  void SetFloat(const std::string& key, float value) override;
  void SetString(const std::string& key, const std::string& value) override;
  void DeleteKey(const std::string& key) override;
  void DeleteAll() override;
  bool Save() override { return true; }

 protected:
  std::map<std::string, SettingValue> values_;
};

// Settings in an SQLite database file, created (owner-only) when missing; its
// folder must exist (DataFolder::EnsureRoot). Open() gives nullptr and logs
// the reason when the file cannot be opened, is corrupt, or is not a
// Pawnstride settings database; the file is then left untouched (never
// deleted or rewritten) and the caller falls back to memory settings.
// `log` must outlive the settings.
class SqliteSettings : public MemorySettings {
 public:
  static std::unique_ptr<SqliteSettings> Open(const std::string& path, Log& log);
  ~SqliteSettings() override;
  SqliteSettings(const SqliteSettings&) = delete;
  SqliteSettings& operator=(const SqliteSettings&) = delete;

  void SetInt(const std::string& key, int value) override;
  void SetFloat(const std::string& key, float value) override;
  void SetString(const std::string& key, const std::string& value) override;
  void DeleteKey(const std::string& key) override;
  void DeleteAll() override;
  bool Save() override;

 private:
  struct Impl;
  explicit SqliteSettings(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ps
