/*
 * Checks MD5 of strings and of files against known digests, then the two ways against each other
 * on input too long for one read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/crypto/md5.h"
#include "tests/support/temp_dir.h"

namespace ps {
namespace {

// RFC 1321, appendix A.5.
const std::vector<std::pair<std::string, std::string>> kVectors = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, TextGivesTheReferenceDigests) {
  for (const auto& [text, digest] : kVectors) EXPECT_EQ(Md5Hex(text), digest) << '"' << text << '"';
}

TEST(Md5, FileGivesTheSameDigestAsItsBytesAcrossReadBlocks) {
  test::TempDir temp("pawnstride_md5");
  const std::filesystem::path dir = temp.path();
  for (const auto& [text, digest] : kVectors) {
    const auto path = (dir / "vector").string();
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // digest is taken. Each round overwrites the same file.
    std::ofstream(path, std::ios::binary) << text;
    // A failed read becomes the word "unreadable", which shows as a plain mismatch.
    EXPECT_EQ(Md5HexOfFile(path).value_or("unreadable"), digest);
  }
  // Larger than one read block, with every byte value.
  std::string big;
  for (int i = 0; i < 300000; ++i) big.push_back(static_cast<char>(i * 7 % 256));
  const auto path = (dir / "big").string();
  std::ofstream(path, std::ios::binary) << big;
  EXPECT_EQ(Md5HexOfFile(path).value_or("unreadable"), Md5Hex(big));

  // An absent file gives no digest, and the error has to contain the file's name.
  std::string error;
  EXPECT_FALSE(Md5HexOfFile((dir / "missing").string(), &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace ps
