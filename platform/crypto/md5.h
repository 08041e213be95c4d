#pragma once
// MD5 digests as lowercase hex (32 characters), on OpenSSL's EVP interface.
// Used to notice a changed catalogue, not for security.
//
// Thread: any; an Md5 object belongs to one thread at a time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ps {

// Incremental: Update any number of times, then Finish once.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  void Update(std::string_view bytes);
  std::string FinishHex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string Md5Hex(std::string_view bytes);

// The file's digest, read in blocks; nullopt (and `error` set) when it
// cannot be opened or read.
std::optional<std::string> Md5HexOfFile(const std::string& path, std::string* error = nullptr);

}  // namespace ps
