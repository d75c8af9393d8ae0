// A host may run one model twice in one process (a check-only run and then the same again).
// The first run leaves its log, its check layers and its workspace files open on the units
// and layer ids it numbered; the second must start from tables as a new process has them,
// and write what the first wrote.

#include <cstdio>
#include <map>
#include <sstream>

#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "stage3_fixture.h"

namespace kivran::testing {
namespace {

// The check layers in MapInfo files (text) or in shapefiles (binary records on their units).
class PlainModelTwice : public Stage3ModelTest, public ::testing::WithParamInterface<const char*> {
 protected:
  PlainModelTwice() : Stage3ModelTest(std::string(KIVRAN_SOURCE_ROOT) + "/tests/models/plain_domain") {}

  struct Outcome {
    std::string console;  // without the lines that carry the time of day
    std::string log;      // the .klf, likewise
    std::map<std::string, std::string> check_files;
    int open_layers = 0;
  };

  static std::string without_times(const std::string& text) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (line.find("Time:") == std::string::npos && line.find("Started:") == std::string::npos &&
          line.find("Finished:") == std::string::npos)
        kept += line + "\n";
    return kept;
  }

  // The first line where the two texts part, with its number; empty when they are alike.
  static std::string first_difference(const std::string& a, const std::string& b) {
    std::istringstream la(a), lb(b);
    std::string x, y;
    for (int n = 1;; ++n) {
      const bool more_a = static_cast<bool>(std::getline(la, x)), more_b = static_cast<bool>(std::getline(lb, y));
      if (!more_a && !more_b) return {};
      if (more_a != more_b || x != y) return "line " + std::to_string(n) + ":\n  " + x + "\n  " + y;
    }
  }

  Outcome check_run() {
    Outcome o;
    o.console = without_times(run_stages_text());
    // The run leaves its log open, as the program does until the process ends.
    std::fflush(nullptr);
    o.log = without_times(read_text(model_dir() / "model_DEV.klf"));
    for (const fs::directory_entry& f : fs::directory_iterator(model_dir() / "check"))
      o.check_files[f.path().filename().string()] = read_text(f.path());
    for (int id = 1; id <= gis::kMaxGisLayers; ++id) o.open_layers += gis::gis_layer_table()[id].open ? 1 : 0;
    return o;
  }
};

TEST_P(PlainModelTwice, SecondCheckOnlyRunWritesWhatTheFirstWrote) {
  installed_steps_ = true;
  command_options_ = {"-b", "-nmb", "-t", "-s1", "DEV"};
  add_command(GetParam());
  const Outcome first = check_run();
  ASSERT_NE(first.console.find("-t option specified: Testing of input only."), std::string::npos) << first.console;
  ASSERT_EQ(first.console.find("ERROR"), std::string::npos) << first.console;
  ASSERT_FALSE(first.check_files.empty());

  const Outcome second = check_run();
  EXPECT_EQ(first_difference(first.console, second.console), "");
  EXPECT_EQ(first_difference(first.log, second.log), "");
  ASSERT_EQ(second.check_files.size(), first.check_files.size());
  for (const auto& [name, text] : first.check_files)
    EXPECT_EQ(first_difference(text, second.check_files.at(name)), "") << name;
  EXPECT_EQ(second.open_layers, first.open_layers);
}

INSTANTIATE_TEST_SUITE_P(GisFormats, PlainModelTwice, ::testing::Values("GIS Format == MIF", "GIS Format == SHP"));

}  // namespace
}  // namespace kivran::testing
