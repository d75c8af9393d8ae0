// Restart files written at the very end of a run with a 1D network, and the run continued
// from them, on each scheme: the drain of sd_links/ (a 2D basin drained through a 1D node and
// pipe, classic and grid solver) and the channel of node_qt_channel/ (a QT line's node on the
// quadtree mesh). Each run asks for its restart files at its end time of 1 h.
//
// - The pair is whole: beside the 2D file the 1D file holds the node's level at the end,
//   the level the 1D series gives at 1 h (to its four decimals). On the grid solver and the
//   quadtree the 1D file is written by the 1D step after the 2D file's exchange: at the end
//   no step is left, and the run still owes it.
// - The 1D series holds one record per output time, 2 s apart: 1801 from 0 to 1 h, the last
//   at 1 h. Where the coupling's steps shorten under the output interval and lengthen again
//   (the grid solver), a record is not lost and the later ones keep their times.
// - The run continued from the pair to 1.25 h reads both and starts its node at that level:
//   its first 1D record, at 1 h, is the first run's last; 451 records to 1.25 h.
// - With "Write Restart Filename == OVERWRITE" the pair written at half past takes the run's
//   own name (<run>.krf and <run>.jrf, beside the control file) on every scheme, and a run
//   continued from it starts its node at the 1D file's level.
// - Asked for the first layout ("Write Restart File Version == 1"), the classic scheme writes
//   the 1D file in it too (its time, then "Heads"), since a later run reads the 1D file in
//   the version its 2D file states; the grid and the quadtree raise both to the second
//   layout. Either way the run continued from the pair reads it and starts at its level.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct EndRestartCase {
  const char* scheme;
  const char* model;
  const char* node;
  const char* first_layout_line;  // of the 1D file asked for in the first layout
};
void PrintTo(const EndRestartCase& c, std::ostream* os) { *os << c.scheme; }

// The level a 1D restart file (either layout) gives `node`.
double restart_level(const ModelRun& r, const std::string& file, const std::string& node) {
  const std::string key = "\"" + node + "\",";
  for (const std::string& line : r.lines(file))
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + key.size(), nullptr);
  ADD_FAILURE() << file << " holds no level of " << node;
  return NAN;
}

// The node's 1D level series of a run named `name`, with its times.
std::pair<std::vector<double>, std::vector<double>> level_series(const ModelRun& r, const std::string& name,
                                                                 const std::string& node) {
  std::map<std::string, std::vector<double>> c = csv_columns(r.lines("plot/csv/" + name + "_1d_H.csv"));
  return {c["Time (h)"], c["H " + node + " [" + name + "]"]};
}

// The run of `more`.kcf in the folder of `full`, which reads the 1D restart file `jrf` there
// (in the second layout unless told).
ModelRun continued_from(const ModelRun& full, const std::string& more, const std::string& jrf,
                        bool second_layout = true) {
  ModelRun cont = run_model_in(full.dir, more + ".kcf", "-b -nmb");
  EXPECT_TRUE(finished_clean(cont));
  const std::string reading = second_layout ? "Reading 1D Restart File (Version 2) " : "Reading 1D Restart File ";
  EXPECT_TRUE(contains_line(cont.console_lines(), reading + full.file(jrf).string())) << cont.console;
  return cont;
}

class EndRestart : public ::testing::TestWithParam<EndRestartCase> {};

TEST_P(EndRestart, TheRestartPairOfTheEndIsWholeAndTheRunGoesOnFromIt) {
  const EndRestartCase& c = GetParam();
  const std::string name = std::string("end_restart_") + c.scheme, more = std::string("end_continued_") + c.scheme;
  const ModelRun full = run_model(c.model, name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(full));
  const auto [t, h] = level_series(full, name, c.node);
  EXPECT_EQ(t.size(), 1801u);
  ASSERT_EQ(h.size(), t.size());
  ASSERT_FALSE(t.empty());
  for (std::size_t k = 0; k < t.size(); k += 100) EXPECT_NEAR(t[k], k * 2.0 / 3600.0, 1e-6) << k;
  EXPECT_NEAR(t.back(), 1.0, 1e-6);

  const std::string pair = "krf/" + name + "_001_00_00";
  ASSERT_TRUE(full.has(pair + ".krf"));
  ASSERT_TRUE(full.has(pair + ".jrf"));
  const double end_level = restart_level(full, pair + ".jrf", c.node);
  EXPECT_NEAR(h.back(), end_level, 0.00005 + 1e-6);

  const ModelRun cont = continued_from(full, more, pair + ".jrf");
  const auto [tc, hc] = level_series(cont, more, c.node);
  ASSERT_EQ(tc.size(), 451u);
  EXPECT_NEAR(tc.front(), 1.0, 1e-6);
  EXPECT_NEAR(tc.back(), 1.25, 1e-6);
  EXPECT_EQ(hc.front(), h.back());
}

TEST_P(EndRestart, WithOverwriteThePairTakesTheRunsNameAndTheRunGoesOnFromIt) {
  const EndRestartCase& c = GetParam();
  const std::string name = std::string("overwrite_") + c.scheme, more = std::string("overwrite_continued_") + c.scheme;
  const ModelRun full = run_model(c.model, name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(full));
  ASSERT_TRUE(full.has(name + ".krf"));
  ASSERT_TRUE(full.has(name + ".jrf"));
  EXPECT_FALSE(full.has("krf"));
  const double level = restart_level(full, name + ".jrf", c.node);
  // The 1D file follows the 2D file's exchange: on the grid and the quadtree it holds the
  // level of the next 1D step, within a millimetre of the series at half past.
  const auto [t, h] = level_series(full, name, c.node);
  ASSERT_EQ(t.size(), 1801u);
  ASSERT_EQ(h.size(), t.size());
  EXPECT_NEAR(t[900], 0.5, 1e-6);
  EXPECT_NEAR(h[900], level, 0.001);

  const ModelRun cont = continued_from(full, more, name + ".jrf");
  const auto [tc, hc] = level_series(cont, more, c.node);
  ASSERT_EQ(tc.size(), 451u);
  EXPECT_NEAR(tc.front(), 0.5, 1e-6);
  EXPECT_NEAR(hc.front(), level, 0.00005 + 1e-6);
}

TEST_P(EndRestart, AskedForTheFirstLayoutThePairIsReadBack) {
  const EndRestartCase& c = GetParam();
  const std::string name = std::string("version1_") + c.scheme, more = std::string("version1_continued_") + c.scheme;
  const ModelRun full = run_model(c.model, name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(full));
  const std::string jrf = "krf/" + name + "_000_30_00.jrf";
  const std::vector<std::string> lines = full.lines(jrf);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], c.first_layout_line);
  const bool first_layout = std::string(c.scheme) == "classic";
  if (first_layout) EXPECT_EQ(lines[1], "Heads");
  const double level = restart_level(full, jrf, c.node);

  const ModelRun cont = continued_from(full, more, jrf, !first_layout);
  const auto [tc, hc] = level_series(cont, more, c.node);
  ASSERT_EQ(tc.size(), 451u);
  EXPECT_NEAR(hc.front(), level, 0.00005 + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Schemes, EndRestart,
                         ::testing::Values(EndRestartCase{"classic", "sd_links", "P1.1", "0.5"},
                                           EndRestartCase{"grid", "sd_links", "P1.1", "Version 2"},
                                           EndRestartCase{"quadtree", "node_qt_channel", "ZZ00000001", "Version 2"}),
                         [](const ::testing::TestParamInfo<EndRestartCase>& i) { return std::string(i.param.scheme); });

}  // namespace
}  // namespace kivran::testing
