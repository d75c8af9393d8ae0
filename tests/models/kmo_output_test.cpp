// The lake at rest writes its level, depth and speed in the quick-display binary files: the
// headers describe the run's times and the domain's window, and each output time and the
// maxima at the end append a record of the window's cells, read back byte by byte. A
// quadtree model writes one window per nesting level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

std::vector<char> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
template <class T>
T at(const std::vector<char>& b, std::size_t offset) {
  T v{};
  if (offset + sizeof v <= b.size()) std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

constexpr std::size_t kHeader = 256 + 128;  // the file's head and the one domain's
constexpr std::size_t kRecord = 64 + 48 * 4 + 64;  // time block, 40 values padded to 48, closing block
// Point p of the window: rows (the domain's first index) outermost, 8 columns each.
std::size_t point(int row, int col) { return static_cast<std::size_t>((row - 1) * 8 + (col - 1)); }

TEST(KmoOutput, LakeAtRestInItsBinaryFiles) {
  const ModelRun r = run_model("lake_at_rest", "kmo.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const std::vector<char> h = bytes_of(r.file("kmo_hc.tmo")), d = bytes_of(r.file("kmo_dc.tmo")),
                          v = bytes_of(r.file("kmo_Vmc.tmo")), wd = bytes_of(r.file("kmo_wd.tmo"));
  // Four output times (0 to 0.05 h every 60 s), then the maxima.
  for (const std::vector<char>* f : {&h, &d, &v}) ASSERT_EQ(f->size(), kHeader + 5 * kRecord);
  ASSERT_EQ(wd.size(), kHeader + 5 * (64 + 64 + 64));
  EXPECT_EQ(at<std::int32_t>(h, 24), 1);  // one domain
  EXPECT_EQ(at<std::int32_t>(h, 28), 4);  // output times declared
  EXPECT_EQ(at<std::int32_t>(h, 32), 1);  // maxima kept
  EXPECT_EQ(at<float>(h, 128), 0.0f);
  EXPECT_FLOAT_EQ(at<float>(h, 132), 0.05f);
  EXPECT_EQ(at<float>(h, 136), 60.0f);
  EXPECT_EQ(at<std::int32_t>(h, 256), 8);  // columns
  EXPECT_EQ(at<std::int32_t>(h, 260), 5);  // rows
  EXPECT_EQ(at<std::int64_t>(h, 288), 40);
  EXPECT_EQ(at<double>(h, 336), 10.0);  // cell size

  const float times[] = {0.0f, 1.0f / 60, 2.0f / 60, 3.0f / 60, 99999.0f};
  for (std::size_t k = 0; k < 5; ++k) {
    const std::size_t rec = kHeader + k * kRecord;
    EXPECT_FLOAT_EQ(at<float>(h, rec), times[k]) << k;
    const auto value = [&](const std::vector<char>& f, int row, int col) {
      return at<float>(f, rec + 64 + 4 * point(row, col));
    };
    EXPECT_FLOAT_EQ(value(h, 1, 1), 10.0f) << k;
    EXPECT_FLOAT_EQ(value(h, 3, 2), 10.0f) << k;
    EXPECT_NEAR(value(d, 1, 2), 0.9f, 1e-5) << k;  // a bed of 9.1 m
    EXPECT_NEAR(value(d, 4, 1), 1.4f, 1e-5) << k;  // a bed of 8.6 m
    EXPECT_FLOAT_EQ(value(v, 1, 1), 0.0f) << k;    // at rest
    // The islands at (3, 4) and (2, 7) are dry: their ground at output times, no value in
    // the maxima. The padding after the 40 points holds no value either.
    if (k < 4) {
      EXPECT_NEAR(value(h, 3, 4), 10.4f, 1e-5) << k;
      EXPECT_NEAR(value(h, 2, 7), 10.6f, 1e-5) << k;
      EXPECT_EQ(wd[kHeader + k * 192 + 64 + point(3, 4)], 0) << k;
      EXPECT_EQ(wd[kHeader + k * 192 + 64 + point(3, 3)], 1) << k;
    } else {
      EXPECT_EQ(value(h, 3, 4), -99999.0f);
    }
    EXPECT_EQ(at<float>(h, rec + 64 + 4 * 40), -99999.0f) << k;
  }
}

// The quadtree model's files, through the program: the culvert floodplain of velix_culvert
// as a one-level quadtree model of 5 m cells (kmo_qt.kcf), its level, depth and speed every
// half hour from 0 to 1.5 h. The header describes the level's window of cell centres, face
// mid-points and corners at half the cell size; each output time holds the level's positions
// row by row.
// One file: its windows (one per nesting level) and its records, each the time and every
// level's positions in turn. The scalar fields are the first level's window.
struct KmoWindow {
  int cols = 0, rows = 0;
  std::int64_t points = 0, padded = 0;
  double x = 0, y = 0, dx = 0;
};
struct KmoFile {
  std::vector<char> b;
  std::vector<KmoWindow> windows;
  int cols = 0, rows = 0;
  std::int64_t points = 0, padded = 0;
  double x = 0, y = 0, dx = 0;
  std::size_t width = 4;
  std::size_t header() const { return 256 + 128 * windows.size(); }
  std::size_t all_padded() const {
    std::size_t n = 0;
    for (const KmoWindow& w : windows) n += static_cast<std::size_t>(w.padded);
    return n;
  }
  std::size_t record_size() const { return 64 + width * all_padded() + 64; }
  std::size_t records() const { return (b.size() - header()) / record_size(); }
  std::size_t first(std::size_t record, std::size_t level = 0) const {
    std::size_t before = 0;
    for (std::size_t l = 0; l < level; ++l) before += static_cast<std::size_t>(windows[l].padded);
    return header() + record * record_size() + 64 + width * before;
  }
  float time(std::size_t record) const { return at<float>(b, header() + record * record_size()); }
  // Position (row, column) of a level's window, from 0: rows along y, columns along x.
  float value(std::size_t record, int row, int col, std::size_t level = 0) const {
    return at<float>(b, first(record, level) + 4 * static_cast<std::size_t>(row * windows[level].cols + col));
  }
  std::uint8_t flag(std::size_t record, int row, int col, std::size_t level = 0) const {
    return at<std::uint8_t>(b, first(record, level) + static_cast<std::size_t>(row * windows[level].cols + col));
  }
  float closing(std::size_t record, int k) const {
    return at<float>(b, first(record) + width * all_padded() + 4 * static_cast<std::size_t>(k));
  }
};

KmoFile kmo_file(const ModelRun& r, const std::string& name) {
  KmoFile f;
  f.b = bytes_of(r.dir / name);
  f.width = name.find("_wd.") != std::string::npos ? 1 : 4;
  const int n = at<std::int32_t>(f.b, 24);
  for (int l = 0; l < n; ++l) {
    const std::size_t o = 256 + 128 * static_cast<std::size_t>(l);
    KmoWindow w;
    w.cols = at<std::int32_t>(f.b, o);
    w.rows = at<std::int32_t>(f.b, o + 4);
    w.points = at<std::int64_t>(f.b, o + 32);
    w.padded = at<std::int64_t>(f.b, o + 40);
    w.x = at<double>(f.b, o + 64);
    w.y = at<double>(f.b, o + 72);
    w.dx = at<double>(f.b, o + 80);
    f.windows.push_back(w);
  }
  if (!f.windows.empty()) {
    const KmoWindow& w = f.windows.front();
    f.cols = w.cols, f.rows = w.rows, f.points = w.points, f.padded = w.padded, f.x = w.x, f.y = w.y, f.dx = w.dx;
  }
  return f;
}

// An ASCII grid with its placement.
struct PlacedGrid {
  int ncols = 0, nrows = 0;
  double xll = 0, yll = 0, cell = 1;
  std::vector<double> v;  // rows from the north
  double at(int row, int col) const { return v[static_cast<std::size_t>(row * ncols + col)]; }
};
PlacedGrid placed_grid(const fs::path& file) {
  PlacedGrid g;
  std::ifstream in(file);
  std::string key;
  double value = 0;
  for (int k = 0; k < 6 && in >> key >> value; ++k) {
    if (key == "ncols") g.ncols = static_cast<int>(value);
    if (key == "nrows") g.nrows = static_cast<int>(value);
    if (key == "xllcorner") g.xll = value;
    if (key == "yllcorner") g.yll = value;
    if (key == "cellsize") g.cell = value;
  }
  while (in >> value) g.v.push_back(value);
  return g;
}

TEST(QtKmoOutput, TheLevelsPositionsEachOutputTime) {
  const ModelRun r = run_model("velix_culvert", "kmo_qt.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const KmoFile flags = kmo_file(r, "kmo_qt_wd.tmo"), h = kmo_file(r, "kmo_qt_hc.tmo"), d = kmo_file(r, "kmo_qt_dc.tmo");
  // The speed (dataset 3) and its direction (dataset 4).
  const KmoFile speed = kmo_file(r, "kmo_qt_Vmc.tmo"), direction = kmo_file(r, "kmo_qt_Vac.tmo");
  EXPECT_EQ(at<std::int32_t>(speed.b, 4), 3);
  EXPECT_EQ(at<std::int32_t>(direction.b, 4), 4);
  // The head: a quadtree mesh of one level, four output times and the maxima kept; the level
  // of 8 rows of 32 cells (2 n + 5 positions each way with its border) from the mesh's origin
  // at 2.5 m. The four times are followed by the maxima.
  for (const KmoFile* f : {&flags, &h, &d, &speed, &direction}) {
    ASSERT_GE(f->b.size(), 384u);
    EXPECT_EQ(at<std::int32_t>(f->b, 0), 3);
    EXPECT_EQ(at<std::int32_t>(f->b, 24), 1);
    EXPECT_EQ(at<std::int32_t>(f->b, 28), 4);
    EXPECT_EQ(at<std::int32_t>(f->b, 32), 1);
    EXPECT_EQ(f->rows, 2 * 8 + 5);
    EXPECT_EQ(f->cols, 2 * 32 + 5);
    EXPECT_EQ(f->points, 21 * 69);
    EXPECT_EQ(f->padded, f->width == 1 ? 1472 : 1456);
    EXPECT_EQ(at<std::int64_t>(f->b, 64), f->padded);
    EXPECT_EQ(f->dx, 2.5);
    EXPECT_EQ(f->x, 0.0);
    EXPECT_EQ(f->y, 0.0);
    EXPECT_EQ((f->b.size() - 384) % f->record_size(), 0u);
    ASSERT_EQ(f->records(), 5u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f->time(k), 0.5f * static_cast<float>(k));
    EXPECT_FLOAT_EQ(f->time(4), 99999.0f);
  }
  EXPECT_EQ(direction.b.size(), speed.b.size());

  // Cell centres sit at odd rows and columns. At the start the mesh's 180 cells (its log's
  // count) hold the lower floodplain's 96 cells under 0.2 m of water at 8.2 m, all east of
  // the embankment at x = 65 m; every other cell is dry.
  const auto x_of = [&](int col) { return h.x + h.dx * col; };
  int cells = 0, wet = 0;
  for (int row = 1; row < h.rows; row += 2)
    for (int col = 1; col < h.cols; col += 2) {
      const std::uint8_t f = flags.flag(0, row, col);
      if (f == 255) {
        EXPECT_EQ(h.value(0, row, col), -9999.0f) << row << " " << col;
        continue;
      }
      ++cells;
      if (f == 1) {
        ++wet;
        EXPECT_GT(x_of(col), 65.0) << row << " " << col;
        EXPECT_NEAR(h.value(0, row, col), 8.2, 1e-5);
        EXPECT_NEAR(d.value(0, row, col), 0.2, 1e-5);
      } else {
        EXPECT_EQ(h.value(0, row, col), -99999.0f);
        EXPECT_EQ(d.value(0, row, col), -99999.0f);
      }
    }
  EXPECT_EQ(cells, 180);
  EXPECT_EQ(wet, 96);
  EXPECT_NE(r.console.find("Quadtree Mesh number of cells (ZC):             180"), std::string::npos);
  EXPECT_NEAR(h.closing(0, 1), 8.2, 1e-5);

  // Record k's level at each wet cell centre against an ASCII grid's cell to its north-east,
  // within a millimetre; the largest level compared.
  const auto against_grid = [&](std::size_t k, const PlacedGrid& g, float& largest) {
    int compared = 0;
    for (int row = 1; row < h.rows; row += 2)
      for (int col = 1; col < h.cols; col += 2) {
        if (flags.flag(k, row, col) != 1) continue;
        const double x = x_of(col) + 0.01, y = h.y + h.dx * row + 0.01;
        const int gc = static_cast<int>(std::floor((x - g.xll) / g.cell));
        const int gr = g.nrows - 1 - static_cast<int>(std::floor((y - g.yll) / g.cell));
        if (gc < 0 || gc >= g.ncols || gr < 0 || gr >= g.nrows) continue;
        ++compared;
        largest = std::max(largest, h.value(k, row, col));
        EXPECT_NEAR(h.value(k, row, col), g.at(gr, gc), 0.001) << k << ": " << row << " " << col;
      }
    return compared;
  };
  // At the end the pond's water has come through the culvert: each wet cell's level is the
  // ASCII grid's, and the file's largest level is the largest over those cells.
  float largest = -1e30f;
  EXPECT_GT(against_grid(3, placed_grid(r.dir / "grids" / "kmo_qt_h_001_30.asc"), largest), 150);
  EXPECT_FLOAT_EQ(h.closing(3, 1), largest);

  // The maxima: at every position that ever held a level or a speed, none below the value of
  // any output time; each wet cell's largest level is the maximum grid's.
  for (const KmoFile* f : {&h, &d, &speed}) {
    int positions = 0;
    for (int row = 0; row < f->rows; ++row)
      for (int col = 0; col < f->cols; ++col)
        for (std::size_t k = 0; k < 4; ++k) {
          const float v = f->value(k, row, col), m = f->value(4, row, col);
          if (v <= -9999.0f) continue;
          ++positions;
          EXPECT_GT(m, -9999.0f) << row << " " << col << " " << k;
          EXPECT_GE(m + 1e-4f, v) << row << " " << col << " " << k;
        }
    EXPECT_GT(positions, 1000);
  }
  float largest_max = -1e30f;
  EXPECT_GT(against_grid(4, placed_grid(r.dir / "grids" / "kmo_qt_h_Max.asc"), largest_max), 150);
}

// The floodplain of qt_floodplain (20 m base cells, 10 m and 5 m levels around the breach)
// for its first 12 minutes (kmo.kcf): one window per level, each from its own origin at half
// its own cell size, every mesh cell a cell centre of its own level's window once, and the
// wet cells' depths at 10 minutes where the ASCII depth grid (of 10 m cells) has them.
TEST(QtKmoOutput, EachLevelHasItsWindowAndItsCells) {
  const ModelRun r = run_model("qt_floodplain", "kmo.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const KmoFile flags = kmo_file(r, "kmo_wd.tmo"), d = kmo_file(r, "kmo_dc.tmo");
  ASSERT_EQ(d.windows.size(), 3u);
  ASSERT_EQ(flags.windows.size(), 3u);
  ASSERT_EQ(d.records(), 3u);  // 0 and 10 minutes, then the maxima
  ASSERT_EQ(flags.records(), 3u);
  EXPECT_EQ((d.b.size() - d.header()) % d.record_size(), 0u);
  const PlacedGrid g = placed_grid(r.dir / "grids" / "kmo_d_000_10.asc");
  int cells = 0;
  for (std::size_t l = 0; l < 3; ++l) {
    const KmoWindow& w = d.windows[l];
    EXPECT_EQ(w.dx, 10.0 / static_cast<double>(1 << l)) << l;
    EXPECT_EQ(w.rows % 2, 1) << l;
    EXPECT_EQ(w.cols % 2, 1) << l;
    EXPECT_EQ(w.points, std::int64_t(w.rows) * w.cols) << l;
    int wet = 0;
    for (int row = 1; row < w.rows; row += 2)
      for (int col = 1; col < w.cols; col += 2) {
        const std::uint8_t f = flags.flag(1, row, col, l);
        if (f == 255) continue;
        ++cells;
        if (f != 1) continue;
        const double x = w.x + w.dx * col + 0.01, y = w.y + w.dx * row + 0.01;
        const int gc = static_cast<int>(std::floor((x - g.xll) / g.cell));
        const int gr = g.nrows - 1 - static_cast<int>(std::floor((y - g.yll) / g.cell));
        ASSERT_TRUE(gc >= 0 && gc < g.ncols && gr >= 0 && gr < g.nrows) << l << ": " << row << " " << col;
        ++wet;
        // A 10 m grid cell over a level of 5 m cells holds four of them.
        EXPECT_NEAR(d.value(1, row, col, l), g.at(gr, gc), l == 2 ? 0.02 : 0.001) << l << ": " << row << " " << col;
      }
    // The water has reached only the finer levels around the breach after 10 minutes.
    if (l == 0) EXPECT_EQ(wet, 0);
    if (l == 2) EXPECT_GT(wet, 100);
  }
  EXPECT_NE(r.console.find("Quadtree Mesh number of cells (ZC):            5570"), std::string::npos);
  EXPECT_EQ(cells, 5570);
}

}  // namespace
}  // namespace kivran::testing
