/*
 * Computes MD5 digests as hex text by feeding bytes into one OpenSSL context, which the
 * constructor prepares, Update extends and FinishHex consumes; the two free functions run that
 * sequence over a string or over a file's blocks.
 */
#include "platform/crypto/md5.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ps {

struct Md5::Impl {
  EVP_MD_CTX* ctx = nullptr;
};

Md5::Md5() : impl_(std::make_unique<Impl>()) {
  impl_->ctx = EVP_MD_CTX_new();
  if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx, EVP_md5(), nullptr) != 1) {
    // A throwing constructor gets no destructor call, so the context is freed here; freeing null
    // does nothing.
    EVP_MD_CTX_free(impl_->ctx);
    throw std::runtime_error("MD5 is not available");
  }
}

Md5::~Md5() {
  EVP_MD_CTX_free(impl_->ctx);
}

void Md5::Update(std::string_view bytes) {
  EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size());
}

std::string Md5::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(impl_->ctx, digest, &size);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: byte 0xa7 becomes "a7".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  Md5 md5;
  md5.Update(bytes);
  return md5.FinishHex();
}

std::optional<std::string> Md5HexOfFile(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (error) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  Md5 md5;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) md5.Update({buffer, got});
  // fread returns 0 at the end and on an error alike, so the stream is asked before fclose ends
  // it.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    if (error) *error = path + ": read error";
    return std::nullopt;
  }
  return md5.FinishHex();
}

}  // namespace ps
