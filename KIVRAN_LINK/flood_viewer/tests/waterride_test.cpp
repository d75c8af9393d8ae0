/*
 * Checks the grid result file byte for byte: the header with its reserved block, the output times
 * behind it, and the maxima written into that block at the end. Expected files are built item by
 * item in Bytes and compared with what the writers leave on disk, or the byte strings are decoded
 * directly. The tests share a small Grid whose values give away their row and column, and change
 * single cells to reach the dry, inactive and zero-status branches. Value buffers start as the
 * empty value because the fill functions leave skipped cells as they find them.
 */
#include "flood_viewer/waterride.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "kivran_testing.h"

namespace kivran::flood_viewer {
namespace {

constexpr float E = kWrrEmpty;
const std::vector<std::int32_t> kMaxCodes{0, -3, -1, -2, -7, -6};
const std::vector<std::int32_t> kStepCodes{-3, -1, -2};

// Little-endian bytes written out item by item, as a reader of the file would expect.
struct Bytes {
  std::string s;
  Bytes& i4(std::int32_t v) { return raw(&v, 4); }
  Bytes& r8(double v) { return raw(&v, 8); }
  Bytes& r4(std::initializer_list<float> vs) {
    for (float v : vs) raw(&v, 4);
    return *this;
  }
  // Appends the item's memory image without padding or length mark, so the expected size is simply
  // the sum of the item widths. Returning the object lets one cell's values be chained in file
  // order.
  Bytes& raw(const void* p, std::size_t n) {
    s.append(static_cast<const char*>(p), n);
    return *this;
  }
};

// A user grid of 3 rows by 5 columns (7 x 9 with ghost cells); the window is rows 4-5,
// columns 5-7: two rows, three columns, away from the grid's corner.
struct Grid {
  static constexpr int kRows = 7, kCols = 9;
  std::vector<std::int32_t> active = std::vector<std::int32_t>(kRows * kCols, 1);
  std::vector<std::int32_t> wet = std::vector<std::int32_t>(kRows * kCols, 1);
  std::vector<std::int32_t> status = std::vector<std::int32_t>(kRows * kCols, 1);
  std::vector<real> bed = std::vector<real>(kRows * kCols, 0);
  std::vector<real> level = std::vector<real>(kRows * kCols, 0);
  std::vector<real> speed = std::vector<real>(kRows * kCols, 1);
  std::vector<real> dir = std::vector<real>(kRows * kCols, 0);
  WrrFrame frame;

  Grid() {
    frame.x0 = 100;
    frame.y0 = 200;
    frame.cx = 2;
    frame.cy = 0.5;
    frame.dx = 2;
    frame.dy = 3;
    frame.window = {4, 5, 5, 7};
    // The level spells out its own cell, 57 being row 5, column 7, so a swapped index or a wrong
    // row order shows directly in a failed comparison.
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kCols; ++j) {
        level[k(i, j)] = static_cast<real>(10 * i + j);
        bed[k(i, j)] = static_cast<real>(i + 0.5 * j);
      }
  }
  // Turns 1-based row and column, ghost cells counted, into a row-major index: (4, 5) gives 3 * 9
  // + 4 = 31.
  static std::size_t k(int i, int j) { return static_cast<std::size_t>((i - 1) * kCols + (j - 1)); }
  WrrCells cells() const { return {kRows, kCols, active, wet, status, bed, level, speed, dir}; }
};

std::string file_bytes(const kivran::testing::fs::path& p) { return kivran::testing::read_text(p); }

// Mode "wb" empties a file left under the same name, so the tests that reuse zone.wrr start from
// nothing.
core::UnitFile open_stream(const kivran::testing::fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  return core::UnitFile(f, p.string(), "BO", core::FileForm::kBinary, false, 4);
}

TEST(WrrHeader, ByteExactWithEmptyBlockBehind) {
  Grid g;
  Bytes want;
  want.i4(2).i4(116);
  // corner: 100 + 2*2 - 0.5*1, 200 + 0.5*2 + 2*1
  want.r8(103.5).r8(203.0);
  want.i4(3).i4(2);  // columns then rows
  want.r8(2).r8(3);
  want.i4(6).i4(3);
  want.r8(0).r8(1).r8(0);
  for (int c : {0, -3, -1, -2, -7, -6}) want.i4(c);
  for (int c : {-3, -1, -2}) want.i4(c);
  ASSERT_EQ(want.s.size(), 116u);
  // Six cells of six values each, 144 bytes, stand between the header and the first output time.
  for (int cell = 0; cell < 6; ++cell) want.r4({E, E, E, E, E, E});

  const auto path = kivran::testing::scratch_dir() / "zone.wrr";
  {
    // The inner block ends the unit's life before the file is read back, since the comparison
    // needs all its bytes on disk.
    core::UnitFile f = open_stream(path);
    write_wrr_header(f, g.frame, kMaxCodes, kStepCodes);
  }
  EXPECT_EQ(file_bytes(path), want.s);
}

TEST(WrrHeader, RotatedGridAndBadInput) {
  Grid g;
  g.frame.rotation = 0.5;
  const std::string h = wrr_header_bytes(g.frame, kMaxCodes, kStepCodes);
  double rot[3];
  // The rotation starts at byte 56, behind six 4-byte integers and four 8-byte reals; its cosine
  // and sine follow.
  std::memcpy(rot, h.data() + 56, 24);
  EXPECT_EQ(rot[0], 0.5);
  EXPECT_EQ(rot[1], std::cos(0.5));
  EXPECT_EQ(rot[2], std::sin(0.5));

  // The three step codes stand in for the six maxima codes, so the list length alone causes the
  // refusal.
  EXPECT_THROW(wrr_header_bytes(g.frame, kStepCodes, kStepCodes), std::invalid_argument);
  // First row 4 and last row 3 make a window without rows.
  g.frame.window = {4, 3, 5, 7};
  EXPECT_THROW(wrr_header_bytes(g.frame, kMaxCodes, kStepCodes), std::invalid_argument);
}

TEST(WrrStep, ByteExactLastRowFirstAndCallerPlanesKept) {
  Grid g;
  g.wet[Grid::k(5, 6)] = 0;     // dry: keeps the empty values
  g.active[Grid::k(4, 7)] = 0;  // inactive though wet: left alone
  g.speed[Grid::k(4, 6)] = 3;
  // Four planes, one more than the fill sets itself, show that the extra plane is still written
  // with each cell.
  const int n = 4;
  std::vector<float> buf(static_cast<std::size_t>(n) * 6, E);
  // A plane holds the window's 2 x 3 cells, so plane 4 starts at index 3 * 6 = 18.
  std::fill(buf.begin() + 18, buf.end(), 7.0f);  // a further map value of the zone in plane 4

  const auto path = kivran::testing::scratch_dir() / "zone.wrr";
  {
    core::UnitFile f = open_stream(path);
    write_wrr_step(f, g.frame, g.cells(), 1.25f, buf, n);
  }
  Bytes want;
  want.r4({1.25f});
  // Row 5 comes before row 4. The dry cell (5, 6) keeps empty values in planes 1 to 3 but still
  // carries the caller's 7, because plane 4 is never touched by the fill.
  want.r4({55, 1, 0, 7}).r4({E, E, E, 7}).r4({57, 1, 0, 7});
  want.r4({45, 1, 0, 7}).r4({46, 3, 0, 7}).r4({E, E, E, 7});
  EXPECT_EQ(file_bytes(path), want.s);
}

// The velocity angle is the grid rotation plus the cell's direction. With speed 2, an eighth turn
// from each adds up to a quarter turn and gives (0, 2), the same as a quarter turn of the grid
// alone.
TEST(WrrStep, FlowDirectionTurnsWithTheGrid) {
  struct Case {
    double rotation, direction, along_x, along_y;
  } cases[] = {
      {0, 0, 2, 0},
      {std::numbers::pi / 2, 0, 0, 2},
      {std::numbers::pi / 4, std::numbers::pi / 4, 0, 2},
      {0, std::numbers::pi, -2, 0},
  };
  for (const Case& c : cases) {
    Grid g;
    g.frame.window = {3, 3, 3, 5};  // one row, three columns
    g.frame.rotation = c.rotation;
    for (int j = 3; j <= 5; ++j) {
      g.speed[Grid::k(3, j)] = 2;
      g.dir[Grid::k(3, j)] = static_cast<real>(c.direction);
    }
    std::vector<float> buf(9, E);
    fill_wrr_step(g.frame, g.cells(), buf, 3);
    const std::string s = wrr_step_bytes(g.frame.window, 0.f, buf, 3);
    ASSERT_EQ(s.size(), 4u + 9 * 4);
    float v[9];
    std::memcpy(v, s.data() + 4, sizeof v);
    for (int cell = 0; cell < 3; ++cell) {
      // Levels 33, 34 and 35 show that columns run upwards within a row and that each cell's three
      // values lie together.
      EXPECT_EQ(v[3 * cell], 33 + cell) << "column order";
      // A tolerance is needed because the cosine of a rounded quarter turn is not exactly zero.
      EXPECT_NEAR(v[3 * cell + 1], c.along_x, 1e-6) << c.rotation;
      EXPECT_NEAR(v[3 * cell + 2], c.along_y, 1e-6) << c.rotation;
    }
  }
}

TEST(WrrStep, BadBufferOrWindowIsRefused) {
  Grid g;
  // One plane of the 2 x 3 window needs six values, so five are one short.
  std::vector<float> small(5, E);
  EXPECT_THROW(fill_wrr_step(g.frame, g.cells(), small, 1), std::invalid_argument);
  g.frame.window = {4, 5, 5, 10};  // past the grid's last column
  // Ample room for the widened window's 12 values, so only the column past 9 can cause the
  // refusal.
  std::vector<float> buf(64, E);
  EXPECT_THROW(fill_wrr_step(g.frame, g.cells(), buf, 1), std::invalid_argument);
}

// A file with its header and one output time, the block of maxima written behind them.
struct FinalFixture {
  Grid g;
  kivran::testing::fs::path path;
  std::string header, step;

  // Call this after changing the grid's cells, as the output time is written from them. The parts
  // kept here are later put around the expected block, which shows that the update leaves the
  // bytes before and after it alone.
  void write_file() {
    path = kivran::testing::scratch_dir() / "zone.wrr";
    std::vector<float> buf(18, E);
    core::UnitFile f = open_stream(path);
    write_wrr_header(f, g.frame, kMaxCodes, kStepCodes);
    write_wrr_step(f, g.frame, g.cells(), 0.5f, buf, 3);
    // Closed before reading so that the kept parts are complete, and so that the later update
    // opens a finished file.
    f.close();
    const std::string all = file_bytes(path);
    header = all.substr(0, 116);
    // The step begins at byte 116 + 144 = 260 and is 76 bytes long: the time and three values for
    // each of six cells.
    step = all.substr(116 + 6 * 24);
    ASSERT_EQ(step.size(), 4u + 6 * 12);
  }
};

TEST(WrrFinal, MaximaAndHazardsFillTheReservedBlockOnly) {
  FinalFixture fx;
  Grid& g = fx.g;
  g.wet[Grid::k(5, 6)] = 0;  // dry, status positive: bed only
  g.wet[Grid::k(4, 7)] = 0;
  g.status[Grid::k(4, 7)] = 0;  // dry, status zero: nothing
  g.active[Grid::k(4, 5)] = 0;  // inactive: nothing
  fx.write_file();

  // three hazard entries; the first coded 0 is entry 2, the last (coded 4) feeds plane 6
  const std::vector<std::int32_t> codes{3, 0, 4};
  // One full grid layer per entry, with values that name entry and row: entry 2 in row 5 is 205,
  // entry 3 is 305. Entry 1, coded 3, must not appear in the file.
  std::vector<real> hz(3 * Grid::kRows * Grid::kCols);
  for (std::size_t e = 0; e < 3; ++e)
    for (int i = 1; i <= Grid::kRows; ++i)
      for (int j = 1; j <= Grid::kCols; ++j)
        hz[e * Grid::kRows * Grid::kCols + Grid::k(i, j)] = static_cast<real>(100 * (e + 1) + i);

  // n = 8 is more than the six reserved per cell: the block must still fit its space
  const int n = 8;
  std::vector<float> buf(static_cast<std::size_t>(n) * 6, E);
  fill_wrr_final(g.frame, g.cells(), hz, codes, buf, n);
  write_wrr_final_block(fx.path.string(), 116, g.frame.window, buf, n);

  Bytes want;
  want.s = fx.header;
  // bed (i, j) = i + j/2; level = 10 i + j; speed 1 along x
  want.r4({-7.5f, 55, 1, 0, 205, 305});
  // Dry cell (5, 6) has bed 5 + 6 / 2 = 8, written with its sign turned.
  want.r4({-8.0f, E, E, E, E, E});
  want.r4({-8.5f, 57, 1, 0, 205, 305});
  want.r4({E, E, E, E, E, E});
  want.r4({-7.0f, 46, 1, 0, 204, 304});
  want.r4({E, E, E, E, E, E});
  want.s += fx.step;
  EXPECT_EQ(file_bytes(fx.path), want.s);
}

TEST(WrrFinal, HazardPlanesFollowTheEntryCodes) {
  struct Case {
    std::vector<std::int32_t> codes;
    float plane5, plane6;
  } cases[] = {
      {{}, E, E},
      {{0, 0}, 104, E},    // last entry coded 0: no plane 6
      {{5, 2}, E, 204},    // no entry coded 0
      {{0}, 104, E},
  };
  for (const Case& c : cases) {
    Grid g;
    // With a single cell a plane is one value long, so plane p sits at index p - 1 and planes 5
    // and 6 are buf[4] and buf[5].
    g.frame.window = {4, 4, 5, 5};
    std::vector<real> hz(c.codes.size() * Grid::kRows * Grid::kCols);
    for (std::size_t e = 0; e < c.codes.size(); ++e)
      hz[e * Grid::kRows * Grid::kCols + Grid::k(4, 5)] = static_cast<real>(100 * (e + 1) + 4);
    std::vector<float> buf(6, E);
    fill_wrr_final(g.frame, g.cells(), hz, c.codes, buf, 6);
    EXPECT_EQ(buf[4], c.plane5) << c.codes.size();
    EXPECT_EQ(buf[5], c.plane6) << c.codes.size();
  }
}

TEST(WrrFinal, FewerPlanesAreWrittenEmptyAndMissingFileIsAnError) {
  FinalFixture fx;
  fx.write_file();
  Grid& g = fx.g;
  // Only bed and level have room here; the file still gets six values per cell, the last four
  // empty.
  std::vector<float> buf(2 * 6, E);
  // No hazard layers are needed when there are no codes.
  fill_wrr_final(g.frame, g.cells(), {}, {}, buf, 2);
  write_wrr_final_block(fx.path.string(), 116, g.frame.window, buf, 2);
  Bytes want;
  want.s = fx.header;
  for (int i : {5, 4})
    for (int j : {5, 6, 7})
      want.r4({static_cast<float>(-(i + 0.5 * j)), static_cast<float>(10 * i + j), E, E, E, E});
  want.s += fx.step;
  EXPECT_EQ(file_bytes(fx.path), want.s);

  // The update must not create a file that is absent, so the open itself fails.
  EXPECT_THROW(write_wrr_final_block((fx.path.parent_path() / "none.wrr").string(), 116,
                                     g.frame.window, buf, 2),
               std::runtime_error);
}

}  // namespace
}  // namespace kivran::flood_viewer
