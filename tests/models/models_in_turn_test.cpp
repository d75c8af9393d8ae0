// A host may run several models in turn in one process, as a modelling shell runs a set of
// simulations: each run goes through the library its own control file chooses and writes
// what the same model writes in a process of its own.

#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct Turn {
  const char* first;
  const char* second;
};
std::ostream& operator<<(std::ostream& o, const Turn& t) { return o << t.first << " then " << t.second; }

// A result file's lines without their first cell, which names the run's own folder.
std::vector<std::string> without_first_cells(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(line.substr(std::min(line.find(','), line.size())));
  return out;
}

constexpr const char* kQuadtreeBanner = "......................................... Running KIVRAN VELIX Quadtree Solver";
constexpr const char* kGridBanner = "......................................... Running KIVRAN VELIX Solver";

const char* banner_of(const std::string& kcf) { return kcf == "grid.kcf" ? kGridBanner : kQuadtreeBanner; }

class ModelsInTurn : public ::testing::TestWithParam<Turn> {};

TEST_P(ModelsInTurn, EachRunTakesItsOwnLibraryAndWritesWhatItsOwnProcessWrites) {
  const Turn t = GetParam();
  const fs::path base = scratch_dir();
  const fs::path turn = base / "turn" / "qt_outputs", alone = base / "alone" / "qt_outputs";
  for (const fs::path& dir : {turn, alone}) {
    fs::create_directories(dir.parent_path());
    fs::copy(data_dir() / "qt_outputs", dir, fs::copy_options::recursive);
  }
  const std::string env = "XDG_DATA_HOME='" + (base / "user_data").string() + "'";
  const ModelRun host = run_model_in(turn, t.second, std::string("-b -nmb ") + t.first, env, KIVRAN_MODELS_IN_TURN_HOST);
  ASSERT_EQ(host.status, 0) << host.console;
  EXPECT_EQ(host.console.find("ERROR"), std::string::npos) << host.console;
  const std::vector<std::string> lines = host.console_lines();
  std::vector<std::string> banners;
  for (const std::string& line : lines)
    if (line == kQuadtreeBanner || line == kGridBanner) banners.push_back(line);
  EXPECT_EQ(banners, (std::vector<std::string>{banner_of(t.first), banner_of(t.second)})) << host.console;
  EXPECT_TRUE(contains_line(lines, std::string("Host: ") + t.first + " ended with status 0")) << host.console;
  EXPECT_TRUE(contains_line(lines, std::string("Host: ") + t.second + " ended with status 0")) << host.console;

  // The second run of the process against the same model in a process of its own.
  const ModelRun own = run_model_in(alone, t.second, "-b -nmb", env);
  ASSERT_TRUE(finished_clean(own));
  const std::string stem = fs::path(t.second).stem().string();
  for (const std::string& file : {stem + "_PO.csv", stem + "_MB.csv"}) {
    ASSERT_TRUE(own.has(file)) << file;
    EXPECT_EQ(without_first_cells(host.lines(file)), without_first_cells(own.lines(file))) << file;
  }
  // Every map grid of the run, the same to the byte.
  int grids = 0;
  for (const auto& entry : fs::directory_iterator(own.file("grids"))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + "_", 0) != 0) continue;
    ++grids;
    EXPECT_EQ(host.text("grids/" + name), own.text("grids/" + name)) << name;
  }
  EXPECT_GT(grids, 10);
  EXPECT_NE(host.text(stem + ".klf").find(stem + ".kcf"), std::string::npos);
  EXPECT_TRUE(host.has(stem + ".velix.klf")) << "the library's own log of the second run";
}

INSTANTIATE_TEST_SUITE_P(Runs, ModelsInTurn,
                         ::testing::Values(Turn{"one_level.kcf", "grid.kcf"}, Turn{"grid.kcf", "one_level.kcf"},
                                           Turn{"grid.kcf", "grid.kcf"}));

}  // namespace
}  // namespace kivran::testing
