// Legacy geometry files read back in both widths: standard and detailed beds, the depth
// factor, wave, wind and initial-level blocks, and files of the other width or cut short.
// The fixtures come from tests/data/init32_make_fixtures.py.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "boundaries_2d/legacy_geometry.h"
#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;

// The fixture hands kdrdgeof a grid whose planes hold marker values, then checks which cells the
// reader changed. A test sets the options in o first, calls read, looks at the vectors, and calls
// log_text last because that closes the log.
class LegacyGeometry : public CoreServicesTest {
 protected:
  // Every plane starts at a value the fixtures do not use in the checked cells, 9 for codes and -7
  // for reals, so a cell still holding it was not written. The vectors get their size before g is
  // built on them, since g refers to their storage and the tests read results from the vectors
  // themselves.
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    d.set_grid(0, 0, 0, 10, 3, 2);  // padded 7 x 6, window rows 3..5, columns 3..4
    const std::size_t plane = 42;
    code.assign(plane, 9);
    for (auto* f : {&zh, &zc, &zu, &zv, &wu, &wv, &fric, &coef, &w0, &w1, &w2, &w3, &wind0, &wind1, &h, &bed})
      f->assign(plane, real(-7));
    g = {code, zh, zc, zu, zv, wu, wv, fric, coef, {w0, w1, w2, w3}, {wind0, wind1}, h, bed};
    core::open_unit(log, "O ", path("run.klf"), 0);
  }
  static std::string data(const std::string& stem, int width) {
    return std::string(KIVRAN_TEST_DATA) + "/init32_" + stem + "_r" + std::to_string(width) + ".kgf";
  }
  // The unit number comes back through the first argument of open_unit, and kdrdgeof must close
  // the file and set the number to 0 again, which is checked on each read that returns.
  b2::KgfContents read(const std::string& file) {
    int unit = 0;
    core::open_unit(unit, "UI", file, 0);
    const b2::KgfContents c = b2::kdrdgeof(unit, log, d, g, o);
    EXPECT_EQ(unit, 0) << "closed";
    return c;
  }
  std::string log_text() {
    core::close_unit(log);
    return read_text(path("run.klf"));
  }
  // Indices are 1-based and the first runs fastest over 7 cells, so (5, 3) is 4 + 2 * 7 = 18.
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i - 1 + (j - 1) * 7); }

  geometry_control::Domain2D d;
  std::vector<std::int32_t> code;
  std::vector<real> zh, zc, zu, zv, wu, wv, fric, coef, w0, w1, w2, w3, wind0, wind1, h, bed;
  b2::KgfGrids g;
  b2::KgfOptions o;
  int log = 0;
};

TEST_F(LegacyGeometry, StandardBedWithWavesSkippedAndInitialLevels) {
  o.weir_flow = true;
  const b2::KgfContents c = read(data("standard", kRealBytes));
  EXPECT_FALSE(c.detailed);
  EXPECT_TRUE(c.initial_levels);
  // Window cells, off the diagonal; the factor -1 negates the corner depths.
  EXPECT_EQ(code[at(3, 4)], 1);
  // The cells differ in i and j where possible, so a swapped index shows: (3, 4) carries 134 and
  // (5, 3) carries 153 before the sign change.
  EXPECT_EQ(code[at(4, 4)], -1);
  EXPECT_EQ(code[at(2, 3)], 9) << "outside the window";
  EXPECT_EQ(zh[at(5, 3)], real(-153));
  EXPECT_EQ(zh[at(3, 4)], real(-134));
  EXPECT_EQ(zc[at(3, 4)], real(-7)) << "standard geometry leaves the other bed points";
  EXPECT_EQ(bed[at(5, 3)], real(-153));
  EXPECT_EQ(bed[at(1, 1)], real(-7));
  EXPECT_NEAR(fric[at(4, 3)], 0.03, 1e-7);
  EXPECT_EQ(coef[at(4, 4)], real(74));
  EXPECT_EQ(h[at(5, 4)], real(104));
  EXPECT_EQ(w0[at(3, 3)], real(-7)) << "wave stresses off: the block is passed over";
  EXPECT_EQ(wu[at(1, 1)], real(0)) << "weir factors cleared over the padded grid";
  EXPECT_EQ(wv[at(7, 6)], real(0));
  const std::string text = log_text();
  EXPECT_NE(text.find("Reading KGF File:  Grid Definitions\nReading KGF File:  Standard Geometry\n"
                      "Reading KGF File:  Adjusting Depths by Factor of  -1.000\n"
                      "Reading KGF File:  Friction Parameters\nReading KGF File:  Chezy/Manning Coeffs\n"
                      "Reading KGF File:  Skipping Wave Data\nReading KGF File:  Initial Water Levels\n"),
            std::string::npos)
      << text;
}

TEST_F(LegacyGeometry, DetailedBedScaledWithWind) {
  o.wind_stresses = true;
  o.wave_stresses = true;  // no wave block in this file
  const b2::KgfContents c = read(data("detailed", kRealBytes));
  EXPECT_TRUE(c.detailed);
  EXPECT_FALSE(c.initial_levels);
  // Pairs (ZC, ZV) then (ZU, ZH) per first index; the factor 2 scales all four.
  EXPECT_EQ(zc[at(4, 3)], real(2 * 1043));
  EXPECT_EQ(zv[at(5, 4)], real(2 * 2054));
  EXPECT_EQ(zu[at(3, 4)], real(2 * 3034));
  EXPECT_EQ(zh[at(5, 3)], real(2 * 4053));
  EXPECT_EQ(bed[at(4, 3)], real(2 * 1043)) << "the bed copy holds the cell centres";
  EXPECT_EQ(wind0[at(3, 4)], real(734));
  EXPECT_EQ(wind1[at(5, 3)], real(1453));
  EXPECT_EQ(h[at(4, 4)], real(-7));
  EXPECT_EQ(wu[at(4, 4)], real(-7)) << "weir factors untouched without weir flow";
  EXPECT_NE(log_text().find("Reading KGF File:  Wind Information\n"), std::string::npos);
}

TEST_F(LegacyGeometry, OtherWidthsAndShortFilesStop) {
  const int other = kRealBytes == 8 ? 4 : 8;
  const std::string wrong = fatal_console_text(out_, [&] { read(data("standard", other)); });
  EXPECT_NE(wrong.find("ERROR 2093 - Reading KGF File, kdrdgeof"), std::string::npos) << wrong;
  // Records 1 to 11 pass at either width, so record 12 is the first whose length gives the width
  // away.
  EXPECT_NE(wrong.find("Record 12 holds " + std::to_string(other) + " bytes, expected " + std::to_string(kRealBytes)),
            std::string::npos)
      << wrong;

  // Cut inside the bed record (the 14th).
  std::ifstream in(data("standard", kRealBytes), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  // Each record is a 4-byte length, its data and the length again, so n + 8 bytes lead to the next
  // one and pos ends at the start of record 14.
  for (int k = 0; k < 13; ++k) {
    std::int32_t n = 0;
    std::memcpy(&n, bytes.data() + pos, 4);
    pos += static_cast<std::size_t>(n) + 8;
  }
  // Ten bytes keep the opening length and 6 bytes of data, so the file ends in the middle of the
  // record.
  bytes.resize(pos + 10);
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // file is read back.
  std::ofstream(path("short.kgf"), std::ios::binary) << bytes;
  // The first stop leaves units and exit state behind, and both are reset so that the second stop
  // starts afresh.
  core::unit_table().reset();
  gis::reset_gis_exits_guard();
  const std::string cut = fatal_console_text(out_, [&] { read(path("short.kgf")); });
  EXPECT_NE(cut.find("ERROR 2093 - End of KGF File encountered, kdrdgeof"), std::string::npos) << cut;
}

}  // namespace
}  // namespace kivran::testing
