#pragma once
// Byte-for-byte comparison of written layers with the golden files under tests/data/.
// To regenerate after a reviewed change: run the test program with KIVRAN_REGENERATE_GOLDEN=1
// set, then review `git diff` of tests/data/.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kivran_testing.h"

namespace kivran::testing {

inline void expect_golden(const std::string& written, const std::string& golden_name) {
  const std::filesystem::path golden = data_dir() / golden_name;
  if (std::getenv("KIVRAN_REGENERATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::filesystem::copy_file(written, golden, std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_EQ(read_text(written), read_text(golden.string())) << golden_name;
}

}  // namespace kivran::testing
