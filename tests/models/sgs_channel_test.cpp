// Sub-grid sampling of a trapezoidal channel through the console program: a 40 by 5 grid of
// 20 m cells over a 1 m raster (base 4 m, side slopes 1:2, 1.5 m deep below the floodplain,
// falling 1 in 1000 to the east from a thalweg of 10.8 m; centre line at y = 47 m, on no
// cell line). The raster's nodes lie on whole metres, so that every kink of the section is
// a node and the raster holds the section exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

double channel(double s, double t) {
  const double r = std::fabs(t - 47.0);
  return 10.8 - 0.001 * s + std::clamp((r - 2.0) / 2.0, 0.0, 1.5);
}

// The channel on 1 m cells, its frame turned by `degrees` about the origin.
void write_raster(const fs::path& file, double degrees, int xll, int yll, int ncols, int nrows) {
  const double a = degrees * std::acos(-1.0) / 180.0, c = std::cos(a), s = std::sin(a);
  std::ofstream f(file);
  f << "ncols " << ncols << "\nnrows " << nrows << "\nxllcorner " << xll - 0.5 << "\nyllcorner " << yll - 0.5
    << "\ncellsize 1\nNODATA_value -9999\n";
  f.setf(std::ios::fixed);
  f.precision(4);
  for (int r = nrows - 1; r >= 0; --r) {
    const double y = yll + r;
    for (int k = 0; k < ncols; ++k) {
      const double x = xll + k;
      f << channel(x * c + y * s, -x * s + y * c) << (k + 1 < ncols ? ' ' : '\n');
    }
  }
}

// The model's copy with its two rasters.
fs::path channel_model() {
  const fs::path dir = scratch_dir() / "sgs_channel";
  fs::copy(data_dir() / "sgs_channel", dir, fs::copy_options::recursive);
  write_raster(dir / "channel.asc", 0, -20, -20, 842, 142);
  write_raster(dir / "rotated.asc", 30, -90, -30, 820, 550);
  // A cache counts only when it is newer than its raster by the clock's second, and a run
  // can now end within the second its raster was written: the rasters are made an hour old,
  // as a modeller's would be.
  for (const char* raster : {"channel.asc", "rotated.asc"})
    fs::last_write_time(dir / raster, fs::file_time_type::clock::now() - std::chrono::hours(1));
  return dir;
}

// The Zpt check layer's points as ogrinfo lists them, by (n, m, type).
using Key = std::tuple<int, int, std::string>;
std::map<Key, std::map<std::string, double>> zpt_points(const fs::path& layer) {
  std::map<Key, std::map<std::string, double>> points;
  std::istringstream in(program_output("ogrinfo -q -al '" + layer.string() + "'"));
  std::map<std::string, double> f;
  std::string type;
  auto keep = [&] {
    if (f.count("n") != 0) points[{static_cast<int>(f["n"]), static_cast<int>(f["m"]), type}] = f;
    f.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("OGRFeature(", 0) == 0) keep();
    const std::size_t eq = line.find(" = "), paren = line.find(" (");
    if (eq == std::string::npos || paren == std::string::npos || paren > eq) continue;
    const std::string name = line.substr(line.find_first_not_of(' '), paren - line.find_first_not_of(' '));
    if (name == "Type")
      type = line.substr(eq + 3);
    else
      f[name] = std::stod(line.substr(eq + 3));
  }
  keep();
  return points;
}

// Statistics of an element's samples worked by hand from the section: Method A samples the
// centres of 20 x 20 sub-cells (half metres, between raster nodes), Method B the 21 x 21
// lattice of whole metres with the element's edges; the centre is the section at the
// element's reference point. Cell (3, 5) spans x 80..100, y 40..60 across the channel: its
// lowest sample is the base at its east side (10.8 - 0.0995 for A, 10.8 - 0.1 for B).
struct HandPoint {
  int n, m;
  const char* type;
  double zmin, mean, median, centre;
};
constexpr HandPoint kMethodA[] = {
    {3, 5, "C", 10.7005, 11.685, 12.2005, 11.21},   // across the channel
    {3, 30, "C", 10.2005, 11.185, 11.7005, 10.71},  // 500 m downstream
    {2, 12, "C", 12.0605, 12.07, 12.0705, 12.07},   // floodplain only
    {3, 5, "U", 10.7, 11.675, 12.2, 11.2},          // x = 100 across the channel
    {3, 5, "V", 12.2005, 12.21, 12.2105, 12.21},    // y = 60 along the floodplain
};
constexpr HandPoint kMethodB[] = {
    {3, 5, "C", 10.7, 11.71, 12.202, 11.21},  {3, 30, "C", 10.2, 11.21, 11.702, 10.71},
    {2, 12, "C", 12.06, 12.07, 12.07, 12.07}, {3, 5, "U", 10.7, 11.7, 12.2, 11.2},
    {3, 5, "V", 12.2, 12.21, 12.21, 12.21},
};

void expect_points(const fs::path& layer, std::span<const HandPoint> hand, double tolerance) {
  const auto points = zpt_points(layer);
  for (const HandPoint& h : hand) {
    const auto it = points.find({h.n, h.m, h.type});
    ASSERT_NE(it, points.end()) << h.type << " " << h.n << "," << h.m;
    const auto& f = it->second;
    const std::string at = std::string(h.type) + " (" + std::to_string(h.n) + ", " + std::to_string(h.m) + ")";
    EXPECT_NEAR(f.at("Zmin"), h.zmin, tolerance) << at;
    EXPECT_NEAR(f.at("ZAvg"), h.mean, tolerance) << at;
    EXPECT_NEAR(f.at("ZMed"), h.median, tolerance) << at;
    EXPECT_NEAR(f.at("ZExact"), h.centre, tolerance) << at;
  }
}

bool tested_ok(const ModelRun& r, const std::string& name) {
  return r.text("_ KIVRAN Simulations.log").find("Tested OK: " + name) != std::string::npos;
}

// The layer's values carry three decimals.
constexpr double kLayerDigits = 0.0011;

TEST(SgsChannel, CheckRunShowsEachElementsSamplesAndTheCacheGivesThemAgain) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const fs::path dir = channel_model();
  const ModelRun a = run_model_in(dir, "method_a.kcf");
  ASSERT_EQ(a.status, 0) << a.console;
  EXPECT_TRUE(tested_ok(a, "method_a"));
  EXPECT_EQ(a.console.find("ERROR"), std::string::npos);
  EXPECT_NE(a.console.find("Number of sampling points for face: 20, for cell: 400"), std::string::npos);
  expect_points(dir / "check/method_a_zpt_check.mif", kMethodA, kLayerDigits);
  const std::string first = a.text("check/method_a_zpt_check.mid");

  // The second run takes the elements from the cache beside the raster.
  const ModelRun again = run_model_in(dir, "method_a.kcf");
  ASSERT_EQ(again.status, 0) << again.console;
  EXPECT_NE(again.console.find("Checking SGS sampling information in SGS xf file..."), std::string::npos);
  EXPECT_EQ(again.console.find("Interpolating SGS elevations"), std::string::npos);
  EXPECT_EQ(again.text("check/method_a_zpt_check.mid"), first);

  // The map's cut-off level of each cell (its lowest sample plus its cut-off depth): by
  // default a cell shows wet once the water stands above its centre sample.
  const auto exact = zpt_points(dir / "check/method_a_grd_check.mif");
  for (const HandPoint& h : kMethodA) {
    if (std::string(h.type) != "C") continue;
    EXPECT_NEAR(exact.at({h.n, h.m, ""}).at("Z_Map_Cutoff"), h.centre, kLayerDigits) << h.n << "," << h.m;
  }
  // At the level half of it is wet: the floodplain cell (2, 12) falls 0.0195 m across its
  // samples (12.07975 to 12.06025), so its middle, 12.070.
  std::ofstream(dir / "half_wet.kcf") << read_text(dir / "method_a.kcf") << "Map Cutoff SGS == PERCENTILE | 50\n";
  const ModelRun half = run_model_in(dir, "half_wet.kcf");
  ASSERT_EQ(half.status, 0) << half.console;
  EXPECT_NEAR(zpt_points(dir / "check/half_wet_grd_check.mif").at({2, 12, ""}).at("Z_Map_Cutoff"), 12.070,
              kLayerDigits);
}

TEST(SgsChannel, MethodBAndTheTurnedCopySampleTheSameSection) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const fs::path dir = channel_model();
  const ModelRun b = run_model_in(dir, "method_b.kcf");
  ASSERT_EQ(b.status, 0) << b.console;
  EXPECT_TRUE(tested_ok(b, "method_b"));
  EXPECT_NE(b.console.find("Number of sampling points for face: 21, for cell: 441"), std::string::npos);
  expect_points(dir / "check/method_b_zpt_check.mif", kMethodB, kLayerDigits);
  // Turned by 30 degrees the samples fall between the raster's nodes: the statistics come
  // from the raster's triangles, close to the section's.
  const ModelRun t = run_model_in(dir, "rotated.kcf");
  ASSERT_EQ(t.status, 0) << t.console;
  EXPECT_TRUE(tested_ok(t, "rotated"));
  expect_points(dir / "check/rotated_zpt_check.mif", kMethodA, 0.04);
}

// A culvert along the channel whose two ends lie 0.4 m below the lowest ground of their cells
// (3, 16) and (3, 17), each end joined to its cell by a Z-flagged SX line: the cells go down
// to the inverts less the wet/dry depth. SX Z flag Method A flattens them there; Method B
// moves every statistic of their samples down by the same amount. Their samples by hand
// (Method B): lowest at the cell's east edge, centre, mean, median and highest.
TEST(SgsChannel, SxZFlagsTakeTheLoweredCellsSamplesDown) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  struct End {
    int m;
    double invert, zmin, centre, mean, median, max;
  };
  constexpr End kEnds[] = {{16, 10.08, 10.48, 10.99, 11.49, 11.982, 12.0},
                           {17, 10.06, 10.46, 10.97, 11.47, 11.962, 11.98}};
  const fs::path dir = channel_model();
  for (const bool flat : {true, false}) {
    const std::string name = flat ? "sx_a" : "sx_b";
    const ModelRun r = run_model_in(dir, name + ".kcf");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(tested_ok(r, name));
    const std::string klf = r.text(name + ".klf");
    const std::string lowered = "WARNING 2118 - Lowered SX ZC Zpt by 0.40m to 1D node bed level.";
    EXPECT_NE(klf.find(lowered), klf.rfind(lowered)) << name << ": both ends";
    const auto points = zpt_points(dir / ("check/" + name + "_zpt_check.mif"));
    for (const End& e : kEnds) {
      const auto& f = points.at({3, e.m, "C"});
      const double zmin = f.at("Zmin"), drop = e.zmin - zmin;
      EXPECT_LT(zmin, e.invert) << name << " " << e.m;
      EXPECT_NEAR(zmin, e.invert, 0.005) << name << " " << e.m;
      for (const auto& [field, hand] :
           {std::pair{"ZExact", e.centre}, {"ZAvg", e.mean}, {"ZMed", e.median}, {"ZMax", e.max}})
        EXPECT_NEAR(f.at(field), flat ? zmin : hand - drop, kLayerDigits) << name << " " << e.m << " " << field;
    }
  }
}

// A GIS Zpt region (x 301..359, y 35..65) fills three cells of the channel, (3, 16) to
// (3, 18), to 12 m. By hand, the elements it changes: the 3 cells, 2 u-faces, 6 v-faces and
// 4 corners whose reference points lie inside, the 6 cells beside those v-faces and the 4
// u-faces beside those corners: 25. Each listed cell is rebuilt from its nine Zpts weighted
// 1-2-1 by 1-2-1; the western cell keeps the unlisted u-face at x = 300 (11.0 m, twice in
// its 16 values; its western corners at y = 40 and 60 sit at 12.0 m on the raster too) and
// the eastern one the u-face at x = 360 (10.94 m, twice) and its eastern corners (11.94 m,
// once each). The region's two
// ends leave a u-face below the higher of its cells: CHECK 3520.
TEST(SgsChannel, ZptRegionRebuildsTheElementsItFillsAndTheFaceCheckFindsItsEnds) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const fs::path dir = channel_model();
  const ModelRun r = run_model_in(dir, "zpt_region.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(tested_ok(r, "zpt_region"));
  const std::string klf = r.text("zpt_region.klf");
  EXPECT_NE(klf.find("\nGIS Zpts Regions modified 25 SGS Zpts\n"), std::string::npos);
  constexpr HandPoint kRebuilt[] = {
      {3, 16, "C", 11.0, (14 * 12 + 2 * 11.0) / 16.0, 12, 12},
      {3, 17, "C", 12, 12, 12, 12},
      {3, 18, "C", 10.94, (12 * 12 + 2 * 11.94 + 2 * 10.94) / 16.0, 12, 12},
      {3, 15, "C", 10.5, 11.51, 12.002, 11.01},  // outside: sampled from the raster as before
  };
  expect_points(dir / "check/zpt_region_zpt_check.mif", kRebuilt, kLayerDigits);
  // Warning OFF: one summary line. The run without the region has none.
  const std::string summary = "CHECK 3520 - Found SGS cell face that has minimum Face elevation lower";
  EXPECT_NE(klf.find(summary), std::string::npos);
  EXPECT_EQ(klf.find(summary), klf.rfind(summary));
  // Warning ON: each face, strict: the faces at equal height along the channel stay silent.
  std::ofstream(dir / "zpt_warn.kcf") << read_text(dir / "zpt_region.kcf") << "SGS Face Elevation Warning == ON\n";
  const ModelRun w = run_model_in(dir, "zpt_warn.kcf");
  ASSERT_EQ(w.status, 0) << w.console;
  const std::string wl = w.text("zpt_warn.klf");
  std::size_t faces = 0;
  for (std::size_t at = 0; (at = wl.find("CHECK 3520 - Minimum U elevation", at)) != std::string::npos; ++at) ++faces;
  EXPECT_EQ(faces, 2u);
  EXPECT_NE(wl.find("ZCmin left =       10.500, ZUmin =       10.500, ZCmin right =       11.000"), std::string::npos);
  EXPECT_NE(wl.find("ZCmin left =       10.940, ZUmin =       10.440, ZCmin right =       10.420"), std::string::npos);
  EXPECT_EQ(wl.find(summary), std::string::npos);
}

// The volume below a level along the reach: the section's area at the depth on the centre
// line, integrated over x (by Simpson's rule on 800 intervals, exact for these pieces).
double hand_volume(double level) {
  auto area = [](double d) {
    if (d <= 0) return 0.0;
    if (d <= 1.5) return d * (4 + 2 * d);  // base 4, top 4 + 4d
    return 1.5 * 7 + (d - 1.5) * 100;
  };
  const int n = 800;
  double v = 0;
  for (int k = 0; k <= n; ++k) {
    const double x = 800.0 * k / n, w = (k == 0 || k == n) ? 1 : (k % 2 ? 4 : 2);
    v += w * area(level - (10.8 - 0.001 * x));
  }
  return v * (800.0 / n) / 3;
}

std::vector<double> total_volume(const ModelRun& r, const std::string& name) {
  return csv_columns(r.lines(name + "_MB_VELIX.csv"))["Total V"];
}

// The channel as a TIN of its kinks (exact everywhere), sampled every metre and every half
// metre by Method B: the samples fall on the raster's nodes or halfway between them, where
// the raster is linear along the section, so every element's statistics are the raster
// run's at the same distance. Corners on the grid's north edge are left out: their sample
// boxes reach half a cell beyond the last row, which the TIN's triangles do not visit.
TEST(SgsChannel, TinOfTheChannelSamplesAsTheRasterDoes) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const fs::path dir = channel_model();
  const ModelRun raster = run_model_in(dir, "method_b.kcf");
  ASSERT_EQ(raster.status, 0) << raster.console;
  // Half the distance as well: the raster's and the TIN's lattices still coincide.
  const std::string half = "SGS Sample Distance == 0.5 | 64\n";
  std::string channel05 = read_text(dir / "channel.kgc"), tin05 = read_text(dir / "tin_b.kgc");
  channel05.insert(channel05.find("Read Grid Zpt"), half);
  tin05.replace(tin05.find("SGS Sample Distance == 1\n"), std::string("SGS Sample Distance == 1\n").size(), half);
  std::ofstream(dir / "channel05.kgc") << channel05;
  std::ofstream(dir / "tin_b05.kgc") << tin05;
  for (const auto& [run, kgc] : {std::pair<std::string, std::string>{"method_b05", "channel05"}, {"tin_b05", "tin_b05"}}) {
    std::string kcf = read_text(dir / "method_b.kcf");
    kcf.replace(kcf.find("channel.kgc"), std::string("channel.kgc").size(), kgc + ".kgc");
    std::ofstream(dir / (run + ".kcf")) << kcf;
  }
  for (const auto& [raster_run, tin_run, counts] :
       {std::tuple<std::string, std::string, std::string>{"method_b", "tin_b", "face: 21, for cell: 441"},
        {"method_b05", "tin_b05", "face: 41, for cell: 1681"}}) {
    SCOPED_TRACE(tin_run);
    if (raster_run != "method_b") {
      const ModelRun again = run_model_in(dir, raster_run + ".kcf");
      ASSERT_EQ(again.status, 0) << again.console;
    }
    const ModelRun tin = run_model_in(dir, tin_run + ".kcf");
    ASSERT_EQ(tin.status, 0) << tin.console;
    EXPECT_TRUE(tested_ok(tin, tin_run));
    EXPECT_NE(tin.console.find("Number of sampling points for " + counts), std::string::npos);
    const auto r = zpt_points(dir / "check" / (raster_run + "_zpt_check.mif"));
    const auto t = zpt_points(dir / "check" / (tin_run + "_zpt_check.mif"));
    int compared = 0;
    for (const auto& [key, f] : r) {
      if (std::get<2>(key) == "H" && std::get<0>(key) == 5) continue;
      const auto it = t.find(key);
      ASSERT_NE(it, t.end()) << std::get<2>(key) << " " << std::get<0>(key) << "," << std::get<1>(key);
      // Within a millimetre, as the layer's three decimals round it.
      for (const char* field : {"Zmin", "ZAvg", "ZMed", "ZExact"})
        EXPECT_NEAR(it->second.at(field), f.at(field), kLayerDigits)
            << std::get<2>(key) << " " << std::get<0>(key) << "," << std::get<1>(key) << " " << field;
      ++compared;
    }
    EXPECT_GT(compared, 800);
  }
  const auto r = zpt_points(dir / "check/method_b_zpt_check.mif");

  // Over the western half only (to x = 410, mid-way through column 21): east of it the
  // raster's ground stays exactly; then 0.5 m added over the same half shifts the wholly
  // covered elements and rebuilds column 21, of whose 21 sample columns 11 are covered (its
  // centre, on the TIN's edge, is covered too); a TIN beyond the domain changes nothing.
  const ModelRun west = run_model_in(dir, "tin_west.kcf");
  ASSERT_EQ(west.status, 0) << west.console;
  const auto w = zpt_points(dir / "check/tin_west_zpt_check.mif");
  for (const auto& [key, f] : r) {
    if (std::get<1>(key) < 22) continue;
    for (const char* field : {"Zmin", "ZAvg", "ZMed", "ZExact"})
      EXPECT_EQ(w.at(key).at(field), f.at(field)) << std::get<2>(key) << " " << std::get<1>(key) << " " << field;
  }
  for (const Key& key : {Key{1, 5, "C"}, Key{3, 5, "C"}, Key{3, 5, "U"}, Key{2, 12, "V"}})
    for (const char* field : {"Zmin", "ZAvg", "ZMed", "ZExact"})
      EXPECT_NEAR(w.at(key).at(field), r.at(key).at(field) + 0.5, kLayerDigits) << std::get<1>(key) << " " << field;
  const auto& part = w.at({1, 21, "C"});
  EXPECT_NEAR(part.at("ZAvg"), r.at({1, 21, "C"}).at("ZAvg") + 0.5 * 11 / 21, kLayerDigits);
  EXPECT_NEAR(part.at("Zmin"), r.at({1, 21, "C"}).at("Zmin"), kLayerDigits);
  EXPECT_NEAR(part.at("ZExact"), r.at({1, 21, "C"}).at("ZExact") + 0.5, kLayerDigits);
  const std::string klf = west.text("tin_west.klf");
  EXPECT_NE(klf.find("CHECK 3505 - SGS TIN outside model domain. Skipping..."), std::string::npos);

  // The closed channel holds the same water from the TIN as from the raster.
  const ModelRun still_tin = run_model_in(dir, "still_tin.kcf", "-b -nmb");
  ASSERT_EQ(still_tin.status, 0) << still_tin.console;
  const ModelRun still_b = run_model_in(dir, "still_b.kcf", "-b -nmb");
  ASSERT_EQ(still_b.status, 0) << still_b.console;
  const double v_tin = total_volume(still_tin, "still_tin").front(), v_raster = total_volume(still_b, "still_b").front();
  EXPECT_NEAR(v_tin, v_raster, 0.001 * v_raster);
}

// A bank, a raised strip and a filled stretch on the closed channel standing at 10.9 m:
// - the Z shape's thin line at x = 510 takes the u-faces along x = 520, the nearest cell
//   side: the 5 u-faces of column 26 and the 2 end corners of each, 15 entries, rebuilt flat
//   at 12.79 m (1 m above the floodplain there);
// - the ADD region (x 601..659, y 61..79) shifts by 0.2 m the 3 cells and 2 u-faces whose
//   reference points lie inside, statistics and all;
// - the filled stretch (x 301..359) empties the channel there: the start volume falls by
//   the section's water over those 60 m, by hand; the bank's faces hold none.
TEST(SgsChannel, BankRaisedStripAndFilledStretchFollowTheirElements) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const fs::path dir = channel_model();
  const ModelRun base = run_model_in(dir, "method_b.kcf");
  ASSERT_EQ(base.status, 0) << base.console;
  const ModelRun still = run_model_in(dir, "still_b.kcf", "-b -nmb");
  ASSERT_EQ(still.status, 0) << still.console;
  const ModelRun r = run_model_in(dir, "zsh_bank.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string klf = r.text("zsh_bank.klf");
  // The Z shape's sub-grid points are counted, and room made for them, before it is read.
  for (const char* line : {"Checking temporary memory request for Z_SHAPE SGS arrays...\n",
                           "\nZ_SHAPE modified 15 SGS Zpts\n", "\nGIS Zpts Regions modified 5 SGS Zpts\n",
                           "\nGIS Zpts Regions modified 25 SGS Zpts\n"})
    EXPECT_NE(klf.find(line), std::string::npos) << line;
  const auto before = zpt_points(dir / "check/method_b_zpt_check.mif");
  const auto after = zpt_points(dir / "check/zsh_bank_zpt_check.mif");
  for (int n = 0; n <= 5; ++n) {
    const Key corner{n, 26, "H"}, face{n, 26, "U"};
    for (const char* field : {"Zmin", "ZAvg", "ZMed", "ZExact"}) {
      EXPECT_NEAR(after.at(corner).at(field), 12.79, kLayerDigits) << n << " " << field;
      if (n >= 1) EXPECT_NEAR(after.at(face).at(field), 12.79, kLayerDigits) << n << " " << field;
    }
    // The cells beside the bank keep their samples.
    if (n >= 1)
      EXPECT_EQ(after.at({n, 26, "C"}).at("ZAvg"), before.at({n, 26, "C"}).at("ZAvg")) << n;
  }
  for (const Key& key : {Key{4, 31, "C"}, Key{4, 32, "C"}, Key{4, 33, "C"}, Key{4, 31, "U"}, Key{4, 32, "U"}})
    for (const char* field : {"Zmin", "ZAvg", "ZMed", "ZExact"})
      EXPECT_NEAR(after.at(key).at(field), before.at(key).at(field) + 0.2, kLayerDigits)
          << std::get<2>(key) << " " << std::get<1>(key) << " " << field;
  EXPECT_EQ(after.at({4, 34, "C"}).at("ZAvg"), before.at({4, 34, "C"}).at("ZAvg"));
  // The section's area at depth d = 10.9 - (10.8 - x / 1000) is d (4 + 2 d), integrated
  // over x from 300 to 360 (d from 0.4 to 0.46): exact by Simpson's rule for a quadratic.
  const auto area = [](double x) {
    const double d = 0.1 + 0.001 * x;
    return d * (4 + 2 * d);
  };
  const double taken = (area(300) + 4 * area(330) + area(360)) * 60 / 6;
  const double v0 = total_volume(still, "still_b").front(), v = total_volume(r, "zsh_bank").front();
  EXPECT_NEAR(v, v0 - taken, 0.005 * v0) << v0 << " " << v << " " << taken;
}

// A flat pad at 12.5 m (x 399..481, y 19..81, NO MERGE) across the channel. On the fixed
// grid every element whose point lies inside takes the pad's level. Sampled by Method B every
// metre, the pad's TIN covers wholly the cells of rows 2..4, columns 21..24, the u-faces
// x = 400..480 and the v-faces y = 20..80 between them, and the corners y = 40, 60 (a corner's
// box reaches 10 m about it): all their statistics sit at 12.5 m. By hand it touches 99
// elements: 6 by 5 cells (columns 20..25 and rows 1..5 hold samples at 399..481 and 19..81),
// 5 u-face columns by 5 rows, 4 v-face rows by 6 columns and 5 by 4 corners.
TEST(SgsChannel, FlatPadRegionSetsItsLevelOnTheGridAndInTheSamples) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const fs::path dir = channel_model();
  const ModelRun grid = run_model_in(dir, "pad_grid.kcf");
  ASSERT_EQ(grid.status, 0) << grid.console;
  const auto fixed = zpt_points(dir / "check/pad_grid_zpt_check.mif");
  struct Block {
    const char* type;
    int n0, n1, m0, m1;
  };
  const auto each = [](std::initializer_list<Block> blocks, const auto& check) {
    for (const Block& b : blocks)
      for (int n = b.n0; n <= b.n1; ++n)
        for (int m = b.m0; m <= b.m1; ++m) check(Key{n, m, b.type});
  };
  const auto at = [](const Key& k) {
    return std::string(std::get<2>(k)) + " (" + std::to_string(std::get<0>(k)) + ", " + std::to_string(std::get<1>(k)) + ")";
  };
  // The grid solver's faces and corners are the mean of the cells beside them (12.205 m at
  // x = 400, 12.19 m at the corner x = 420, y = 80 on the rim): those within the pad stand at
  // its level.
  each({{"C", 2, 4, 21, 24}, {"U", 2, 4, 21, 23}, {"V", 2, 3, 21, 24}, {"H", 2, 3, 21, 23}},
       [&](const Key& k) { EXPECT_NEAR(fixed.at(k).at("Elevation"), 12.5, kLayerDigits) << at(k); });
  // The floodplain beside the pad keeps the raster's plane, 12.3 m less 1 in 1000.
  EXPECT_NEAR(fixed.at({1, 21, "C"}).at("Elevation"), 11.89, kLayerDigits);
  EXPECT_NEAR(fixed.at({5, 24, "C"}).at("Elevation"), 11.83, kLayerDigits);

  const ModelRun base = run_model_in(dir, "method_b.kcf");
  ASSERT_EQ(base.status, 0) << base.console;
  const ModelRun r = run_model_in(dir, "pad_b.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(tested_ok(r, "pad_b"));
  EXPECT_NE(r.text("pad_b.klf").find("\nShape modified 99 SGS points\n"), std::string::npos);
  const auto before = zpt_points(dir / "check/method_b_zpt_check.mif");
  const auto after = zpt_points(dir / "check/pad_b_zpt_check.mif");
  each({{"C", 2, 4, 21, 24}, {"U", 2, 4, 20, 24}, {"V", 1, 4, 21, 24}, {"H", 2, 3, 21, 23}}, [&](const Key& k) {
    for (const char* field : {"Zmin", "ZAvg", "ZMed", "ZMax", "ZExact"})
      EXPECT_NEAR(after.at(k).at(field), 12.5, kLayerDigits) << at(k) << " " << field;
  });
  // A cell the pad covers in part keeps its own lowest sample and gains the pad's level.
  EXPECT_EQ(after.at({1, 21, "C"}).at("Zmin"), before.at({1, 21, "C"}).at("Zmin"));
  EXPECT_NEAR(after.at({1, 21, "C"}).at("ZMax"), 12.5, kLayerDigits);
  // Beyond the pad's reach nothing moves.
  each({{"C", 1, 5, 19, 19}, {"C", 1, 5, 26, 26}, {"U", 1, 5, 19, 19}, {"U", 1, 5, 25, 25}},
       [&](const Key& k) { EXPECT_EQ(after.at(k).at("ZAvg"), before.at(k).at("ZAvg")) << at(k); });
}

// A GIS Zpt region at 13 m along the north edge (x 301..359, y 61..99) over rows 4 and 5:
// the floodplain is the same plane in both rows and the region meets each row's cells alike,
// so the last row's elements are rebuilt just as row 4's. By hand it lists 6 cells, 4 u-faces,
// the 3 v-faces at y = 80 and the 2 corners there: 15.
TEST(SgsChannel, ZptRegionRebuildsTheLastRowLikeTheRowBelow) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const fs::path dir = channel_model();
  const ModelRun base = run_model_in(dir, "method_b.kcf");
  ASSERT_EQ(base.status, 0) << base.console;
  const ModelRun r = run_model_in(dir, "zpt_north.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.text("zpt_north.klf").find("\nGIS Zpts Regions modified 15 SGS Zpts\n"), std::string::npos);
  const auto before = zpt_points(dir / "check/method_b_zpt_check.mif");
  const auto after = zpt_points(dir / "check/zpt_north_zpt_check.mif");
  for (const char* type : {"C", "U"})
    for (int m = 16; m <= 18; ++m) {
      if (std::string(type) == "U" && m == 18) continue;  // x = 360 lies outside
      const Key last{5, m, type}, below{4, m, type};
      for (const char* field : {"Zmin", "ZAvg", "ZMed", "ZMax", "ZExact"})
        EXPECT_EQ(after.at(last).at(field), after.at(below).at(field)) << type << " " << m << " " << field;
      EXPECT_NEAR(after.at(last).at("ZMed"), 13.0, kLayerDigits) << type << " " << m;
      EXPECT_GT(after.at(last).at("ZAvg"), before.at(last).at("ZAvg") + 0.5) << type << " " << m;
    }
}

// The water that Method A's samples hold at a level, by hand: every 20 m cell is cut into
// m x m sub-cells, each standing for its share of the cell at the ground in its centre.
double centre_samples_volume(double level, int m) {
  const double sd = 20.0 / m;
  double v = 0;
  for (int cj = 0; cj < 40; ++cj)
    for (int ci = 0; ci < 5; ++ci)
      for (int a = 0; a < m; ++a)
        for (int b = 0; b < m; ++b)
          v += std::max(0.0, level - channel(cj * 20 + (a + 0.5) * sd, ci * 20 + (b + 0.5) * sd));
  return v * sd * sd;
}

// The closed channel's volume, from two sources worked by hand. The samples: a sub-cell
// whose ground crosses the water's edge holds the water at its centre's depth, so at 1 m the
// samples hold 1.9 % less than the section at 10.9 m (where the reach is shallow and its
// banks' feet a large share of its width); at 0.5 m 0.4 % less at 10.9 m, 0.1 % at 11.5 m,
// and nothing less once the floodplain is under water. The storage curve: a power law of the stored
// volume fitted to fifteen levels of the samples' water, which the model's first volume
// follows within 0.8 % (at 0.5 m: -0.4 % at 10.9 m, +0.7 % at 11.5 m; at 12.5 m the fit
// stands 0.027 m above the highest sample when the cell is full, so every channel cell holds
// that much less: -0.8 %). Together: -2.2 % at 1 m; -0.9 %, +0.6 % and -0.8 % at 0.5 m.
TEST(SgsChannel, StillWaterHoldsTheSectionsVolume) {
  const fs::path dir = channel_model();
  const double hold = KIVRAN_DOUBLE ? 1e-6 : 1e-4;
  // At the raster's spacing, then at half of it: the cache's distance no longer matches, so
  // the raster is sampled again, and the storage comes closer to the section's.
  const ModelRun coarse = run_model_in(dir, "still_109_1m.kcf", "-b -nmb");
  ASSERT_EQ(coarse.status, 0) << coarse.console;
  const ModelRun fine = run_model_in(dir, "still_109.kcf", "-b -nmb");
  ASSERT_EQ(fine.status, 0) << fine.console;
  EXPECT_NE(fine.text("still_109.klf")
                .find("WARNING 3522 - SGS sampling method and/or distance are different from XF file. Trying to read "
                      "the original file..."),
            std::string::npos);
  const double exact = hand_volume(10.9);
  const double v_coarse = total_volume(coarse, "still_109_1m").front(), v_fine = total_volume(fine, "still_109").front();
  // The fine run left its own curves in the cache: the coarse run again refuses them and
  // samples at 1 m once more, to the bit of its first run, and a run after it reads them back.
  for (const char* again : {"refused", "read"}) {
    SCOPED_TRACE(again);
    const ModelRun r = run_model_in(dir, "still_109_1m.kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    const bool refused = std::string(again) == "refused";
    EXPECT_EQ(r.console.find("SGS Distance does not match.") != std::string::npos, refused);
    EXPECT_EQ(r.text("still_109_1m.klf").find("WARNING 3522") != std::string::npos, refused);
    EXPECT_NE(r.console.find("Checking SGS sampling information in SGS xf file..."), std::string::npos);
    EXPECT_EQ(total_volume(r, "still_109_1m").front(), v_coarse);
  }
  EXPECT_LT(std::fabs(v_fine - exact), std::fabs(v_coarse - exact)) << v_coarse << " " << v_fine << " " << exact;
  EXPECT_NEAR(v_coarse, centre_samples_volume(10.9, 20), 0.008 * v_coarse);
  EXPECT_NEAR(v_coarse, exact, 0.025 * exact);
  for (const auto& [name, level] : {std::pair{"still_109", 10.9}, {"still_115", 11.5}, {"still_125", 12.5}}) {
    const ModelRun r = std::string(name) == "still_109" ? fine : run_model_in(dir, std::string(name) + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<double> v = total_volume(r, name);
    ASSERT_GE(v.size(), 2u) << name;
    EXPECT_NEAR(v.front(), centre_samples_volume(level, 40), 0.008 * v.front()) << name;
    EXPECT_NEAR(v.front(), hand_volume(level), 0.01 * hand_volume(level)) << name;
    for (double x : v) EXPECT_NEAR(x, v.front(), hold * v.front()) << name;
  }
}

// The channel's raster with no data over x 300-420 m, y 30-70 m (across the channel): the
// samples of the elements there are filled from the Zpts that stand before the raster is
// read, so the cache's curves are those of the Zpts before it as much as of the raster. Set
// to 15 m, then to 10.5 m, with the raster unchanged: the second run refuses the cache
// (its header keeps the Zpts it was sampled on) and gives the water of a run without any
// cache, where a cache that knew only the raster and the settings gave it the first run's
// curves (2,732 m3 in place of 3,782 m3).
TEST(SgsChannel, ACacheIsRebuiltWhenTheZptsBeforeItsRasterChange) {
  const fs::path dir = channel_model();
  const fs::path raster = dir / "holes.asc";
  write_raster(raster, 0, -20, -20, 842, 142);
  {
    std::vector<std::string> lines = read_lines(raster);
    for (std::size_t r = 6; r < lines.size(); ++r) {
      const int y = -20 + 141 - static_cast<int>(r - 6);
      if (y < 30 || y > 70) continue;
      std::istringstream in(lines[r]);
      std::ostringstream out;
      std::string v;
      for (int x = -20; in >> v; ++x) out << (x == -20 ? "" : " ") << (x >= 300 && x <= 420 ? "-9999" : v);
      lines[r] = out.str();
    }
    std::ofstream f(raster);
    for (const std::string& l : lines) f << l << "\n";
  }
  fs::last_write_time(raster, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const ModelRun high = run_model_in(dir, "holes.kcf", "-b -nmb");
  ASSERT_EQ(high.status, 0) << high.console;
  const ModelRun low = run_model_in(dir, "holes_low.kcf", "-b -nmb");
  ASSERT_EQ(low.status, 0) << low.console;
  EXPECT_NE(low.console.find("SGS Zpts before this input do not match."), std::string::npos) << low.console;
  EXPECT_NE(low.text("holes_low.klf").find("WARNING 3522"), std::string::npos);
  fs::remove_all(dir / "xf");
  const ModelRun fresh = run_model_in(dir, "holes_low.kcf", "-b -nmb");
  ASSERT_EQ(fresh.status, 0) << fresh.console;
  EXPECT_EQ(fresh.console.find("Checking SGS sampling information in SGS xf file..."), std::string::npos);
  const double v_high = total_volume(high, "holes").front(), v_low = total_volume(low, "holes_low").front();
  EXPECT_EQ(v_low, total_volume(fresh, "holes_low").front());
  EXPECT_GT(v_low, v_high + 500.0) << v_high << " " << v_low;
  // And the cache the second run wrote is read by the next run of the same Zpts.
  const ModelRun again = run_model_in(dir, "holes_low.kcf", "-b -nmb");
  ASSERT_EQ(again.status, 0) << again.console;
  EXPECT_EQ(again.console.find("do not match."), std::string::npos) << again.console;
  EXPECT_EQ(total_volume(again, "holes_low").front(), v_low);
}

// An ESRI ASCII grid: its header values and its rows from the north.
struct AscGrid {
  std::map<std::string, double> head;
  std::vector<std::vector<double>> rows;
};
AscGrid read_asc(const fs::path& file) {
  AscGrid g;
  std::istringstream in(read_text(file));
  for (int k = 0; k < 6; ++k) {
    std::string key;
    double v = 0;
    in >> key >> v;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    g.head[key] = v;
  }
  const int nc = static_cast<int>(g.head["ncols"]), nr = static_cast<int>(g.head["nrows"]);
  g.rows.assign(static_cast<std::size_t>(nr), std::vector<double>(static_cast<std::size_t>(nc)));
  for (auto& row : g.rows)
    for (double& v : row) in >> v;
  return g;
}

// The points of a level map over the channel (within 5 m of its centre line): their x, y
// and depth over the thalweg.
std::vector<std::tuple<double, double, double>> channel_depths(const fs::path& file) {
  const AscGrid h = read_asc(file);
  const double cs = h.head.at("cellsize"), x0 = h.head.at("xllcorner"), y0 = h.head.at("yllcorner");
  const int nr = static_cast<int>(h.rows.size());
  std::vector<std::tuple<double, double, double>> out;
  for (int r0 = 0; r0 < nr; ++r0) {
    const double y = y0 + (nr - r0 - 0.5) * cs;
    if (std::fabs(y - 47) > 5) continue;
    for (std::size_t c = 0; c < h.rows[static_cast<std::size_t>(r0)].size(); ++c) {
      const double x = x0 + (static_cast<double>(c) + 0.5) * cs;
      out.emplace_back(x, y, h.rows[static_cast<std::size_t>(r0)][c] - (10.8 - 0.001 * x));
    }
  }
  return out;
}

// 5 m3/s down the channel with n 0.03 over a slope of 1 in 1000: by hand the trapezoid's
// Manning depth d solves Q = A R^(2/3) S^(1/2) / n with A = d (4 + 2d), P = 4 + 2 d sqrt(5),
// d = 0.997 m. Over the middle third of the reach, after an hour, the water stands there,
// sampled at the raster's spacing and at half of it. The faces' sections carry the flow a
// little more easily than the trapezoid: each bank segment beside the flat base is taken
// as a parabola up from the face minimum (at 1 m, 0.17 m2 more area at this depth, +2.8 %
// on the hydraulic radius: 0.972 m, -2.5 %; at 0.5 m 0.991 m), and the stored area curve, a
// power law fitted to the section's fifteen levels, stands 1.8 % above it near a metre:
// through the stored curves the 1 m faces carry the flow at 0.955 m (-4.2 %), the 0.5 m ones
// at 0.977 m (-2.0 %) (ChannelFaceSection in the grid solver's sub-grid tests works both).
// The reach upstream stands at those depths. The outlet's stage-discharge table is drawn
// from the cells' storage curves, whose conveyance is that of the local depths over the wet
// width, more than the faces' hydraulic radius gives: the water leaves at 0.941 m, and the
// middle third draws down towards it by a further 0.3 % (1 m) and 0.8 % (0.5 m).
TEST(SgsChannel, FlowSettlesAtTheSectionsNormalDepth) {
  struct Case {
    const char* control;
    double mean_bound, point_bound;  // relative, of the reach's mean depth and of each point
    double faces_depth;              // the stored face curves' normal depth, by hand
  };
  std::map<std::string, double> mean;
  for (const Case& k : {Case{"flow", 0.05, 0.05, 0.955}, Case{"flow_05m", 0.03, 0.04, 0.977}}) {
    SCOPED_TRACE(k.control);
    const fs::path dir = channel_model();
    const ModelRun r = run_model_in(dir, std::string(k.control) + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<double> out = csv_columns(r.lines(std::string(k.control) + "_MB_VELIX.csv"))["H V Out"];
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out.back() / 1800.0, 5.0, 0.05);  // the last half hour: what comes in goes out
    int checked = 0, upstream = 0;
    double sum = 0;
    for (const auto& [x, y, depth] : channel_depths(dir / "grids" / (std::string(k.control) + "_h_001_00.asc"))) {
      if (x > 50 && x < 250) {  // beyond the inflow's cells, before the outlet draws down
        EXPECT_NEAR(depth, k.faces_depth, 0.005 * k.faces_depth) << "x = " << x << ", y = " << y;
        ++upstream;
      }
      if (x < 800.0 / 3 || x > 1600.0 / 3) continue;
      EXPECT_NEAR(depth, 0.997, k.point_bound * 0.997) << "x = " << x << ", y = " << y;
      sum += depth;
      ++checked;
    }
    ASSERT_GT(upstream, 10);
    ASSERT_GT(checked, 20);
    EXPECT_NEAR(sum / checked, 0.997, k.mean_bound * 0.997);
    mean[k.control] = sum / checked;
  }
  EXPECT_GT(mean["flow_05m"], mean["flow"] + 0.01);
}

// The flow variant by Method A, sampled every metre and every half metre: a face's samples
// stand at the centres of its 20 (40) sub-segments, and its section is read so, with half a
// sub-segment level with each end sample (SubSegmentCentresGiveTheSameSection in the grid
// solver's sub-grid tests). Read from end to end, the channel would be n / (n - 1) as wide
// (+5.3 %, +2.6 %), carry the flow more easily and stand at 0.956 m (-4.1 %) and 0.964 m
// (-3.4 %) over the middle third. Read at the centres, the water stands at the trapezoid's
// Manning depth, 0.997 m, within 3 % (the samples cut the section's kinks at 1 m, and its
// bank feet are read as parabolas from the minimum, as by Method B).
TEST(SgsChannel, MethodAFacesCarryTheFlowAtTheNormalDepth) {
  const fs::path dir = channel_model();
  for (const char* kgc : {"flow.kgc", "flow_05m.kgc"}) {
    SCOPED_TRACE(kgc);
    std::string kcf = read_text(dir / "flow.kcf");
    kcf.replace(kcf.find("Method B"), 8, "Method A");
    kcf.replace(kcf.find("flow.kgc"), 8, kgc);
    const std::string name = std::string("a_") + std::string(kgc).substr(0, std::string(kgc).size() - 4);
    std::ofstream(dir / (name + ".kcf")) << kcf;
    const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    int checked = 0;
    for (const auto& [x, y, depth] : channel_depths(dir / "grids" / (name + "_h_001_00.asc"))) {
      if (x < 800.0 / 3 || x > 1600.0 / 3) continue;
      EXPECT_NEAR(depth, 0.997, 0.03 * 0.997) << "x = " << x << ", y = " << y;
      ++checked;
    }
    EXPECT_GT(checked, 20);
  }
}

// Water standing at 10.9 m in the channel of still_109_1m.kcf: its cells hold water all
// along, but the map cut-off (EXACT, the default) shows a cell wet only where the water
// stands above the ground at its centre, 3 m off the centre line: 0.5 m above the thalweg,
// 10.8 - 0.001 x + 0.5, below 10.9 east of x = 400. A cell below its cut-off is shown as
// the map shows a dry cell: depth 0, as the dry floodplain beside the channel reads, not the
// grid's no-value, which the map keeps for what lies outside the model. The depth map
// written over the full extent shows the water everywhere; the level map is written over
// the full extent anyway.
TEST(SgsChannel, DepthMapsShowWaterOnlyAboveEachCellsCutoff) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full extent" : "trimmed");
    const fs::path dir = channel_model();
    std::ofstream(dir / "still_map.kcf") << read_text(dir / "still_109_1m.kcf")
                                         << (full ? "SGS Map Extent Full == h d\n" : "");
    const ModelRun r = run_model_in(dir, "still_map.kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    const AscGrid d = read_asc(dir / "grids/still_map_d_000_30.asc");
    const AscGrid h = read_asc(dir / "grids/still_map_h_000_30.asc");
    const double cs = d.head.at("cellsize"), x0 = d.head.at("xllcorner"), y0 = d.head.at("yllcorner");
    const int nr = static_cast<int>(d.rows.size());
    int shown = 0, trimmed = 0, floodplain = 0;
    for (int r0 = 0; r0 < nr; ++r0) {
      const double y = y0 + (nr - r0 - 0.5) * cs;
      if (std::fabs(y - 85) < 1) {  // a row of dry floodplain cells
        for (const double depth : d.rows[static_cast<std::size_t>(r0)]) {
          EXPECT_EQ(depth, 0.0) << "y = " << y;
          ++floodplain;
        }
      }
      if (std::fabs(y - 45) > 1) continue;  // the row of output cells over the channel's base
      for (std::size_t c = 0; c < d.rows[static_cast<std::size_t>(r0)].size(); ++c) {
        const double x = x0 + (static_cast<double>(c) + 0.5) * cs;
        const double depth = d.rows[static_cast<std::size_t>(r0)][c];
        EXPECT_NEAR(h.rows[static_cast<std::size_t>(r0)][c], 10.9, 0.005) << "x = " << x;
        if (x < 15 || x > 785 || std::fabs(x - 400) < 15) continue;  // the ends and the edge
        const double water = 10.9 - (10.8 - 0.001 * x);
        if (!full && x < 400) {
          EXPECT_EQ(depth, 0.0) << "x = " << x;
          ++trimmed;
        } else {
          EXPECT_NEAR(depth, water, 0.03) << "x = " << x;
          ++shown;
        }
      }
    }
    EXPECT_EQ(trimmed, full ? 0 : 38);
    EXPECT_EQ(shown, full ? 76 : 38);
    EXPECT_EQ(floodplain, 80);
  }
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// The closed channel by Method C at frequency f: every cell keeps f x f samples on the
// lattice of spacing 20 / (f - 1), its edges included, and the storage fitted to them.
// By hand, the water over each cell's samples, each standing for 400 / f^2 m2: a channel
// narrower than a cell is seen by (f - 1) / f of its samples' share, so the lattice's
// volume comes closer to the section's as f grows.
// `ground` gives a cell's (cj along x) sample at (x, y) from the channel's z there.
using Ground = std::function<double(int cj, double x, double y, double z)>;
double lattice_volume(double level, int f, const Ground& ground = {}) {
  double v = 0;
  for (int cj = 0; cj < 40; ++cj)
    for (int ci = 0; ci < 5; ++ci)
      for (int a = 0; a < f; ++a)
        for (int b = 0; b < f; ++b) {
          const double x = cj * 20 + 20.0 * a / (f - 1), y = ci * 20 + 20.0 * b / (f - 1);
          v += std::max(0.0, level - (ground ? ground(cj, x, y, channel(x, y)) : channel(x, y)));
        }
  return v * 400 / (f * f);
}

ModelRun run_method_c(const fs::path& dir, const std::string& base, const std::string& name, const std::string& extra) {
  std::ofstream(dir / (name + ".kcf")) << read_text(dir / (base + ".kcf")) << extra;
  return run_model_in(dir, name + ".kcf", "-b -nmb");
}

TEST(SgsChannelMethodC, StillWaterHoldsTheLatticesVolume) {
  const fs::path dir = channel_model();
  const double section = hand_volume(10.9);
  // A cache counts only when it is newer than its raster by the clock's second: the copied
  // raster is made an hour old, as a modeller's would be.
  fs::last_write_time(dir / "channel.asc", fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::map<int, double> start;
  for (const int f : {9, 31}) {
    const std::string name = "still_c" + std::to_string(f);
    const ModelRun r = run_method_c(dir, "still_c", name, "SGS Sample Frequency == " + std::to_string(f) + "\n");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("Number of sampling points for face: " + std::to_string(f) + ", for cell: " +
                             std::to_string(f * f)),
              std::string::npos);
    const std::string klf = r.text(name + ".klf");
    EXPECT_NE(klf.find("\n SGS Sample Frequency == " + std::to_string(f) + "\n"), std::string::npos);
    EXPECT_NE(klf.find("Pre-processing SGS elevations (SGS Approach == Method C)"), std::string::npos);
    const std::vector<double> v = total_volume(r, name);
    ASSERT_GE(v.size(), 2u);
    // The fitted storage curves keep the samples' water within 1 %, and it stands still.
    EXPECT_NEAR(v.front(), lattice_volume(10.9, f), 0.01 * lattice_volume(10.9, f)) << f;
    for (double x : v) EXPECT_NEAR(x, v.front(), (KIVRAN_DOUBLE ? 1e-6 : 1e-4) * v.front()) << f;
    start[f] = v.front();
    if (f == 9) {
      // Again: the lattice comes back from the cache beside the raster.
      const ModelRun again = run_model_in(dir, name + ".kcf", "-b -nmb");
      ASSERT_EQ(again.status, 0) << again.console;
      EXPECT_NE(again.console.find("Checking SGS sampling information in SGS xf file..."), std::string::npos);
      EXPECT_EQ(again.console.find("Interpolating SGS elevations"), std::string::npos);
      EXPECT_EQ(total_volume(again, name).front(), v.front());
    } else {
      // The cache holds another frequency's lattice: the raster is sampled again.
      EXPECT_NE(klf.find("WARNING 3522 - SGS sampling method and/or distance are different from XF file."),
                std::string::npos);
    }
  }
  EXPECT_LT(std::fabs(start[31] - section), std::fabs(start[9] - section)) << start[9] << " " << start[31];
  EXPECT_NEAR(start[31], section, 0.05 * section);
}

// The closed channel at each of its levels and at f = 3, 9 and 31: the first total volume
// is the lattice's water by hand (every sample holding the depth over it, a square of
// 400 / f² m² each) within 1.2 % (the fitted storage curves; at 12.5 m, with the floodplain
// under water, the fit stands a little above the cell's highest sample when the cell is
// full), and the finer the lattice, the nearer the section's water. At f = 3 the samples
// stand 10 m apart and none on the channel's base (the row at y = 50 on its bank, 0.5 m
// above the thalweg): the lattice holds about a quarter of the section's water at 10.9 m
// and 95 % at 12.5 m.
TEST(SgsChannelMethodC, ClosedLevelsHoldTheLatticesVolumeAtEachFrequency) {
  const fs::path dir = channel_model();
  for (const double level : {10.9, 11.5, 12.5}) {
    const double section = hand_volume(level);
    double previous = 0;
    for (const int f : {3, 9, 31}) {
      const std::string name = "closed_" + std::to_string(static_cast<int>(level * 10)) + "_" + std::to_string(f);
      SCOPED_TRACE(name);
      std::string kgc = read_text(dir / "still_c.kgc");
      kgc.replace(kgc.find("Set IWL == 10.9"), 15, "Set IWL == " + std::to_string(level));
      std::ofstream(dir / (name + ".kgc")) << kgc;
      std::string kcf = read_text(dir / "still_c.kcf");
      kcf.replace(kcf.find("still_c.kgc"), 11, name + ".kgc");
      std::ofstream(dir / (name + ".kcf")) << kcf << "SGS Sample Frequency == " << f << "\n";
      const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
      ASSERT_EQ(r.status, 0) << r.console;
      const std::vector<double> v = total_volume(r, name);
      ASSERT_FALSE(v.empty());
      const double lattice = lattice_volume(level, f);
      EXPECT_NEAR(v.front(), lattice, 0.012 * lattice);
      EXPECT_LT(v.front(), section);
      EXPECT_GT(v.front(), previous);
      previous = v.front();
    }
  }
}

// The frequency is made odd and at least 3; without one, Method C cannot lay out its store.
TEST(SgsChannelMethodC, SampleFrequencyIsCheckedBeforeTheStoreIsLaidOut) {
  const fs::path dir = channel_model();
  struct Case {
    const char* given;
    const char* message;
    int used;
  };
  for (const Case& c : {Case{"2", "CHECK 3506 - Limiting SGS sample frequency to lower limit of 3, from 2", 3},
                        Case{"4", "CHECK 3533 - Changing SGS sample frequency to an odd number 5, from 4", 5}}) {
    const std::string name = std::string("freq_") + c.given;
    const ModelRun r = run_method_c(dir, "still_c", name, std::string("SGS Sample Frequency == ") + c.given + "\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string klf = r.text(name + ".klf");
    EXPECT_NE(klf.find(c.message), std::string::npos) << c.given;
    EXPECT_NE(klf.find("\n SGS Sample Frequency == " + std::to_string(c.used) + "\n"), std::string::npos) << c.given;
  }
  const ModelRun none = run_method_c(dir, "still_c", "freq_none", "");
  EXPECT_NE(none.status, 0);
  EXPECT_NE(none.console.find("ERROR 3531 - SGS Sample Frequency not set for SGS Approach == Method C."),
            std::string::npos)
      << none.console;
}

// 5 m3/s down the channel by Method C: over the middle third the water stands at the
// trapezoid's Manning depth, 0.997 m (FlowSettlesAtTheSectionsNormalDepth), within 3 % at
// f = 31. At f = 9 the faces' samples lie 2.5 m apart, two on the base: their sections, the
// bank segments taken as parabolas from the minimum, stand at 0.955 m by hand (4.2 % low),
// in both precisions. The finer lattice stands closer.
TEST(SgsChannelMethodC, FlowSettlesAtTheSectionsNormalDepth) {
  const fs::path dir = channel_model();
  std::map<int, double> mean;
  for (const int f : {9, 31}) {
    SCOPED_TRACE(f);
    const std::string name = "flow_c" + std::to_string(f);
    const ModelRun r = run_method_c(dir, "flow_c", name, "SGS Sample Frequency == " + std::to_string(f) + "\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<double> out = csv_columns(r.lines(name + "_MB_VELIX.csv"))["H V Out"];
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out.back() / 1800.0, 5.0, 0.05);
    const AscGrid h = read_asc(dir / "grids" / (name + "_h_001_00.asc"));
    const double cs = h.head.at("cellsize"), x0 = h.head.at("xllcorner"), y0 = h.head.at("yllcorner");
    const int nr = static_cast<int>(h.rows.size());
    int checked = 0;
    for (int r0 = 0; r0 < nr; ++r0) {
      const double y = y0 + (nr - r0 - 0.5) * cs;
      if (std::fabs(y - 47) > 5) continue;
      for (std::size_t c = 0; c < h.rows[static_cast<std::size_t>(r0)].size(); ++c) {
        const double x = x0 + (static_cast<double>(c) + 0.5) * cs;
        if (x < 800.0 / 3 || x > 1600.0 / 3) continue;
        const double depth = h.rows[static_cast<std::size_t>(r0)][c] - (10.8 - 0.001 * x);
        EXPECT_NEAR(depth, 0.997, (f == 9 ? 0.05 : 0.03) * 0.997) << x;
        mean[f] += depth;
        ++checked;
      }
    }
    ASSERT_GT(checked, 20);
    mean[f] /= checked;
  }
  EXPECT_GT(mean[31], mean[9] + 0.01);
}

// The channel's geometry file `name`.kgc: the grid at 15 m of material 1, then `lines`,
// the water at 10.9 m.
void write_channel_kgc(const fs::path& dir, const std::string& name, const std::string& lines) {
  std::ofstream(dir / (name + ".kgc")) << "Origin == 0 0\nOrientation Angle == 0\nCell Size == 20\n"
                                          "Grid Size (X,Y) == 800, 100\nSet Code == 1\nSet Zpt == 15\nSet Mat == 1\n"
                                       << lines << "Set IWL == 10.9\n";
}

// The still channel at f = 9 with its geometry file's lines after the Set Zpt; the kcf
// names that file.
ModelRun run_still_c(const fs::path& dir, const std::string& name, const std::string& lines,
                     const std::string& kcf_lines = {}, int f = 9) {
  write_channel_kgc(dir, name, lines);
  std::string kcf = read_text(dir / "still_c.kcf");
  kcf.replace(kcf.find("still_c.kgc"), 11, name + ".kgc");
  std::ofstream(dir / (name + ".kcf")) << kcf << "SGS Sample Frequency == " << f << "\n" << kcf_lines;
  return run_model_in(dir, name + ".kcf", "-b -nmb");
}

void write_flat_raster(const fs::path& file, double z) {
  std::ofstream(file) << "ncols 3\nnrows 3\nxllcorner -100\nyllcorner -100\ncellsize 400\nNODATA_value -9999\n"
                      << z << " " << z << " " << z << "\n" << z << " " << z << " " << z << "\n"
                      << z << " " << z << " " << z << "\n";
}

// A MapInfo layer of one object with its one attribute.
void write_mif(const fs::path& stem, const std::string& columns, const std::string& object, const std::string& record) {
  std::ofstream(stem.string() + ".mif") << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns "
                                        << columns << "\nData\n\n" << object;
  std::ofstream(stem.string() + ".mid") << record;
}

// The commands after the channel raster change the lattice's samples by their hand amounts:
// each sample of every cell it holds, whatever element it is shared with.
TEST(SgsChannelMethodC, LaterCommandsChangeTheSamplesByTheirHandAmounts) {
  const fs::path dir = channel_model();
  write_flat_raster(dir / "half.asc", 0.5);
  write_flat_raster(dir / "at105.asc", 10.5);
  // A region over x 191..409 (cells 9 to 20 in part), beyond the grid along y: as a clip
  // layer and as GIS Zpt layers at 10.5 m and of 0.5 m.
  const std::string band = "Region 1\n  5\n191 -10\n409 -10\n409 110\n191 110\n191 -10\n";
  write_mif(dir / "clip", "1\n  Id Integer", band, "1\n");
  write_mif(dir / "raise", "1\n  Z Float", band, "10.5\n");
  write_mif(dir / "lift", "1\n  Z Float", band, "0.5\n");
  const auto in_clip = [](double x) { return x > 191 && x < 409; };
  // A spot level of 8 m at the centre of the floodplain cell x 200..220, y 0..20, where the
  // plane stands at 12.09 m: the cell is rebuilt from its centre and the eight levels around
  // it, the plane's, so the plane dips by 4.09 m under a diamond reaching the faces' middles.
  write_mif(dir / "spot", "1\n  Z Float", "Point 210 10\n", "8\n");
  const auto spot = [](int cj, double x, double y, double z) {
    if (cj != 10 || y > 20) return z;
    const double diamond = std::max(0.0, 1 - 2 * (std::fabs((x - 200) / 20 - 0.5) + std::fabs(y / 20 - 0.5)));
    return z - (12.09 - 8) * diamond;
  };
  // A Z shape region dug to 10.5 m into the northern floodplain, x 399..481, y 61..99.
  write_mif(dir / "pond", "4\n  Z Float\n  dZ Float\n  Shape_Width_or_dMax Float\n  Shape_Options Char(100)",
            "Region 1\n  5\n399 61\n481 61\n481 99\n399 99\n399 61\n", "10.5,0,0,\"NO MERGE\"\n");
  const auto in_pond = [](double x, double y) { return x > 399 && x < 481 && y > 61 && y < 99; };
  struct Case {
    const char* name;
    const char* lines;
    Ground ground;
    const char* log_line;
  };
  const Case cases[] = {
      {"c_set", "Read Grid Zpt == channel.asc\nSet Zpt == 10.5\n", [](int, double, double, double) { return 10.5; },
       nullptr},
      {"c_add_clip", "Read Grid Zpt == channel.asc\nRead Grid Zpt ADD == half.asc | clip.mif\n",
       [&](int, double x, double, double z) { return in_clip(x) ? z + 0.5 : z; }, "Identified "},
      {"c_min", "Read Grid Zpt == channel.asc\nRead Grid Zpt MIN == at105.asc\n",
       [](int, double, double, double z) { return std::min(z, 10.5); }, nullptr},
      {"c_max_clip", "Read Grid Zpt == channel.asc\nRead Grid Zpt MAX == at105.asc | clip.mif\n",
       [&](int, double x, double, double z) { return in_clip(x) ? std::max(z, 10.5) : z; }, "Identified "},
      {"c_gis_region", "Read Grid Zpt == channel.asc\nRead GIS Zpt == raise.mif\n",
       [&](int, double x, double, double z) { return in_clip(x) ? 10.5 : z; }, "\nGIS Zpts Regions modified "},
      {"c_gis_add", "Read Grid Zpt == channel.asc\nRead GIS Zpt ADD == lift.mif\n",
       [&](int, double x, double, double z) { return in_clip(x) ? z + 0.5 : z; }, "\nGIS Zpts Regions modified "},
      {"c_gis_max", "Read Grid Zpt == channel.asc\nRead GIS Zpt MAX == raise.mif\n",
       [&](int, double x, double, double z) { return in_clip(x) ? std::max(z, 10.5) : z; },
       "\nGIS Zpts Regions modified "},
      {"c_gis_spot", "Read Grid Zpt == channel.asc\nRead GIS Zpt == spot.mif\n", spot, "\nGIS Zpts modified 1 SGS Zpts\n"},
      {"c_zsh_pond", "Read Grid Zpt == channel.asc\nRead GIS Z Shape == pond.mif\n",
       [&](int, double x, double y, double z) { return in_pond(x, y) ? 10.5 : z; }, "\nShape modified "},
  };
  const ModelRun raster = run_still_c(dir, "c_raster", "Read Grid Zpt == channel.asc\n");
  ASSERT_EQ(raster.status, 0) << raster.console;
  const double base = total_volume(raster, "c_raster").front(), base_hand = lattice_volume(10.9, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelRun r = run_still_c(dir, c.name, c.lines);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<double> v = total_volume(r, c.name);
    ASSERT_FALSE(v.empty());
    // The change from the raster's lattice, within 3 % and a fifth of the fit's 1 % of the base.
    const double hand = lattice_volume(10.9, 9, c.ground) - base_hand;
    EXPECT_NEAR(v.front() - base, hand, 0.03 * std::fabs(hand) + 0.002 * base_hand) << v.front();
    if (c.log_line != nullptr) EXPECT_NE(r.text(std::string(c.name) + ".klf").find(c.log_line), std::string::npos);
  }
}

// A lattice file as a modeller's tool writes it: header integers and reals, then the rows of
// samples of the padded cells from (3 - border, 3 - border), at f = 9 over the 40 by 5 grid.
struct XfFile {
  std::string ext = KIVRAN_DOUBLE ? ".xf8" : ".xf4";
  int border = 2, order = 2, frequency = 9, format = 2, precision = KIVRAN_DOUBLE ? 8 : 4;
  double cell = 20;
  bool short_file = false;
  // Null samples: those beyond the real cells.
  bool nulls = false;
  // The ground at (x, y); the channel when not given.
  std::function<double(double, double)> ground;
};
void write_xf(const fs::path& file, const XfFile& x) {
  const int h = x.frequency - 1, m = 40, n = 5;
  const int cols = (m + 2 * x.border) * h + 1, rows = (n + 2 * x.border) * h + 1;
  std::int32_t hi[20] = {x.format, 1, x.precision, 0, m, n, x.frequency, cols, rows, 0, 0, 0, 0, x.border, x.order};
  double hr[20] = {0, 0, 0, x.cell, -9999};
  const double s = 20.0 / h;
  std::vector<double> all;
  for (int k = 1; k <= rows; ++k) {
    const int r = x.order == 2 ? k : rows + 1 - k;
    for (int c = 1; c <= cols; ++c) {
      const double px = -20.0 * x.border + (c - 1) * s, py = -20.0 * x.border + (r - 1) * s;
      const bool outside = px < 0 || px > 800 || py < 0 || py > 100;
      all.push_back(x.nulls && outside ? -9999 : x.ground ? x.ground(px, py) : channel(px, py));
    }
  }
  if (x.short_file) all.resize(all.size() / 2);
  if (x.ext == ".xft") {
    std::ofstream f(file);
    f.precision(10);
    for (int k = 0; k < 20; ++k) f << hi[k] << (k % 10 == 9 ? "\n" : " ");
    for (int k = 0; k < 20; ++k) f << hr[k] << (k == 19 ? "\n" : ", ");
    // Each row on a new line, split over two.
    for (std::size_t k = 0; k < all.size(); ++k)
      f << all[k] << ((k + 1) % cols == 0 ? "\n" : ((k % cols) == static_cast<std::size_t>(cols / 2) ? "\n" : " "));
    return;
  }
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(hi), sizeof hi);
  f.write(reinterpret_cast<const char*>(hr), sizeof hr);
  for (double v : all) {
    if (x.ext == ".xf8" || x.ext == ".XF8") {
      f.write(reinterpret_cast<const char*>(&v), 8);
    } else {
      const float w = static_cast<float>(v);
      f.write(reinterpret_cast<const char*>(&w), 4);
    }
  }
}

// Each form, border and row order of a lattice file fills the store as the raster does; its
// header must match the grid, each mismatch listed before the run stops.
TEST(SgsChannelMethodC, LatticeFilesFillTheStoreAsTheRasterDoes) {
  const fs::path dir = channel_model();
  const ModelRun raster = run_still_c(dir, "xf_raster", "Read Grid Zpt == channel.asc\n");
  ASSERT_EQ(raster.status, 0) << raster.console;
  const double expected = total_volume(raster, "xf_raster").front();
  XfFile text;
  text.ext = ".xft";
  text.border = 1;
  XfFile low = {};
  low.border = 0;
  low.order = 1;
  XfFile nulls;
  nulls.nulls = true;
  XfFile capitals;
  capitals.ext = KIVRAN_DOUBLE ? ".XF8" : ".XF4";
  const std::pair<const char*, XfFile> good[] = {{"xf_b2", nulls}, {"xf_b0_down", low}, {"xf_text", text},
                                                 {"xf_caps", capitals}};
  for (const auto& [name, x] : good) {
    SCOPED_TRACE(name);
    const std::string file = std::string(name) + x.ext;
    write_xf(dir / file, x);
    const ModelRun r = run_still_c(dir, name, "Read XF SGS Zpt == " + file + "\n");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NEAR(total_volume(r, name).front(), expected, 1e-4 * expected);
  }

  XfFile wrong;
  wrong.format = 3;
  wrong.frequency = 7;
  wrong.cell = 25;
  wrong.ext = KIVRAN_DOUBLE ? ".xf4" : ".xf8";
  write_xf(dir / "xf_wrong.xf", wrong);
  fs::rename(dir / "xf_wrong.xf", dir / ("xf_wrong" + wrong.ext));
  const ModelRun bad = run_still_c(dir, "xf_wrong", "Read XF SGS Zpt == xf_wrong" + wrong.ext + "\n");
  EXPECT_NE(bad.status, 0);
  const std::string bytes = KIVRAN_DOUBLE ? "8" : "4", other = KIVRAN_DOUBLE ? "4" : "8";
  std::size_t at = 0;
  for (const std::string& line :
       {std::string("SGS xf file format mismatch."), std::string("Expecting format 2, found 3"),
        std::string("SGS xf file precision mismatch."),
        "Expecting xf precision based on file extension of " + bytes + ", found " + other,
        std::string("Cell Size mismatch."), std::string("SGS sample frequency mismatch."),
        std::string("Expecting SGS Sample frequency of 9, found 7"), std::string("SGS sample grid size mismatch."),
        std::string("ERROR 3534 - SGS settings are different in XF file...")}) {
    const std::size_t p = bad.console.find(line, at);
    ASSERT_NE(p, std::string::npos) << line << "\n" << bad.console;
    at = p;
  }
  // The header is fine: only the precision it states is not the engine's.
  EXPECT_EQ(bad.console.find("SGS model precision mismatch."), std::string::npos);

  XfFile cut;
  cut.short_file = true;
  write_xf(dir / ("xf_short" + cut.ext), cut);
  const ModelRun shortened = run_still_c(dir, "xf_short", "Read XF SGS Zpt == xf_short" + cut.ext + "\n");
  EXPECT_NE(shortened.status, 0);
  EXPECT_NE(shortened.console.find("ERROR 2235 - End of file while reading XF file [read_xf_sgs_zpts]"),
            std::string::npos)
      << shortened.console;
}

// The flow variant under sub-grid materials at f = 31, its geometry file's lines after the
// raster, with channel n 0.03 (material 1) and 0.06 (material 2).
ModelRun run_flow_materials(const fs::path& dir, const std::string& name, const std::string& lines, int f = 31,
                            const std::string& kcf_lines = {}) {
  std::ofstream(dir / "materials2.csv") << "Material ID,Manning's n\n1,0.03\n2,0.06\n";
  write_channel_kgc(dir, name, "Read Grid Zpt == channel.asc\n" + lines);
  std::string kcf = read_text(dir / "flow_c.kcf");
  const auto swap = [&](const std::string& from, const std::string& to) { kcf.replace(kcf.find(from), from.size(), to); };
  swap("SGS Material == OFF", "SGS Material == ON");
  swap("flow.kgc", name + ".kgc");
  swap("materials.csv", "materials2.csv");
  std::ofstream(dir / (name + ".kcf")) << kcf << "SGS Sample Frequency == " << f << "\n" << kcf_lines;
  return run_model_in(dir, name + ".kcf", "-b -nmb");
}

// The mean depth over the channel along the middle third of the reach.
double reach_depth(const fs::path& dir, const std::string& name) {
  const AscGrid h = read_asc(dir / "grids" / (name + "_h_001_00.asc"));
  const double cs = h.head.at("cellsize"), x0 = h.head.at("xllcorner"), y0 = h.head.at("yllcorner");
  const int nr = static_cast<int>(h.rows.size());
  double sum = 0;
  int n = 0;
  for (int r0 = 0; r0 < nr; ++r0) {
    const double y = y0 + (nr - r0 - 0.5) * cs;
    if (std::fabs(y - 47) > 5) continue;
    for (std::size_t c = 0; c < h.rows[static_cast<std::size_t>(r0)].size(); ++c) {
      const double x = x0 + (static_cast<double>(c) + 0.5) * cs;
      if (x < 800.0 / 3 || x > 1600.0 / 3) continue;
      sum += h.rows[static_cast<std::size_t>(r0)][c] - (10.8 - 0.001 * x);
      ++n;
    }
  }
  return n > 0 ? sum / n : -1;
}

// The depth at which 5 m3/s flows down the slope of 1 in 1000 through the trapezoid with n
// by strips of the section (n_of(t), t across the channel from its centre line): conveyance
// A R^(2/3) / n_c with the trapezoid's hydraulic radius R and the composite n_c that gives
// the wet strips, at their mean depth A / W, the conveyance of the strips themselves,
// A (A / W)^(2/3) / n_c = sum d^(5/3) / n dt.
double composite_normal_depth(const std::function<double(double)>& n_of) {
  const auto discharge = [&](double d) {
    double a = 0, k = 0, w = 0;
    const int strips = 2000;
    for (int s = 0; s < strips; ++s) {
      const double t = -5 + 10.0 * (s + 0.5) / strips, depth = d - std::clamp((std::fabs(t) - 2) / 2, 0.0, 1.5);
      if (depth <= 0) continue;
      a += depth * 10.0 / strips;
      w += 10.0 / strips;
      k += std::pow(depth, 5.0 / 3) / n_of(t) * 10.0 / strips;
    }
    const double p = 4 + 2 * d * std::sqrt(5.0), area = d * (4 + 2 * d);
    const double nc = std::pow(a / w, 2.0 / 3) * a / k;
    return area * std::pow(area / p, 2.0 / 3) * std::sqrt(0.001) / nc;
  };
  double lo = 0.1, hi = 1.5;
  for (int k = 0; k < 60; ++k) (discharge(0.5 * (lo + hi)) < 5 ? lo : hi) = 0.5 * (lo + hi);
  return 0.5 * (lo + hi);
}

// Materials on the sample lattice: one material everywhere stands at its own Manning depth;
// a GIS region of n 0.06 over the banks and floodplain leaves the bed at 0.03, and the
// water follows the composite section; an id no material holds is an error.
TEST(SgsChannelMethodC, SampleMaterialsGiveTheFacesTheirRoughness) {
  const fs::path dir = channel_model();
  // Banks and floodplain: the channel but for its 4 m bed.
  std::ofstream(dir / "banks.mif") << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n"
                                      "  Material Integer\nData\n\nRegion 2\n  5\n-50 -50\n850 -50\n850 44.9\n"
                                      "-50 44.9\n-50 -50\n  5\n-50 49.1\n850 49.1\n850 150\n-50 150\n-50 49.1\n";
  std::ofstream(dir / "banks.mid") << "2\n";
  struct Case {
    const char* name;
    const char* lines;
    std::function<double(double)> n_of;
  };
  const Case cases[] = {
      {"mat_1", "", [](double) { return 0.03; }},
      {"mat_2", "Set Mat == 2\n", [](double) { return 0.06; }},
      {"mat_banks", "Read GIS Mat == banks.mif\n", [](double t) { return std::fabs(t) < 2 ? 0.03 : 0.06; }},
  };
  std::map<std::string, double> depth;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelRun r = run_flow_materials(dir, c.name, c.lines);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.text(std::string(c.name) + ".klf").find("... Finished pre-processing sub-grid materials."),
              std::string::npos);
    depth[c.name] = reach_depth(dir, c.name);
    const double hand = composite_normal_depth(c.n_of);
    // The library takes a mixed face's n between its four reference depths: the banks' case
    // within 10 %, and strictly between the two materials' own depths.
    EXPECT_NEAR(depth[c.name], hand, (c.n_of(0) == c.n_of(3) ? 0.03 : 0.1) * hand);
  }
  EXPECT_GT(depth["mat_banks"], depth["mat_1"] + 0.05);
  EXPECT_LT(depth["mat_banks"], depth["mat_2"] - 0.05);
  // A sliver of material 3, defined nowhere, on the face line x = 400 alone: the cells and
  // the planes beside it keep material 1, only that face's samples hold the id.
  std::ofstream(dir / "sliver.mif") << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n"
                                       "  Material Integer\nData\n\nRegion 1\n  5\n399.9 70\n400.1 70\n400.1 75\n"
                                       "399.9 75\n399.9 70\n";
  std::ofstream(dir / "sliver.mid") << "3\n";
  const ModelRun bad = run_flow_materials(dir, "mat_unknown", "Read GIS Mat == sliver.mif\n");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.console.find("ERROR 2012 - Material ID not found in the material .kmf or .csv file(s)."),
            std::string::npos)
      << bad.console;
}

// The faces' samples as the modeller inspects them: every sample of every face next to an
// active cell, from the face's lower end, with its material and elevation, u faces first.
// The banks' material comes from a GIS region or a raster, on the material grid (SGS Material
// == ON) or straight into the faces' samples (ORIGINAL), the same each way.
TEST(SgsChannelMethodC, FaceSampleLayerListsEachSamplesMaterialAndElevation) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  const fs::path dir = channel_model();
  std::ofstream(dir / "banks.mif") << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n"
                                      "  Material Integer\nData\n\nRegion 2\n  5\n-50 -50\n850 -50\n850 44.9\n"
                                      "-50 44.9\n-50 -50\n  5\n-50 49.1\n850 49.1\n850 150\n-50 150\n-50 49.1\n";
  std::ofstream(dir / "banks.mid") << "2\n";
  {
    // 1 m cells centred on whole metres: the bed's between y = 44.5 and 49.5.
    std::ofstream a(dir / "banks.asc");
    a << "ncols 901\nnrows 201\nxllcorner -50.5\nyllcorner -50.5\ncellsize 1\nNODATA_value -9999\n";
    for (int r = 200; r >= 0; --r) {
      const double y = -50 + r;
      for (int c = 0; c <= 900; ++c) a << (y > 44.5 && y < 49.5 ? 1 : 2) << (c < 900 ? ' ' : '\n');
    }
  }
  fs::create_directories(dir / "check");
  struct Case {
    const char* name;
    const char* lines;
    const char* kcf;
  };
  for (const Case& c : {Case{"uvpt", "Read GIS Mat == banks.mif\n", ""},
                        Case{"uvpt_grid", "Read Grid Mat == banks.asc\n", ""},
                        Case{"uvpt_original", "Read Grid Mat == banks.asc\n", "SGS Material == ORIGINAL\n"},
                        Case{"uvpt_original_gis", "Read GIS Mat == banks.mif\n", "SGS Material == ORIGINAL\n"}}) {
    SCOPED_TRACE(c.name);
    const ModelRun r = run_flow_materials(dir, c.name, c.lines, 9,
                                          std::string(c.kcf) + "Write Check Files == check/\nSGS Check File == HOOPLA\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<Record> points =
        ogr_features(dir / "check" / (std::string(c.name) + "_sgs_mat_UVpt_check.mif"));
    // 41 u-face lines of 5 faces and 6 v-face lines of 40, 9 samples each.
    ASSERT_EQ(points.size(), static_cast<std::size_t>((41 * 5 + 6 * 40) * 9));
    EXPECT_EQ(points.front().at("Type"), "U");
    EXPECT_EQ(points.back().at("Type"), "V");
    int checked = 0;
    for (const Record& p : points) {
      const int n = std::stoi(p.at("n")), m = std::stoi(p.at("m")), k = std::stoi(p.at("sgs_position"));
      const bool u = p.at("Type") == "U";
      // u face (n, m) runs up the line x = 20 m from y = 20 (n - 1); v face along y = 20 n.
      const double x = u ? 20.0 * m : 20.0 * (m - 1) + 2.5 * (k - 1);
      const double y = u ? 20.0 * (n - 1) + 2.5 * (k - 1) : 20.0 * n;
      std::istringstream point(p.at("geometry").substr(p.at("geometry").find('(') + 1));
      double px = 0, py = 0;
      point >> px >> py;
      ASSERT_NEAR(px, x, 1e-3) << n << " " << m << " " << k;
      ASSERT_NEAR(py, y, 1e-3) << n << " " << m << " " << k;
      const bool bed = y > 44.9 && y < 49.1;
      EXPECT_EQ(std::stoi(p.at("mat_id")), bed ? 1 : 2) << x << " " << y;
      // Samples beyond the real grid keep the Set Zpt value.
      if (x >= 0 && x <= 800 && y >= 0 && y <= 100) {
        EXPECT_NEAR(std::stod(p.at("z")), channel(x, y), 0.002) << x << " " << y;
        ++checked;
      }
    }
    EXPECT_GT(checked, 3000);
    EXPECT_NE(r.text(std::string(c.name) + ".klf").find("... Finished pre-processing sub-grid materials."),
              std::string::npos);
  }
  // Without the extended check output the layer is not written.
  const ModelRun plain = run_flow_materials(dir, "uvpt_plain", "Read GIS Mat == banks.mif\n", 9,
                                            "Write Check Files == check/\n");
  ASSERT_EQ(plain.status, 0) << plain.console;
  EXPECT_FALSE(fs::exists(dir / "check" / "uvpt_plain_sgs_mat_UVpt_check.mif"));
}

// A cell crossed by a ridge of its samples needs the water a ridge's height above its
// lowest samples to cross it that way: CHECK 3543 at that cell's centre alone, with the
// depth in the crossing's direction; a lower ridge and the flat cells pass.
TEST(SgsChannelMethodC, RidgeCellsAreFlaggedForABreakline) {
  const fs::path dir = channel_model();
  XfFile x;
  x.ground = [](double px, double py) {
    const bool across = std::fabs(px - 410) < 0.1 && py > 39.9 && py < 60.1;   // crossing along x
    const bool along = std::fabs(py - 50) < 0.1 && px > 199.9 && px < 220.1;  // crossing along y
    const bool low = std::fabs(px - 610) < 0.1 && py > 39.9 && py < 60.1;
    return across || along ? 11.0 : low ? 10.3 : 10.0;
  };
  write_xf(dir / ("ridges" + x.ext), x);
  const ModelRun r =
      run_still_c(dir, "ridges", "Read XF SGS Zpt == ridges" + x.ext + "\n", "SGS Breakline Detection Delta == 0.5\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.text("ridges.klf").find("Finished checking SGS cells to see if breakline may be required."),
            std::string::npos);
  struct Flag {
    double x, y, du, dv;
  };
  std::vector<Flag> flags;
  std::istringstream in(r.text("ridges_messages.csv"));
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find("uDelta =");
    if (line.find("CHECK 3543 - Water depth required cross cell exceeds specified threshold") == std::string::npos)
      continue;
    std::vector<std::string> cells;
    std::stringstream cs(line);
    for (std::string c; std::getline(cs, c, ',');) cells.push_back(c);
    ASSERT_GE(cells.size(), 4u) << line;
    Flag f{std::stod(cells[2]), std::stod(cells[3]), 0, 0};
    const std::size_t v = line.find("vDelta =");
    f.du = std::stod(line.substr(at + 8));
    f.dv = std::stod(line.substr(v + 8));
    flags.push_back(f);
  }
  ASSERT_EQ(flags.size(), 2u) << r.text("ridges_messages.csv");
  std::sort(flags.begin(), flags.end(), [](const Flag& a, const Flag& b) { return a.x < b.x; });
  EXPECT_NEAR(flags[0].x, 210, 1e-6);
  EXPECT_NEAR(flags[0].y, 50, 1e-6);
  EXPECT_NEAR(flags[0].du, 0.0, 0.005);
  EXPECT_NEAR(flags[0].dv, 1.0, 0.005);
  EXPECT_NEAR(flags[1].x, 410, 1e-6);
  EXPECT_NEAR(flags[1].y, 50, 1e-6);
  EXPECT_NEAR(flags[1].du, 1.0, 0.005);
  EXPECT_NEAR(flags[1].dv, 0.0, 0.005);
}

// The flow variant's high-resolution grids at f = 9: the ground of each 1 m point is the
// plane through its cell's sample triangle, so over the flat bed between the lattice rows
// y = 45 and 47.5 the depth is the cell's level less the bed; the floodplain, above the
// water, is NoData.
TEST(SgsChannelMethodC, HighResolutionGridsDrawTheGroundFromTheSamples) {
  const fs::path dir = channel_model();
  std::string kcf = read_text(dir / "flow_c.kcf");
  kcf.replace(kcf.find("Map Output Format == ASC"), 24, "Map Output Format == ASC HRASC");
  std::ofstream(dir / "hr9.kcf") << kcf << "SGS Sample Frequency == 9\nHR Grid Output Cell Size == 1\n"
                                           "HR Interpolation Approach == METHOD B\n";
  const ModelRun r = run_model_in(dir, "hr9.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Calculating high res grid output elevations..."), std::string::npos);
  const fs::path depth_file = dir / "grids" / "hr9_d_HR_001_00.asc";
  if (have_program("gdalinfo")) {
    const std::string info = program_output("gdalinfo '" + depth_file.string() + "' 2>&1");
    EXPECT_NE(info.find("Size is 801, 101"), std::string::npos) << info;
    EXPECT_NE(info.find("Pixel Size = (1.000000000000000,-1.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << info;
  }
  const AscGrid d = read_asc(depth_file), level = read_asc(dir / "grids" / "hr9_h_001_00.asc");
  const double x0 = d.head.at("xllcorner") + 0.5, y0 = d.head.at("yllcorner") + 0.5;
  const int nr = static_cast<int>(d.rows.size());
  // The model's level over the cell holding (x, y).
  const double lcs = level.head.at("cellsize"), lx0 = level.head.at("xllcorner"), ly0 = level.head.at("yllcorner");
  const int lnr = static_cast<int>(level.rows.size());
  const auto cell_level = [&](double x, double y) {
    const int c = static_cast<int>((x - lx0) / lcs), r0 = lnr - 1 - static_cast<int>((y - ly0) / lcs);
    return level.rows[static_cast<std::size_t>(r0)][static_cast<std::size_t>(c)];
  };
  int thalweg = 0, dry = 0;
  for (int r0 = 0; r0 < nr; ++r0) {
    const double y = y0 + (nr - 1 - r0);
    for (std::size_t c = 0; c < d.rows[static_cast<std::size_t>(r0)].size(); ++c) {
      const double x = x0 + static_cast<double>(c), v = d.rows[static_cast<std::size_t>(r0)][c];
      if (x < 100 || x > 700) continue;  // away from the inflow and the outflow
      if (y > 45 && y < 47.5) {
        // Away from the 20 m cells' edges, where the corner levels blend two cells.
        if (std::fmod(x, 20.0) < 5 || std::fmod(x, 20.0) > 15) continue;
        EXPECT_NEAR(v, cell_level(x, y) - (10.8 - 0.001 * x), 0.01) << x << " " << y;
        ++thalweg;
      } else if (y < 42 || y > 52) {
        EXPECT_EQ(v, -999.0) << x << " " << y;
        ++dry;
      }
    }
  }
  EXPECT_EQ(thalweg, 2 * 300);
  EXPECT_GT(dry, 600 * 80);

  // At 8 m the points fall on every other cell edge (x = 20, 60, ...): there too the ground is
  // the samples' plane, on the bank at y = 44 the channel's own 10.8 - 0.001 x + 0.5.
  std::ofstream(dir / "hr9e.kcf") << kcf << "SGS Sample Frequency == 9\nHR Grid Output Cell Size == 8\n"
                                            "HR Interpolation Approach == METHOD B\n";
  const ModelRun e = run_model_in(dir, "hr9e.kcf", "-b -nmb");
  ASSERT_EQ(e.status, 0) << e.console;
  const AscGrid ed = read_asc(dir / "grids" / "hr9e_d_HR_001_00.asc"), eh = read_asc(dir / "grids" / "hr9e_h_HR_001_00.asc");
  const double ex0 = ed.head.at("xllcorner") + 4, ey0 = ed.head.at("yllcorner") + 4;
  const int enr = static_cast<int>(ed.rows.size());
  int edges = 0;
  for (int r0 = 0; r0 < enr; ++r0) {
    const double y = ey0 + 8.0 * (enr - 1 - r0);
    if (std::fabs(y - 44) > 1e-6) continue;
    for (std::size_t c = 0; c < ed.rows[static_cast<std::size_t>(r0)].size(); ++c) {
      const double x = ex0 + 8.0 * static_cast<double>(c);
      if (x < 100 || x > 700 || std::fabs(std::fmod(x, 20.0)) > 1e-6) continue;
      const double depth = ed.rows[static_cast<std::size_t>(r0)][c], level = eh.rows[static_cast<std::size_t>(r0)][c];
      ASSERT_GT(depth, 0) << x;
      EXPECT_NEAR(level - depth, 10.8 - 0.001 * x + 0.5, 0.002) << x;
      ++edges;
    }
  }
  EXPECT_EQ(edges, 16);  // x = 100, 140, ..., 700
}

// The Zpt check layer of the channel raster at f = 3, 9 and 31 shows each element's lowest
// sample: a cell's and a u face's on their lowest (east) edge over the bed, a v face's along
// its line, and a corner's over its block of one cell each way.
TEST(SgsChannelMethodC, ZptCheckLayerShowsEachElementsLowestSample) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  const fs::path dir = channel_model();
  fs::create_directories(dir / "check");
  struct Case {
    int n, m;
    const char* type;
    double z;
  };
  for (const int f : {3, 9, 31}) {
    SCOPED_TRACE(f);
    const std::string name = "zchk" + std::to_string(f);
    const ModelRun r = run_still_c(dir, name, "Read Grid Zpt == channel.asc\n", "Write Check Files == check/\n", f);
    ASSERT_EQ(r.status, 0) << r.console;
    // At f = 3 the lattice rows stand 10 m apart, the one nearest the base (y = 50) on the
    // bank; finer lattices have rows on the base.
    const double base = f == 3 ? channel(400, 50) : channel(400, 47);
    const Case cases[] = {
        {3, 20, "C", base},           {3, 20, "U", base},          {3, 20, "V", channel(400, 60)},
        {3, 20, "H", channel(410, 50)}, {5, 1, "C", channel(20, 80)}, {5, 1, "U", channel(20, 80)},
        {5, 1, "V", channel(20, 100)},  {5, 1, "H", channel(30, 90)},
    };
    const std::vector<Record> points = ogr_records(dir / "check" / (name + "_zpt_check.mif"));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.m) + " " + c.type);
      int found = 0;
      for (const Record& p : points) {
        if (std::stoi(p.at("n")) != c.n || std::stoi(p.at("m")) != c.m || p.at("Type") != c.type) continue;
        EXPECT_NEAR(std::stod(p.at("Zmin")), c.z, 0.002);
        ++found;
      }
      EXPECT_EQ(found, 1);
    }
  }
}

// The channel's TIN leaves its values at the lattice points as the raster does: the same
// water at f = 9, and again from the cache beside the TIN on the next run.
TEST(SgsChannelMethodC, TinOfTheChannelFillsTheLatticeAsTheRasterDoes) {
  const fs::path dir = channel_model();
  fs::last_write_time(dir / "channel.tin", fs::file_time_type::clock::now() - std::chrono::hours(1));
  const ModelRun raster = run_still_c(dir, "t_raster", "Read Grid Zpt == channel.asc\n");
  ASSERT_EQ(raster.status, 0) << raster.console;
  const double expected = total_volume(raster, "t_raster").front();
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "from the cache" : "from the TIN");
    const ModelRun r = run_still_c(dir, "t_tin", "Read TIN Zpt == channel.tin\n");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find(again ? "Checking SGS sampling information in SGS xf file..."
                                   : "Interpolating SGS elevations from TIN..."),
              std::string::npos);
    EXPECT_NEAR(total_volume(r, "t_tin").front(), expected, 1e-4 * expected);
  }
}

// The sub-grid Zpt check layer with its every column, on the grid solver: Method B and Method
// C at 21 samples a side sample the same lattice of whole metres, so both show the
// statistics worked by hand above (kMethodB), each element's highest sample (ZMax; a face's
// is its lowest plus the height of its samples) and, in the extended mode, its curve's first
// parameter: a cell's water volume per area when full, ZMax - ZAvg; a face's sample height,
// ZMax - Zmin. Method C's faces also show the lowest and highest material of their samples:
// the bed, y = 44.5 to 49.5 m, is material 2. Method C's raster cache keeps each sampled
// cell's plain centre value beside the samples (7 rows by 42 columns of cells, the border
// cells before and after the grid's with them), under the cell size's name.
TEST(SgsChannel, ZptCheckLayerShowsEveryColumnOnEachMethod) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const fs::path dir = channel_model();
  std::ofstream(dir / "b_all.kcf") << read_text(dir / "method_b.kcf") << "SGS Check File == HOOPLA\n";
  struct Highest {
    int n, m;
    const char* type;
    double zmax, first_parameter;
  };
  constexpr Highest kHighest[] = {{3, 5, "C", 12.22, 12.22 - 11.71},
                                  {3, 5, "U", 12.2, 12.2 - 10.7},
                                  {3, 5, "V", 12.22, 12.22 - 12.2},
                                  {3, 30, "C", 11.72, 11.72 - 11.21}};
  for (const bool method_c : {false, true}) {
    const std::string name = method_c ? "mat_c" : "b_all";
    SCOPED_TRACE(name);
    const ModelRun r = run_model_in(dir, name + ".kcf");
    ASSERT_EQ(r.status, 0) << r.console;
    const fs::path layer = dir / "check" / (name + "_zpt_check.mif");
    expect_points(layer, kMethodB, kLayerDigits);
    const auto points = zpt_points(layer);
    for (const Highest& h : kHighest) {
      const auto& f = points.at({h.n, h.m, h.type});
      EXPECT_NEAR(f.at("ZMax"), h.zmax, kLayerDigits) << h.type << " " << h.n << "," << h.m;
      EXPECT_NEAR(f.at("Avgh_or_dZ"), h.first_parameter, kLayerDigits) << h.type << " " << h.n << "," << h.m;
      for (const char* c : {"ZOut", "C1", "C2", "C6"}) EXPECT_EQ(f.count(c), 1u) << c;
    }
    const auto& u = points.at({3, 5, "U"});
    if (method_c) {
      EXPECT_EQ(u.at("IMatMin"), 1);
      EXPECT_EQ(u.at("IMatMax"), 2);
      EXPECT_EQ(points.at({3, 5, "V"}).at("IMatMax"), 1);
      EXPECT_EQ(points.at({3, 5, "H"}).at("IMatMin"), -1);
    } else {
      EXPECT_EQ(u.count("IMatMin"), 0u);
    }
  }
  const fs::path cache = dir / "xf" / (std::string("channel.asc.d1.20.00m.xf") + (KIVRAN_DOUBLE ? "8" : "4") + ".sgs");
  ASSERT_TRUE(fs::exists(cache));
  const std::string bytes = read_text(cache);
  ASSERT_GE(bytes.size(), 56u);
  std::int32_t head[4];
  std::memcpy(head, bytes.data(), sizeof head);
  EXPECT_EQ(head[3], 7 * 42);
  // Cell (3, 5)'s centre at (90, 50): 10.8 - 0.09 + 0.5.
  const std::size_t record = KIVRAN_DOUBLE ? 24 : 16;
  bool centre = false;
  for (std::int32_t k = 0; k < head[3] && 56 + (k + 1) * record <= bytes.size(); ++k) {
    std::int32_t nmk[3];
    std::memcpy(nmk, bytes.data() + 56 + k * record, sizeof nmk);
    if (nmk[0] != 3 || nmk[1] != 5) continue;
    double v = 0;
    if (KIVRAN_DOUBLE) {
      std::memcpy(&v, bytes.data() + 56 + (k + 1) * record - 8, 8);
    } else {
      float w = 0;
      std::memcpy(&w, bytes.data() + 56 + (k + 1) * record - 4, 4);
      v = w;
    }
    EXPECT_EQ(nmk[2], 1);
    EXPECT_NEAR(v, 11.21, 1e-4);
    centre = true;
  }
  EXPECT_TRUE(centre);
}

}  // namespace
}  // namespace kivran::testing
