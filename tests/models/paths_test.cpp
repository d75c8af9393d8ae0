// A model written on Windows ("\" in every file and folder it names, ".." steps among them)
// run on Linux: every path the run shows or writes uses "/", and the files other programs
// read name layers that those programs find and open from where the files lie.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "model_run.h"

namespace kivran::testing {
namespace {

// A control-file line echoed back as the model wrote it ("kcf>> Output Folder == results\",
// " kgc>> Read Grid Zpt == ..\grid\bed.asc") is the model's own text, not a path the run made.
bool echoes_control_line(const std::string& line) {
  static const std::regex echo(R"(^\s*[a-z0-9]{3}>> )");
  return std::regex_search(line, echo);
}

void expect_no_backslash(const std::string& what, const std::vector<std::string>& lines) {
  EXPECT_FALSE(lines.empty()) << what;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k].find('\\') != std::string::npos && !echoes_control_line(lines[k]))
      ADD_FAILURE() << what << " line " << k + 1 << ": " << lines[k];
}

bool ogr_opens(const fs::path& layer) {
  const std::string cmd = "ogrinfo -ro -so '" + layer.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The file `source` names, read from `holder`'s folder unless it is absolute.
fs::path resolved(const fs::path& holder, const std::string& source) {
  const fs::path p(source);
  return p.is_absolute() ? p : holder.parent_path() / p;
}

ModelRun run_windows_paths() { return run_model("windows_paths", "model.kcf"); }

TEST(WindowsPaths, NoBackslashInAnyPathTheRunShowsOrWrites) {
  const ModelRun r = run_windows_paths();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  expect_no_backslash("console", r.console_lines());
  for (const char* file : {"log/model.klf", "_ KIVRAN Simulations.log", "log/model.qgs", "log/model.wor",
                           "check/model_input_layers.mid", "results/plot/model.kpc"})
    expect_no_backslash(file, r.lines(file));
  // The paths the run made from the model's: folders joined, ".." steps resolved.
  const auto klf = r.lines("log/model.klf");
  const std::string here = r.dir.string();
  EXPECT_TRUE(contains_line(klf, "Win: Reading Geometry File ... " + here + "/model/win.kgc"));
  EXPECT_TRUE(contains_line(klf, "Output Files to be Pre-fixed by: " + here + "/results/model"));
  EXPECT_NE(r.console.find("   << Geometry Control File...set to model/win.kgc"), std::string::npos);
  EXPECT_NE(r.console.find("Trying to open (I) file " + here + "/bc/materials.csv...OK."), std::string::npos);
  EXPECT_NE(r.text("_ KIVRAN Simulations.log").find("\"" + here + "/log/model.klf\""), std::string::npos);
  // The cache of the bed grid lies in the "xf" folder beside the grid.
  EXPECT_TRUE(r.has(std::string("grid/xf/bed.asc.d1.10.00m.xf") + (KIVRAN_DOUBLE ? "8" : "4")));
}

// Each layer a workspace names is found from the workspace's folder, written with "/" and
// relative to it, and opens in GDAL.
TEST(WindowsPaths, WorkspaceLayerSourcesResolveAndOpen) {
  const ModelRun r = run_windows_paths();
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path qgs = r.file("log/model.qgs");
  const std::regex datasource("<datasource>(.*)</datasource>");
  std::vector<std::string> sources;
  for (const std::string& line : r.lines("log/model.qgs")) {
    std::smatch m;
    // A layer of mixed objects is read by geometry: "<file>|geometrytype=...".
    if (std::regex_search(line, m, datasource)) sources.push_back(m[1].str().substr(0, m[1].str().find('|')));
  }
  EXPECT_GE(sources.size(), 8u);
  for (const char* s : {"../gis/2d_po_P.mif", "../gis/2d_sa_R.mif", "../check/model_sac_check.mif",
                        "../results/plot/gis/model_PLOT_P.mif"})
    EXPECT_NE(std::find(sources.begin(), sources.end(), s), sources.end()) << s;
  for (const std::string& s : sources) {
    EXPECT_FALSE(fs::path(s).is_absolute()) << s;
    const fs::path layer = resolved(qgs, s);
    EXPECT_TRUE(fs::exists(layer)) << s;
    if (have_program("ogrinfo")) {
      EXPECT_TRUE(ogr_opens(layer)) << s;
    }
  }
  const fs::path wor = r.file("log/model.wor");
  const std::regex quoted("\"([^\"]+\\.(mif|tab|shp))\"");
  std::size_t named = 0;
  for (const std::string& line : r.lines("log/model.wor")) {
    std::smatch m;
    if (!std::regex_search(line, m, quoted)) continue;
    ++named;
    EXPECT_TRUE(fs::exists(resolved(wor, m[1]))) << line;
  }
  EXPECT_EQ(named, 2u);  // the two input layers
}

// A second run reads the bed from the cache the first wrote beside the grid: the workspace
// names the grid and its cache, each from the workspace's folder (log/) as its layers are.
TEST(WindowsPaths, ACachedGridsWorkspaceLinesResolveFromTheWorkspace) {
  const fs::path dir = scratch_dir() / "windows_paths";
  fs::copy(data_dir() / "windows_paths", dir, fs::copy_options::recursive);
  // The grid was last edited an hour ago, so the cache the first run writes is newer.
  const fs::path grid = dir / "grid/bed.asc";
  fs::last_write_time(grid, fs::last_write_time(grid) - std::chrono::hours(1));
  ASSERT_EQ(run_model_in(dir, "model.kcf", "-b -nmb").status, 0);
  const ModelRun r = run_model_in(dir, "model.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> wor = r.lines("log/model.wor");
  const std::string cache = std::string("../grid/xf/bed.asc.d1.10.00m.xf") + (KIVRAN_DOUBLE ? "8" : "4");
  EXPECT_TRUE(contains_line(wor, "! Non-MapInfo .tab Layer \"../grid/bed.asc\"")) << r.text("log/model.wor");
  EXPECT_TRUE(contains_line(wor, "! XF File with associated GIS Layer \"" + cache + "\"")) << r.text("log/model.wor");
  EXPECT_TRUE(fs::exists(resolved(r.file("log/model.wor"), cache)));
}

}  // namespace
}  // namespace kivran::testing
