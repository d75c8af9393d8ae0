// A channel 60 m wide fed 0.5 m2/s at its head, falling 1 in 1000 with Manning's n 0.03, beside
// a closed basin 0.1 m deep under 100 mm/h of rain (tests/models/channel_basin), its mesh
// maps read back as a modeller reads them, on the classic scheme, the grid solver and the
// quadtree, from the XMDF file (h5dump) and the GUX .dat files alike:
// - the depth-velocity hazard Z0 along the channel is its unit flow, d x V = q = 0.5 m2/s
//   (the normal depth (q n / S^0.5)^0.6 = 0.639 m at 0.782 m/s);
// - the basin first stands 0.15 m deep at (0.15 - 0.1) m / 0.1 m/h = 0.5 h, and stays above
//   it for the last 0.5 h of the hour, at every vertex of the basin, those on the model's
//   edge too;
// - minima come with the classic scheme only, whose run tracks them at every step; the solver
//   libraries track maxima alone and say so at set-up;
// - each vertex's time of peak velocity lies within those of the cells around it;
// - the speed long profile reads the map's cell speed, on the wetting front too;
// - every .dat file reads to its end card, on the GUX high-resolution meshes too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model_run.h"
#include "outside_readers.h"
#include "result_readers.h"
#include "viewer_readers.h"

namespace kivran::testing {
namespace {

constexpr double kHazard = 0.5;      // d x V = q, m2/s
constexpr double kFirstTime = 0.5;   // h, the basin's 0.15 m
constexpr double kDuration = 0.5;    // h above it to the end of the hour
constexpr double kNormalSpeed = 0.7822;  // m/s: q over the normal depth 0.6392 m

// The model copied for one run: `before` and `after` wrap the scheme's control file in a run
// file of the run's own name, when either is given.
ModelRun run_scheme(const std::string& scheme, const std::string& run, const std::string& before = "",
                    const std::string& after = "") {
  const fs::path dir = scratch_dir() / ("channel_basin_" + run);
  fs::copy(data_dir() / "channel_basin", dir, fs::copy_options::recursive);
  if (run == scheme) return run_model_in(dir, scheme + ".kcf", "-b -nmb");
  write_text(dir / (run + ".kcf"), before + "Read File == " + scheme + ".kcf\n" + after);
  return run_model_in(dir, run + ".kcf", "-b -nmb");
}

// The base run of each scheme, shared by the tests that read it.
const ModelRun& base_run(const std::string& scheme) {
  static std::map<std::string, ModelRun> runs;
  auto it = runs.find(scheme);
  if (it == runs.end()) it = runs.emplace(scheme, run_scheme(scheme, scheme)).first;
  return it->second;
}

// The quadtree's mesh reaches beyond the model: its vertices there are left out.
bool channel(double x, double y) { return x >= 50 && x <= 350 && y >= 10 && y <= 50; }
bool basin(double x, double y) { return x >= 0 && x <= 400 && y >= 70 && y <= 100; }

// The .dat files a run wrote beside its mesh.
std::vector<fs::path> dat_files(const ModelRun& r, const std::string& name) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(r.dir))
    if (e.path().extension() == ".dat" && e.path().filename().string().rfind(name + "_", 0) == 0)
      out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

const DatFile::Step* step_near(const DatFile& d, double time) {
  for (const DatFile::Step& s : d.steps)
    if (std::fabs(s.time - time) < 0.01) return &s;
  return nullptr;
}

class ChannelBasin : public ::testing::TestWithParam<const char*> {};

// Z0 and the basin's first exceedance in both formats, the minima as the scheme keeps them,
// and every .dat file whole.
TEST_P(ChannelBasin, HazardAndFirstExceedanceOnTheMeshInBothFormats) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const std::string name = GetParam();
  const bool classic = name == "classic";
  const ModelRun& r = base_run(name);
  ASSERT_TRUE(finished_clean(r));
  const fs::path xmdf = r.file(name + ".xmdf");
  EXPECT_EQ(xmdf_complaints(xmdf, name), "");
  const MeshNodes nodes = read_2dm_nodes(r.file(name + ".2dm"));
  const std::size_t n = nodes.size();
  ASSERT_GE(n, 41u * 11u);
  const std::string root = "/" + name + "/";

  // Z0 at 0.5 and 1 h, and its maximum.
  const std::vector<double> z0 = h5dump_values(xmdf, root + "Temporal/Z0/Values");
  const std::vector<double> z0_max = h5dump_values(xmdf, root + "Maximums/Z0/Values");
  ASSERT_EQ(z0.size(), 3 * n);
  ASSERT_EQ(z0_max.size(), n);
  const DatFile z0_dat = read_dat(r.file(name + "_Z0.dat"));
  ASSERT_EQ(z0_dat.fault, "");
  ASSERT_EQ(static_cast<std::size_t>(z0_dat.points), n);
  ASSERT_GE(z0_dat.steps.size(), 3u);
  const DatFile::Step* z0_dat_max = z0_dat.at_time(99999.0f);
  ASSERT_NE(z0_dat_max, nullptr);
  int in_channel = 0;
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t s = 0; s < 3; ++s) EXPECT_NEAR(z0_dat.steps[s].values[k], z0[s * n + k], 1e-5) << "node " << k + 1;
    EXPECT_NEAR(z0_dat_max->values[k], z0_max[k], 1e-5) << "node " << k + 1;
    if (!channel(nodes.x[k], nodes.y[k])) continue;
    ++in_channel;
    for (std::size_t s : {1u, 2u})
      EXPECT_NEAR(z0[s * n + k], kHazard, 0.005) << "node " << k + 1 << " step " << s;
    // The maximum is the front's, which passed higher than the settled flow.
    EXPECT_GE(z0_max[k], z0[2 * n + k] - 1e-4) << "node " << k + 1;
  }
  EXPECT_EQ(in_channel, 31 * 5);

  // The basin's first time above 0.15 m and its time above it, at every vertex of the basin.
  const std::vector<double> first = h5dump_values(xmdf, root + "Times/Time of First Depth > 0.150m/Values");
  const std::vector<double> above = h5dump_values(xmdf, root + "Times/Duration Above Depth 0.150m/Values");
  ASSERT_EQ(first.size(), n);
  ASSERT_EQ(above.size(), n);
  const DatFile times = read_dat(r.file(name + "_Times.dat"));
  ASSERT_EQ(times.fault, "");
  const DatFile::Step* first_dat = step_near(times, 100000.15);
  const DatFile::Step* above_dat = step_near(times, 200000.15);
  ASSERT_NE(first_dat, nullptr);
  ASSERT_NE(above_dat, nullptr);
  int in_basin = 0, on_edge = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!basin(nodes.x[k], nodes.y[k])) continue;
    ++in_basin;
    on_edge += nodes.x[k] == 0.0 || nodes.x[k] == 400.0;
    const std::string at = std::to_string(nodes.x[k]) + "," + std::to_string(nodes.y[k]);
    EXPECT_NEAR(first[k], kFirstTime, 0.01) << at;
    EXPECT_NEAR(first_dat->values[k], kFirstTime, 0.01) << at;
    EXPECT_NEAR(above[k], kDuration, 0.01) << at;
    EXPECT_NEAR(above_dat->values[k], kDuration, 0.01) << at;
  }
  EXPECT_EQ(in_basin, 41 * 4);
  EXPECT_EQ(on_edge, 8);

  // Minima in both formats on the classic scheme; neither holds any on the solver libraries.
  const std::string tree = program_output("h5dump -n '" + xmdf.string() + "'");
  EXPECT_EQ(tree.find(root + "Minimums") != std::string::npos, classic) << tree;
  const std::string told = name == "qt" ? "WARNING 2815 - Minimums not currently supported for Quadtree"
                                        : "WARNING 2320 - VELIX or GPU Solver ignoring Minimums";
  if (!classic) EXPECT_NE(r.console.find(told), std::string::npos) << r.console;
  const std::vector<fs::path> dats = dat_files(r, name);
  EXPECT_EQ(dats.size(), 10u);
  for (const fs::path& f : dats) {
    const DatFile d = read_dat(f);
    EXPECT_EQ(d.fault, "") << f.filename();
    const bool level_or_depth = f.filename() == name + "_h.dat" || f.filename() == name + "_d.dat";
    if (level_or_depth) EXPECT_EQ(d.at_time(-99999.0f) != nullptr, classic) << f.filename();
    if (!classic) EXPECT_EQ(d.at_time(-99999.0f), nullptr) << f.filename();
  }
  if (classic) {
    const std::vector<double> h_min = h5dump_values(xmdf, root + "Minimums/Water Level/Values");
    EXPECT_EQ(h_min.size(), n);
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ChannelBasin, ::testing::Values("classic", "grid", "qt"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The mesh's time of peak velocity: the classic scheme keeps it always; the solver libraries
// keep the time of their velocity maxima only with "Maximums Track Time" on. Where written,
// each vertex's time lies within the times of the cells around it (the ASCII grid of the
// cells' times beside it), and the front's peak runs down the channel.
struct PeakCase {
  const char* scheme;
  bool track_time;
};

class ChannelBasinPeaks : public ::testing::TestWithParam<PeakCase> {};

TEST_P(ChannelBasinPeaks, TheTimeOfPeakVelocityLiesWithinItsCellsAtEveryVertex) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const PeakCase c = GetParam();
  const std::string name = std::string(c.scheme) + (c.track_time ? "_tracked" : "_peaks");
  const ModelRun r = run_scheme(c.scheme, name, c.track_time ? "Maximums Track Time == ON\n" : "",
                                "Map Output Format == XMDF DAT ASC\nGrid Output Cell Size == 10\n");
  ASSERT_TRUE(finished_clean(r));
  const bool written = std::string(c.scheme) == "classic" || c.track_time;
  const std::string tree = program_output("h5dump -n '" + r.file(name + ".xmdf").string() + "'");
  ASSERT_EQ(tree.find("/" + name + "/Times/Time of Peak V\n") != std::string::npos, written) << tree;
  EXPECT_EQ(r.has("grids/" + name + "_TMax_V.asc"), written);
  if (!written) return;
  const MeshNodes nodes = read_2dm_nodes(r.file(name + ".2dm"));
  const std::vector<double> peak = h5dump_values(r.file(name + ".xmdf"), "/" + name + "/Times/Time of Peak V/Values");
  const AscGrid cells = read_asc(r.file("grids/" + name + "_TMax_V.asc"));
  ASSERT_EQ(peak.size(), nodes.size());
  int checked = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    double lo = 1e30, hi = -1e30;
    for (const double dx : {-5.0, 5.0})
      for (const double dy : {-5.0, 5.0}) {
        const double t = cells.at(nodes.x[k] + dx, nodes.y[k] + dy);
        if (t == cells.nodata) continue;
        lo = std::min(lo, t), hi = std::max(hi, t);
      }
    if (lo > hi) continue;
    ++checked;
    // The grid's times have three decimals.
    EXPECT_GE(peak[k], lo - 6e-4) << nodes.x[k] << "," << nodes.y[k];
    EXPECT_LE(peak[k], hi + 6e-4) << nodes.x[k] << "," << nodes.y[k];
    // The channel's water came in the first quarter hour, its front faster than the flow.
    if (channel(nodes.x[k], nodes.y[k])) EXPECT_LT(peak[k], 0.25) << nodes.x[k] << "," << nodes.y[k];
  }
  EXPECT_GE(checked, 41 * 7);
  // Along the channel's middle the front's peak arrives later the farther down it is.
  std::vector<std::pair<double, double>> middle;
  for (std::size_t k = 0; k < nodes.size(); ++k)
    if (nodes.y[k] == 30.0 && channel(nodes.x[k], nodes.y[k])) middle.emplace_back(nodes.x[k], peak[k]);
  std::sort(middle.begin(), middle.end());
  ASSERT_EQ(middle.size(), 31u);
  EXPECT_GT(middle.front().second, 0.005);
  for (std::size_t m = 5; m < middle.size(); m += 5)
    EXPECT_GT(middle[m].second, middle[m - 5].second) << "x " << middle[m].first;
}

INSTANTIATE_TEST_SUITE_P(Schemes, ChannelBasinPeaks,
                         ::testing::Values(PeakCase{"classic", false}, PeakCase{"grid", false}, PeakCase{"qt", false},
                                           PeakCase{"grid", true}, PeakCase{"qt", true}),
                         [](const ::testing::TestParamInfo<PeakCase>& i) {
                           return std::string(i.param.scheme) + (i.param.track_time ? "Tracked" : "Untracked");
                         });

// The speed along the channel's middle as its long profile records it every five minutes is the
// speed of the map's cells it crosses (the ASCII grid of the model's 10 m cells), while the
// front runs down the dry channel and once it has settled near the normal speed.
class ChannelBasinProfile : public ::testing::TestWithParam<const char*> {};

TEST_P(ChannelBasinProfile, TheSpeedProfileReadsTheMapsCellSpeed) {
  const std::string scheme = GetParam(), name = scheme + "_profile";
  const ModelRun r = run_scheme(scheme, name, "",
                                "End Time == 0.25\nMap Output Format == ASC\nMap Output Interval == 300\n"
                                "Grid Output Cell Size == 10\nTime Series Output Interval == 300\n"
                                "Read GIS LP == lp_L.mif\n");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::string> lines = r.lines(name + "_Centre_V.csv");
  ASSERT_EQ(lines.size(), 41u);  // the heading and the 40 cells from x = 5 to 395 m
  const std::vector<std::string> head = csv_cells(lines[0]);
  ASSERT_EQ(head.size(), 12u) << lines[0];
  int front = 0;
  for (int t = 0; t < 4; ++t) {
    const char* stamp[] = {"000_00", "000_05", "000_10", "000_15"};
    const AscGrid map = read_asc(r.file(std::string("grids/") + name + "_V_" + stamp[t] + ".asc"));
    ASSERT_DOUBLE_EQ(map.cell, 10.0);
    for (std::size_t l = 1; l < lines.size(); ++l) {
      const std::vector<std::string> c = csv_cells(lines[l]);
      ASSERT_EQ(c.size(), 12u) << lines[l];
      const double x = 5.0 + std::stod(c[2]), profile = std::stod(c[8 + static_cast<std::size_t>(t)]);
      const double cell = map.at(x, 35.0);
      EXPECT_NEAR(profile, cell, 0.0011) << "x " << x << " time " << stamp[t];
      if (t == 1 && cell > 0.0 && cell < 0.6) ++front;
      if (t == 3 && x > 100 && x < 300) EXPECT_NEAR(profile, kNormalSpeed, 0.03) << "x " << x;
    }
  }
  EXPECT_GE(front, 1) << "the front at five minutes";
}

INSTANTIATE_TEST_SUITE_P(Schemes, ChannelBasinProfile, ::testing::Values("classic", "grid"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The GUX high-resolution and corners-only meshes of the classic scheme keep the maxima of the
// level, depth, speed and hazards at their points: those go to both files whole, and no other
// type opens a maxima step it could not fill (the energy's once ended its .dat file with a
// step head and flags and no values).
class ChannelBasinMeshPoints : public ::testing::TestWithParam<const char*> {};

TEST_P(ChannelBasinMeshPoints, EveryDatFileIsWholeAndTheMaximaHoldTheirValues) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const std::string format = GetParam();
  const std::string name = format.find("CORNERS") != std::string::npos ? "corners" : "high_res";
  const ModelRun r = run_scheme("classic", name, "", "Map Output Format == " + format + " XMDF DAT\n");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<fs::path> dats = dat_files(r, name);
  ASSERT_EQ(dats.size(), 10u);
  std::map<std::string, DatFile> read;
  for (const fs::path& f : dats) {
    DatFile d = read_dat(f);
    EXPECT_EQ(d.fault, "") << f.filename();
    read.emplace(f.filename().string(), std::move(d));
  }
  // The statistics each file holds after its three output times.
  const auto statistics = [&](const std::string& suffix) {
    std::vector<float> out;
    for (const DatFile::Step& s : read.at(name + suffix).steps)
      if (std::fabs(s.time) > 9e4 && s.time < 9e5) out.push_back(s.time);
    return out;
  };
  EXPECT_EQ(statistics("_h.dat"), (std::vector<float>{99999.0f, -99999.0f}));
  EXPECT_EQ(statistics("_Z0.dat"), std::vector<float>{99999.0f});
  EXPECT_TRUE(statistics("_E.dat").empty());
  EXPECT_TRUE(statistics("_F.dat").empty());
  const fs::path xmdf = r.file(name + ".xmdf");
  EXPECT_EQ(xmdf_complaints(xmdf, name), "");
  const std::string tree = program_output("h5dump -n '" + xmdf.string() + "'");
  EXPECT_EQ(tree.find("/" + name + "/Maximums/Energy"), std::string::npos) << tree;
  const DatFile& z0 = read.at(name + "_Z0.dat");
  const std::vector<double> z0_max = h5dump_values(xmdf, "/" + name + "/Maximums/Z0/Values");
  ASSERT_EQ(z0_max.size(), static_cast<std::size_t>(z0.points));
  const DatFile::Step* z0_dat_max = z0.at_time(99999.0f);
  ASSERT_NE(z0_dat_max, nullptr);
  const MeshNodes points = read_2dm_nodes(r.file(name + ".2dm"));
  ASSERT_EQ(points.size(), z0_max.size());
  int in_channel = 0;
  for (std::size_t k = 0; k < z0_max.size(); ++k) {
    EXPECT_NEAR(z0_dat_max->values[k], z0_max[k], 1e-5) << k;
    if (!channel(points.x[k], points.y[k])) continue;
    ++in_channel;
    EXPECT_GT(z0_max[k], kHazard - 0.005) << points.x[k] << "," << points.y[k];
  }
  EXPECT_GE(in_channel, 31 * 5);
}

INSTANTIATE_TEST_SUITE_P(Meshes, ChannelBasinMeshPoints, ::testing::Values("GUX HIGH RES", "GUX HIGH RES CORNERS ONLY"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param).find("CORNERS") != std::string::npos ? "CornersOnly" : "HighRes";
                         });

}  // namespace
}  // namespace kivran::testing
