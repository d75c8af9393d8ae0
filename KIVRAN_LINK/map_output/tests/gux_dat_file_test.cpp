// The bytes of a GUX .dat file: the header against a golden file checked by hand (od), the
// size of a step of each kind, and writes that cannot be done.

#include "map_output/gux_dat_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "golden.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;

class GuxDatFile : public CoreServicesTest {
 protected:
  int open(const std::string& name) {
    int unit = 0;
    core::open_unit(unit, "BO", path(name), 0);
    return unit;
  }
};

// A vector file of two domains (100 + 60 points, 80 + 40 elements) and a WLL tail of 7
// points and 5 elements: header, one step with its flags, values written per portion, end.
TEST_F(GuxDatFile, HeaderStepAndEndBytes) {
  const int n_points = 100 + 60 + 7, n_elements = 80 + 40 + 5;
  int unit = open("run_V.dat");
  mo::write_dat_header(unit, mo::dat_type_is_vector(3), n_points, n_elements,
                       mo::dat_dataset_name(mo::dat_type_code(3), "M01_5m_001"));
  mo::flush_map_unit(unit);
  EXPECT_EQ(std::filesystem::file_size(path("run_V.dat")), 100u);
  expect_golden(path("run_V.dat"), "dat_header_vector.dat");

  mo::write_dat_step_head(unit, 1.5);
  for (int n : {80, 40, 5}) mo::write_dat_flags(unit, std::vector<std::uint8_t>(static_cast<std::size_t>(n), 1));
  for (int n : {100, 60, 7}) mo::write_dat_values(unit, std::vector<float>(static_cast<std::size_t>(2 * n), 0.25f));
  mo::write_dat_end(unit);
  core::close_unit(unit);
  const std::string bytes = read_text(path("run_V.dat"));
  ASSERT_EQ(bytes.size(), 100u + (4 + 1 + 4 + n_elements + 8 * n_points) + 4);
  std::int32_t card = 0;
  float time = 0;
  std::memcpy(&card, bytes.data() + 100, 4);
  std::memcpy(&time, bytes.data() + 105, 4);
  EXPECT_EQ(card, 200);
  EXPECT_EQ(bytes[104], '\1');
  EXPECT_FLOAT_EQ(time, 1.5f);
  std::memcpy(&card, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(card, 210);

  // A scalar step is 4 + 1 + 4 + M + 4N bytes.
  unit = open("run_h.dat");
  mo::write_dat_step_head(unit, 0.0);
  mo::write_dat_flags(unit, std::vector<std::uint8_t>(static_cast<std::size_t>(n_elements), 0));
  mo::write_dat_values(unit, std::vector<float>(static_cast<std::size_t>(n_points), 1.0f));
  core::close_unit(unit);
  EXPECT_EQ(std::filesystem::file_size(path("run_h.dat")), static_cast<std::uintmax_t>(9 + n_elements + 4 * n_points));
}

TEST(GuxDatNames, CodesKindsAndNames) {
  struct Case {
    int type;
    const char* code;
    bool vector;
  };
  for (const Case& c : {Case{1, "h", false}, Case{2, "Dep", false}, Case{3, "Vel", true}, Case{4, "q", true},
                        Case{7, "eVis", false}, Case{16, "Wind", true}, Case{22, "Time", false},
                        Case{40, "UD10", false}, Case{45, "Z4", false}, Case{54, "VAng", false},
                        Case{56, "tau", true}, Case{58, "n/a", false}, Case{61, "AD01", false},
                        Case{100, "MA20", false}}) {
    EXPECT_EQ(mo::dat_type_code(c.type), c.code) << c.type;
    EXPECT_EQ(mo::dat_type_is_vector(c.type), c.vector) << c.type;
  }
  EXPECT_EQ(mo::dat_dataset_name("h", "run"), "h    run" + std::string(32, ' '));
  // A hazard's 8-character label stands in the code's place; a long name is cut at 40.
  const std::string long_name(50, 'x');
  EXPECT_EQ(mo::dat_dataset_name("ZUK1    ", long_name), "ZUK1     " + std::string(31, 'x'));
}

// /dev/full takes bytes into the buffer and refuses them when they reach the disk.
TEST_F(GuxDatFile, AFailedWriteEndsTheRunNamingTheFile) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  core::attach_unit_file(4321, std::make_unique<core::UnitFile>(full, "/dev/full", "BO", core::FileForm::kBinary,
                                                               false, 0));
  std::string text = fatal_console_text(out_, [] { mo::write_dat_values(4321, std::vector<float>(8, 1.0f)); });
  EXPECT_NE(text.find("ERROR 0094 - Unable to write the map output file /dev/full"), std::string::npos) << text;
  EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
  text = fatal_console_text(out_, [] { mo::write_dat_end(77); });
  EXPECT_NE(text.find("ERROR 0094 - Unable to write the map output file on unit 77"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
