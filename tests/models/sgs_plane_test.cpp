// Method C's plain elevations through the program: a closed plane rising 1 in 100 along x
// and 3 in 100 along y (z = 10 + 0.01 x + 0.03 y; 100 m by 60 m of 20 m cells, 5 by 3, the
// raster on 1 m cells), sampled at 5 points a side, on the grid solver and on a one-level
// quadtree, the water at 13 m. Each cell's, u face's and v face's plain elevation is the
// raster at its centre: a spot level at every cell's centre, on the plane, rebuilds each cell
// from those plain elevations around it (its centre, faces and corners), and so leaves the
// plane as it was. By hand the plane holds 6000 m2 x (13 - 11.4 m, the mean of the centres)
// = 9600 m3 with or without the spots (as run, 9607.18 m3 in either precision: the volume
// curves' fit), and the quadtree's check layer shows each rebuilt cell's mean and median
// sample at the plane's level at its centre, its lowest and highest at its corners. The same
// plane as a TIN fills the lattice as the raster does, on every level of a quadtree too.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

double plane(double x, double y) { return 10 + 0.01 * x + 0.03 * y; }

// The plane on 1 m cells centred on whole metres from (-10, -10) to (110, 70).
void write_plane(const fs::path& file) {
  std::ofstream f(file);
  f << "ncols 121\nnrows 81\nxllcorner -10.5\nyllcorner -10.5\ncellsize 1\nNODATA_value -9999\n";
  f.setf(std::ios::fixed);
  f.precision(4);
  for (int r = 80; r >= 0; --r)
    for (int c = 0; c <= 120; ++c) f << plane(c - 10, r - 10) << (c < 120 ? ' ' : '\n');
}

// A point at every cell's centre with the plane's level there.
void write_spots(const fs::path& stem) {
  std::ofstream mif(stem.string() + ".mif"), mid(stem.string() + ".mid");
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Z Float\nData\n\n";
  mid.setf(std::ios::fixed);
  mid.precision(2);
  for (double y = 10; y < 60; y += 20)
    for (double x = 10; x < 100; x += 20) {
      mif << "Point " << x << " " << y << "\n";
      mid << plane(x, y) << "\n";
    }
}

// The plane as a TIN of two triangles reaching 20 m beyond the model on every side.
void write_tin(const fs::path& file) {
  std::ofstream f(file);
  f << "TIN\nBEGT\nVERT 4\n";
  for (const auto& [x, y] : {std::pair{-20.0, -20.0}, {120.0, -20.0}, {-20.0, 80.0}, {120.0, 80.0}})
    f << x << " " << y << " " << plane(x, y) << " 0\n";
  f << "TRI 2\n1 2 4\n1 4 3\nENDT\n";
}

struct PlaneRun {
  ModelRun r;
  double volume = 0;  // m3 held at the start
};

constexpr const char* kRaster = "Read Grid Zpt == plane.asc\n";

// The scheme's model (grid, qt or the two-level quadtree of levels.kcf) of the plane, its
// elevations read by `source` over a 15 m start; run `tag`.
PlaneRun run_plane(const fs::path& base, const std::string& scheme, const std::string& tag, const std::string& source) {
  const std::string name = scheme + "_" + tag;
  const fs::path dir = base / name;
  fs::copy(data_dir() / "sgs_plane", dir, fs::copy_options::recursive);
  fs::create_directories(dir / "check");
  write_plane(dir / "plane.asc");
  write_spots(dir / "spots");
  write_tin(dir / "plane.tin");
  std::ofstream kgc(dir / (scheme + ".kgc"));
  if (scheme == "grid")
    kgc << "Origin == 0 0\nOrientation Angle == 0\nCell Size == 20\nGrid Size (X,Y) == 100, 60\nSet Code == 1\n";
  else
    kgc << "Set Code == 0\nRead GIS Code == code_R.mif\n";
  kgc << "Set Mat == 1\nSet Zpt == 15\n" << source << "Set IWL == 13\n";
  kgc.close();
  fs::rename(dir / (scheme + ".kcf"), dir / (name + ".kcf"));
  PlaneRun out{run_model_in(dir, name + ".kcf", "-b -nmb")};
  EXPECT_TRUE(finished_clean(out.r)) << name << "\n" << out.r.console;
  const std::vector<std::vector<double>> mb = account_rows(out.r.lines(name + "_MB_VELIX.csv"));
  if (mb.empty() || mb.front().size() <= kAccountTotal) {
    ADD_FAILURE() << name << ": no volume account";
    return out;
  }
  out.volume = mb.front()[kAccountTotal];
  return out;
}

// The cells of a quadtree run's Zpt check layer (check/<layer>.mif): each cell's centre and
// its record (ortis_id, Type, dx, Zmin, ZExact, Zavg, Zmed, Zmax).
struct CheckCell {
  double x = 0, y = 0;
  std::vector<std::string> record;
};
std::vector<CheckCell> check_cells(const ModelRun& r, const std::string& layer) {
  const std::vector<std::pair<double, double>> at = mif_points(r.lines("check/" + layer + ".mif"));
  const std::vector<std::string> records = r.lines("check/" + layer + ".mid");
  EXPECT_EQ(at.size(), records.size());
  std::vector<CheckCell> cells;
  for (std::size_t k = 0; k < std::min(at.size(), records.size()); ++k) {
    std::vector<std::string> c = csv_cells(records[k]);
    EXPECT_EQ(c.size(), 8u) << records[k];
    if (c.size() == 8u && c[1] == "C") cells.push_back({at[k].first, at[k].second, std::move(c)});
  }
  return cells;
}

TEST(SgsPlaneMethodC, SpotLevelsOnThePlaneLeaveItAsItWas) {
  const fs::path base = scratch_dir();
  for (const std::string scheme : {"grid", "qt"}) {
    SCOPED_TRACE(scheme);
    const PlaneRun plain = run_plane(base, scheme, "plain", kRaster),
                   spots = run_plane(base, scheme, "spots", std::string(kRaster) + "Read GIS Zpt == spots.mif\n");
    EXPECT_NE(spots.r.console.find("GIS Zpts modified 15 SGS Zpts"), std::string::npos);
    EXPECT_NEAR(plain.volume, 9600.0, 0.002 * 9600.0);
    EXPECT_NEAR(spots.volume, plain.volume, 1e-4 * plain.volume);
    if (scheme != "qt") continue;
    // Each rebuilt cell in the check layer.
    const std::vector<CheckCell> cells = check_cells(spots.r, scheme + "_spots_zpt_check");
    for (const auto& [x, y, c] : cells) {
      SCOPED_TRACE(::testing::Message() << "cell at " << x << ", " << y);
      EXPECT_NEAR(std::stod(c[3]), plane(x - 10, y - 10), 0.002);
      for (std::size_t z = 4; z <= 6; ++z) EXPECT_NEAR(std::stod(c[z]), plane(x, y), 0.002);
      EXPECT_NEAR(std::stod(c[7]), plane(x + 10, y + 10), 0.002);
    }
    EXPECT_EQ(cells.size(), 15u);
  }
}

// Under Method C the TIN's triangles leave the plane's levels at the lattice points as the
// raster does: on the grid solver, and on a quadtree of two levels, whose 10 m cells over
// x 40 to 80, y 20 to 40 take samples at their own frequency (9 a side, the base 5). The plane holds the raster's
// water (9600 m3 by hand), and the quadtree's check layer is the raster's, each 10 m cell's
// lowest sample the plane at its low corner and its highest at its high corner, from the TIN
// and again from its caches.
TEST(SgsPlaneMethodC, TinFillsTheLatticeOfEveryLevelAsTheRasterDoes) {
  const fs::path base = scratch_dir();
  for (const std::string scheme : {"grid", "levels"}) {
    SCOPED_TRACE(scheme);
    const PlaneRun raster = run_plane(base, scheme, "raster", kRaster);
    const PlaneRun tin = run_plane(base, scheme, "tin", "Read TIN Zpt == plane.tin\n");
    const std::size_t read = tin.r.console.find("Interpolating SGS elevations from TIN...");
    ASSERT_NE(read, std::string::npos);
    if (scheme == "levels")
      EXPECT_NE(tin.r.console.find("Number of sampling points for face: 9, for cell: 81", read), std::string::npos);
    EXPECT_NEAR(tin.volume, 9600.0, 0.002 * 9600.0);
    EXPECT_NEAR(tin.volume, raster.volume, 1e-4 * raster.volume);
    if (scheme == "grid") continue;
    const std::string layer = "check/" + scheme + "_tin_zpt_check";
    EXPECT_EQ(tin.r.text(layer + ".mid"), raster.r.text("check/" + scheme + "_raster_zpt_check.mid"));
    int fine = 0;
    for (const auto& [x, y, c] : check_cells(tin.r, scheme + "_tin_zpt_check")) {
      if (std::stod(c[2]) != 10.0) continue;
      ++fine;
      SCOPED_TRACE(::testing::Message() << "10 m cell at " << x << ", " << y);
      EXPECT_NEAR(std::stod(c[3]), plane(x - 5, y - 5), 0.002);
      EXPECT_NEAR(std::stod(c[7]), plane(x + 5, y + 5), 0.002);
    }
    EXPECT_EQ(fine, 8);
    // Again from the caches the first run left beside the TIN, one for each level (the TIN
    // older than its caches).
    fs::last_write_time(tin.r.dir / "plane.tin", fs::file_time_type::clock::now() - std::chrono::hours(1));
    const ModelRun again = run_model_in(tin.r.dir, scheme + "_tin.kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(again)) << again.console;
    EXPECT_NE(again.console.find("Checking SGS sampling information in SGS xf file..."), std::string::npos);
    EXPECT_EQ(again.text(layer + ".mid"), raster.r.text("check/" + scheme + "_raster_zpt_check.mid"));
  }
}

}  // namespace
}  // namespace kivran::testing
