#pragma once
// A domain's state as the program's 2D restart file (layout 2, one domain) holds it, read back
// by the whole-model tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framed_records.h"
#include "model_run.h"

namespace kivran::testing {

// A domain's state as a layout 2 restart file holds it (the file of one domain).
struct RestartState {
  int nx = 0, ny = 0;
  double time = 0;
  std::vector<double> h2, u2, v2;
  std::vector<std::int32_t> cwet;
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
  }
};

inline RestartState restart_state(const ModelRun& r, const std::string& file) {
  const std::vector<std::string> rec = framed_records(r.file(file).string());
  RestartState s;
  if (rec.size() < 10) {
    ADD_FAILURE() << file << " holds " << rec.size() << " records";
    return s;
  }
  const std::vector<std::int32_t> dims = record_values<std::int32_t>(rec[1]);
  s.nx = dims.at(0);
  s.ny = dims.at(1);
  EXPECT_EQ(record_values<std::int32_t>(rec[2]).at(0), 2) << "layout 2";
  s.time = record_values<double>(rec[3]).at(0);
  const std::vector<double> level2 = record_values<double>(rec[4]);
  const std::size_t n = static_cast<std::size_t>(s.nx) * static_cast<std::size_t>(s.ny);
  EXPECT_EQ(level2.size(), 3 * n) << "8-byte reals in either build";
  s.h2.assign(level2.begin(), level2.begin() + static_cast<std::ptrdiff_t>(n));
  s.u2.assign(level2.begin() + static_cast<std::ptrdiff_t>(n), level2.begin() + static_cast<std::ptrdiff_t>(2 * n));
  s.v2.assign(level2.begin() + static_cast<std::ptrdiff_t>(2 * n), level2.end());
  const std::vector<std::int32_t> flags = record_values<std::int32_t>(rec[7]);
  s.cwet.assign(flags.begin() + static_cast<std::ptrdiff_t>(2 * n), flags.begin() + static_cast<std::ptrdiff_t>(3 * n));
  return s;
}

inline bool wet(std::int32_t flag) { return (flag & 1) != 0; }

}  // namespace kivran::testing
