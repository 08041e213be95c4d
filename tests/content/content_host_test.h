#pragma once
// A test with its own content host and a fresh data folder, both named after
// the test; the rig of each start of the app comes from Start().

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/content/content_rig.h"

namespace pawnstride::test {

class ContentHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(Name());
    dir_ = FreshDir(Name());
  }
  void TearDown() override {
    host_.reset();
    std::filesystem::remove_all(dir_);
  }
  static std::string Name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::unique_ptr<ContentRig> Start(const ps::config::Config& config = RigConfig()) {
    return std::make_unique<ContentRig>(dir_, host_->host->base(), config);
  }

  std::unique_ptr<Host> host_;
  std::filesystem::path dir_;
};

}  // namespace pawnstride::test
