// The mass-balance files of each scheme and their header lines, checked against golden
// files (regenerate: KIVRAN_REGENERATE_GOLDEN=1 test_control_passes_DP, then review the diff).

#include <cstdlib>

#include "control_passes/mass_balance_files.h"
#include "control_passes/zone_outputs.h"
#include "passes_test_support.h"

namespace kivran::testing {
namespace {

using namespace control_passes;

fs::path golden(const std::string& name) {
  return data_dir() / "zone_mass_balance" / name;
}

// With the environment variable set, the golden file is written first and then read back, so the
// comparison passes for whatever header the code now gives. Only the file's diff then shows a
// change. The newline is added here because the header functions return the line without one.
void expect_golden(const std::string& name, const std::string& header) {
  if (std::getenv("KIVRAN_REGENERATE_GOLDEN") != nullptr) write_text(golden(name), header + "\n");
  EXPECT_EQ(read_text(golden(name)), header + "\n") << name;
}

// Every field must be quoted, with exactly one character between a closing and the next opening
// quote. For "A","B" the first closing quote is at 2, so the scan resumes at 4, the opening quote
// of B. After the last field the position lies past the end and the loop stops.
std::vector<std::string> fields(const std::string& header) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < header.size()) {
    const std::size_t close = header.find('"', at + 1);
    out.push_back(header.substr(at + 1, close - at - 1));
    at = close + 2;  // past the quote and the comma
  }
  return out;
}

TEST(MassBalanceHeaders, MatchTheGoldenFiles) {
  const std::string combined = mass_balance_header_combined();
  expect_golden("combined.csv", combined);
  EXPECT_EQ(fields(combined).size(), 18u);

  const std::string solver = mass_balance_header_solver();
  expect_golden("solver.csv", solver);
  const auto s = fields(solver);
  // Fatal on a wrong count, because the indexing below would otherwise run past the vector.
  ASSERT_EQ(s.size(), 23u);
  EXPECT_EQ(s.front(), "   Time (h) ");
  EXPECT_EQ(s[2], "nRS_NaNs");
  EXPECT_EQ(s.back(), "Q ME (%)");

  const std::string one = mass_balance_header_domains({"Domain_One"});
  expect_golden("one_domain.csv", one);
  const auto o = fields(one);
  ASSERT_EQ(o.size(), 23u);
  EXPECT_EQ(o[0], "Time (h) ");
  EXPECT_EQ(o[1], "Domain_One:");

  // The padded name shows that trailing blanks are dropped before the colon. Two domains give 67
  // fields: the time, then three blocks of 22 starting at 1 (all domains), 23 and 45. The single
  // domain above has 1 + 22 fields and no block for all domains.
  const std::string two = mass_balance_header_domains({"North   ", "South"});
  expect_golden("two_domains.csv", two);
  const auto t = fields(two);
  ASSERT_EQ(t.size(), 67u);
  EXPECT_EQ(t[1], "All 2D Domains:");
  EXPECT_EQ(t[23], "North:");
  EXPECT_EQ(t[45], "South:");
  EXPECT_EQ(t[66], "Cum Q ME (%)");
}

struct SchemeCase {
  const char* name;
  int solver;
  bool gpu;
  bool one_d_only;
  bool switch_on;
  // A lone "-" turns the DAT slot's format off in the test body.
  const char* dat_types;  // the DAT slot's list
  std::vector<std::string> files;
};
void PrintTo(const SchemeCase& c, std::ostream* os) { *os << c.name; }

class MassBalanceFiles : public PassesTest, public ::testing::WithParamInterface<SchemeCase> {
 protected:
  void TearDown() override {
    zone_outputs().reset();
    PassesTest::TearDown();
  }
};

TEST_P(MassBalanceFiles, FollowTheScheme) {
  const SchemeCase& c = GetParam();
  zone_outputs().reset();
  ZoneRunSettings& run = zone_outputs().run;
  run.solver_select = c.solver;
  run.gpu_solver = c.gpu;
  run.one_d_only = c.one_d_only;
  run.mass_balance_output = c.switch_on;
  run.domain_names = {"North", "South"};
  ZoneOutputRecord& zone = zone_outputs().zones.emplace_back();
  zone.settings.output_prefix = path("out/M01");
  zone.settings.format[kSlotDat] = std::string(c.dat_types) != "-";
  zone.settings.data_types[kSlotDat] = c.dat_types;
  // Zones are prepared before the files are opened. With the switch off, an MB1 entry in the DAT
  // list is enough to get both files under solver 1, while under solver 2 it gives none.
  prepare_output_zones(false);
  open_mass_balance_files();
  std::vector<std::string> found;
  // The names are tried in this fixed order and the vectors are compared element by element, so a
  // case must list its files in the same order.
  for (const char* f : {"M01_MB.csv", "M01_MB2D.csv", "M01_MB_VELIX.csv"}) {
    if (fs::exists(path(std::string("out/") + f))) found.push_back(f);
  }
  EXPECT_EQ(found, c.files);
  // The unit stays -1 when no second file is opened. GridSolver expects a unit as well, although
  // its second file is M01_MB_VELIX.csv.
  EXPECT_EQ(zone_outputs().mb_2d_unit == -1, c.one_d_only || c.files.size() < 2);
  // Closed before reading, so that buffered text is on disk.
  core::close_all_units();
  if (std::find(found.begin(), found.end(), "M01_MB2D.csv") != found.end()) {
    EXPECT_EQ(read_text(path("out/M01_MB2D.csv")), read_text(golden("two_domains.csv")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MassBalanceFiles,
    ::testing::Values(SchemeCase{"ClassicTwoDomains", 1, false, false, true, "-", {"M01_MB.csv", "M01_MB2D.csv"}},
                      SchemeCase{"GridSolver", 2, false, false, true, "-", {"M01_MB.csv", "M01_MB_VELIX.csv"}},
                      SchemeCase{"FastEngine", 2, true, false, true, "-", {}},
                      SchemeCase{"ClassicOneDOnly", 1, false, true, true, "-", {"M01_MB.csv"}},
                      SchemeCase{"SwitchOff", 1, false, false, false, "-", {}},
                      SchemeCase{"SwitchOffButMB1InDat", 1, false, false, false, "h MB1", {"M01_MB.csv", "M01_MB2D.csv"}},
                      SchemeCase{"MB1DroppedOnGrid", 2, false, false, false, "h MB1", {}}),
    [](const ::testing::TestParamInfo<SchemeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
