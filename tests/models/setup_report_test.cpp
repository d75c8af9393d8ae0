// What set-up reports and where it puts the time-series files, read back from a run of the
// program as a modeller reads them: the .klf, the console text and the output folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <utility>

#include "model_run.h"

namespace kivran::testing {
namespace {

const std::string kSeparator = " " + std::string(80, '_');

std::size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

std::size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

ModelRun run_plain_domain() { return run_model("plain_domain", "model.kcf", "-b -nmb -t -s1 DEV"); }

// The report of set-up stage s2 in the log, with its field widths: the domain placed by
// its second point (20 rows of 10 columns turned 30 degrees) and the closing block.
TEST(PlainDomainReport, StageS2LinesAreInTheLogWithTheirWidths) {
  const ModelRun r = run_plain_domain();
  ASSERT_EQ(r.status, 0) << r.console;
  const auto klf = r.lines("model_DEV.klf");
  for (const char* line : {
           "Allocating space for output zones based on a resolution factor of 2",
           "Plain       : Grid Dimensions (N,M): 20,10",
           "Plain       : Geographic Origin:        1000.000        2000.000",
           "Plain       : Geographic Rotation Angle:  30.000000",
           "Counting any Variable Zpt, SGS Zpt,FC and/or Layered FC Shapes...",
           "Plain       : Allocating Memory Pointers:",
           "Plain       : Grid data memory ...............          0 Mb",
           "No sub-domains found",
       })
    EXPECT_TRUE(contains_line(klf, line)) << line;
  const std::size_t at = index_of(klf, "2D Domain Cell Sizes:         5.00");
  ASSERT_LT(at, klf.size());
  ASSERT_GE(at, 2u);
  ASSERT_LT(at + 3, klf.size());
  EXPECT_EQ(klf[at - 2], "");
  EXPECT_EQ(klf[at - 1], kSeparator);
  EXPECT_EQ(klf[at + 1], "2D Domain Timesteps:         1.000");
  EXPECT_EQ(klf[at + 2], kSeparator);
  EXPECT_EQ(klf[at + 3], "");
}

// Every line stage s2 writes to the console reaches the log too, but for those it shows on
// the console only.
TEST(PlainDomainReport, StageS2ConsoleLinesAllReachTheLog) {
  const ModelRun r = run_plain_domain();
  ASSERT_EQ(r.status, 0) << r.console;
  const auto klf = r.lines("model_DEV.klf");
  const auto console = r.console_lines();
  const std::size_t first = index_of(console, "Allocating space for output zones based on a resolution factor of 2");
  const std::size_t last = index_of(console, "2D Domain Timesteps:         1.000");
  ASSERT_LT(first, last) << r.console;
  // The lines the console alone shows, as their first and last characters (a figure between
  // them may depend on the build's precision).
  const std::pair<std::string, std::string> console_only[] = {
      {"Counting any Variable Zpt, SGS Zpt, FC and/or Layered FC Shapes...", ""},  // the log's text differs
      {"Allocating ", " Mb of temporary 2D domain memory (RAM)"},
      {"FINDING Boundary Conditions:", ""},
      {"Allocating additional ", " Kb of temporary processing of boundary regions."},
      {"De-allocating temporary processing of boundary regions.", ""},
      {"Deallocating temporary 2D domain memory (RAM)", ""},
      {"Plain       : No infiltration data memory required. ", ""},
      {"Total 2D Domain(s) Character Memory requested . ", " Mb"},  // the log's label is shorter
  };
  auto shown_on_console_only = [&](const std::string& line) {
    return std::any_of(std::begin(console_only), std::end(console_only), [&](const auto& p) {
      return line.size() >= p.first.size() + p.second.size() && line.starts_with(p.first) && line.ends_with(p.second);
    });
  };
  for (std::size_t k = first; k <= last; ++k) {
    const std::string& line = console[k];
    if (line.empty() || shown_on_console_only(line)) continue;
    EXPECT_TRUE(contains_line(klf, line)) << "console line " << k << " not in the log: " << line;
  }
  EXPECT_TRUE(contains_line(klf, "Total 2D Domain(s) Character Memory requested .          0 Mb"));
}

struct PlotFolderCase {
  const char* model;
  const char* switches;
  const char* simulation;
  const char* plot_folder;  // relative to the model's folder
};

void PrintTo(const PlotFolderCase& c, std::ostream* os) { *os << c.model; }

class PlotFolder : public ::testing::TestWithParam<PlotFolderCase> {};

// The plot control file and the plot-output layers go to the output folder's plot/ (the
// model's own folder when it names no output folder), and the layers the control file
// names are the ones written beside it.
TEST_P(PlotFolder, PlotControlFileAndLayersAreInThePlotFolder) {
  const PlotFolderCase& c = GetParam();
  const ModelRun r = run_model(c.model, "model.kcf", c.switches);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string folder = c.plot_folder;
  const std::string sim = c.simulation;
  const auto kpc = r.lines(folder + sim + ".kpc");
  const std::vector<std::string> expected = {
      "Format Version == 2",
      "Units == METRIC",
      "Simulation ID == " + sim,
      "Time Series Output Format == CSV ",
      "",
      "GIS Plot Layer Points == ./gis/" + sim + "_PLOT_P.mif",
      "GIS Plot Layer Lines == ./gis/" + sim + "_PLOT_L.mif",
      "GIS Plot Layer Regions == ./gis/" + sim + "_PLOT_R.mif",
      "GIS Plot Objects == ./gis/" + sim + "_PLOT.csv",
      "",
      "NetCDF Time Series == NONE",
      "",
  };
  EXPECT_EQ(kpc, expected);
  // The names are read from the plot control file's folder.
  for (std::size_t k = 5; k <= 8; ++k) {
    const std::string name = kpc.size() > k ? kpc[k].substr(kpc[k].find(" == ") + 4) : std::string();
    EXPECT_TRUE(r.has(folder + name)) << name;
  }
  for (const char* kind : {"_PLOT_P", "_PLOT_L", "_PLOT_R"}) {
    const std::string layer = folder + "gis/" + sim + kind;
    EXPECT_TRUE(r.has(layer + ".mif")) << layer;
    EXPECT_TRUE(r.has(layer + ".mid")) << layer;
    EXPECT_FALSE(r.has("gis/" + sim + kind + ".mif")) << "left in the model's folder: " << kind;
    if (have_program("ogrinfo")) {
      const std::string cmd = "ogrinfo -ro -so '" + r.file(layer + ".mif").string() + "' >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << "ogrinfo cannot open " << layer;
    }
  }
  EXPECT_TRUE(r.has(folder + "gis/" + sim + "_PLOT.csv"));
  EXPECT_FALSE(r.has(sim + ".kpc"));
}

INSTANTIATE_TEST_SUITE_P(Models, PlotFolder,
                         ::testing::Values(PlotFolderCase{"plain_domain", "-b -nmb -t -s1 DEV", "model_DEV",
                                                          "results/plot/"},
                                           PlotFolderCase{"sa_inflow", "-b -nmb -t", "model", "plot/"}),
                         [](const auto& info) { return std::string(info.param.model); });

// A domain with one source-area region: the stage reports once, and its check layer holds
// the region's lowest cell.
TEST(SourceAreaModel, PreProcessingIsReportedOnceAndTheRegionChecked) {
  const ModelRun r = run_model("sa_inflow", "model.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const std::string line = "Pre-processing any SA regions...";
  EXPECT_EQ(count_of(r.console_lines(), line), 1u) << r.console;
  EXPECT_EQ(count_of(r.lines("model.klf"), line), 1u);
  const std::string mid = r.text("check/model_sac_check.mid");
  EXPECT_EQ(mid, "\"Lowest 2D cell for Inflow 'Catch' (ZC = 5.; No. Cells = 4)\",\"Catch\",\"\"\n") << mid;
}

}  // namespace
}  // namespace kivran::testing
