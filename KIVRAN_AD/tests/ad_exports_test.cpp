// The constituent scan through its export, the check layer's records, and the surface heat
// exchange of the water temperature against a hand computation.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ad_check_layer.h"
#include "ad_fixture.h"
#include "ad_heat_k.h"
#include "ad_series.h"
#include "kivran_testing.h"

namespace kivran::ad::testing {
namespace {

// --- constituent scan ------------------------------------------------------------------

struct ScanCase {
  // Serves as part of the scratch folder's name and as the test's suffix, so it has to be unique
  // and made of letters, digits and underscores, which is all GoogleTest accepts there.
  const char* name;
  const char* adcf;
  // Only the rows after the header; the test puts kHeader in front of them.
  const char* database;
  bool mass_before;
  int count;
  std::vector<std::string> names;
  bool mass_after;
  // Whether the scan reports "Looking in : " on the console, which it does only when the control
  // file names a database.
  bool looked_in;
};

class Scan : public AdFixture, public ::testing::WithParamInterface<ScanCase> {};

// Each case writes its own control file and database, then calls the export as the engine would,
// with a plain character buffer and explicit lengths.
TEST_P(Scan, CountNamesAndMassBalance) {
  const ScanCase& k = GetParam();
  folder(std::string("scan_") + k.name);
  write("model.adcf", k.adcf);
  write("global.csv", std::string(kHeader) + k.database);
  start();
  const std::string file = path("model.adcf");
  // The full table of 40-character names, filled with a mark that no name contains, so a write to
  // the wrong row shows up.
  std::string names(static_cast<std::size_t>(KDAD_DOMAIN_ROWS) * KDAD_SCAN_NAME_COLUMNS * 40, '#');
  // Domain 2 rather than 1, so that the row offset counts: the first name must start at character
  // 40, not 0.
  const std::int32_t domain = 2;
  // Starts at a value no scan can return, so a count that was never written cannot pass for the
  // expected 0.
  std::int32_t count = -1;
  logical4 mass = to_logical4(k.mass_before);
  // Console text from the start-up is left out of the search below; only what the scan itself
  // prints counts.
  const std::size_t before = console_.str().size();
  KDAD_SCAN_FOR_CONS(file.data(), &domain, &count, names.data(), &mass, file.size(), 40);
  EXPECT_EQ(count, k.count);
  EXPECT_EQ(is_true(mass), k.mass_after);
  for (std::size_t c = 0; c < k.names.size(); ++c) {
    const std::size_t e = 1 + c * KDAD_DOMAIN_ROWS;  // element (2, c + 1)
    EXPECT_EQ(names.substr(e * 40, 40), k.names[c] + std::string(40 - k.names[c].size(), ' '));
  }
  EXPECT_EQ(names.substr(0, 40), std::string(40, '#'));  // domain 1's row untouched
  EXPECT_EQ(console_.str().find("Looking in : ", before) != std::string::npos, k.looked_in);
}

// The first case shows that blank lines and lines starting with "!" are not counted. The third has
// a database file on disk but no command naming it, so the count is 0 while its mass balance
// command still takes effect.
const ScanCase kScanCases[] = {
    {"two_rows", "AD Global Database == global.csv\n", "Salt,,0,0,10,1,2.5,0,100,0.5\n\n! note\nDye,,0,0,1,1,1,0,1,0\n",
     false, 2, {"Salt", "Dye"}, false, true},
    {"name_cut_at_blank", "AD Global Database == global.csv\n", "Fine Salt,,0,0,10,1,2.5,0,100,0.5\n", false, 1,
     {"Fine"}, false, true},
    {"no_database", "AD BC Database == ad_bc.csv\nMass Balance == ON\n", "Salt,,0,0,10,1,2.5,0,100,0.5\n", false, 0,
     {}, true, false},
    {"mass_maybe_keeps", "Mass Balance == Maybe\nAD Global Database == global.csv\n", "Salt,,0,0,1,1,1,0,1,0\n", true,
     1, {"Salt"}, true, true},
    {"mass_off", "Mass Balance == Off\nAD Global Database == global.csv\n", "Salt,,0,0,1,1,1,0,1,0\n", true, 1,
     {"Salt"}, false, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, Scan, ::testing::ValuesIn(kScanCases),
                         [](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

// --- check layer -----------------------------------------------------------------------

class CheckLayer : public AdFixture {};

// One call per domain, all adding to the same layer. The single water cell must yield three
// records in domain order, and the middle domain must still get its own.
TEST_F(CheckLayer, RecordsOfThreeDomainsWithOffsetsAndAMiddleDomainWithoutTheModule) {
  folder("check_layer");
  start();
  // 3 by 4 padded cells of 5 m; real cells (3, 3) and (3, 4); (3, 3) is land.
  const int nxp = 5, nyp = 6;
  std::vector<std::int32_t> code(static_cast<std::size_t>(nxp * nyp), 1);
  std::vector<real> zc(code.size(), real(0.25)), conc(code.size(), real(2.5));
  // One-based cell to element, first index fastest: with nxp = 5, cell (3, 4) is element 2 + 3 * 5
  // = 17.
  auto at = [&](int i, int j) { return static_cast<std::size_t>(i - 1 + (j - 1) * nxp); };
  code[at(3, 3)] = 0;
  CheckLayerCall k;
  k.domain_count = 3;
  k.code = code.data();
  k.zc = zc.data();
  k.nxp = nxp;
  k.last_i = 3;
  k.last_j = 4;
  // The offsets turn padded indices into the printed ones, which start from the first real cell at
  // 3: 3 - 2 + 10 = 11 and 4 - 2 + 20 = 22.
  k.offset_i = 10;
  k.offset_j = 20;
  k.cell_a = 5;
  k.cell_b = 0;
  for (int d = 1; d <= 3; ++d) {
    k.domain = d;
    k.ad_on = d != 2;
    k.conc = k.ad_on ? conc.data() : nullptr;
    // Moves each domain by 100 m. The second index runs along x, so cell (3, 4) of domain 1, the
    // second in that direction, begins at 100 + 5 = 105.
    k.origin_x = 100.0 * d;
    write_check_layer(k);
  }
  const std::string mid = read_file(dir_ / "check" / "model_ad_check.mid");
  // The bed is given as a depth below datum and printed as a level, so 0.25 appears as -0.250.
  EXPECT_EQ(mid,
            "    11,    22,\"11,22\",  1,      -0.250,   1,     2.500\n"
            "    11,    22,\"11,22\",  1,      -0.250,   2,     0.000\n"
            "    11,    22,\"11,22\",  1,      -0.250,   3,     2.500\n");
  const std::string mif = read_file(dir_ / "check" / "model_ad_check.mif");
  EXPECT_NE(mif.find("  Grid_Ref Char(13)\n"), std::string::npos) << mif;
  EXPECT_NE(mif.find("    Pen (1,2,0)\n    Brush (1,0,16777215)\n"), std::string::npos) << mif;
  // Reading the layer back with an outside program is an extra check, made only where ogrinfo is
  // installed; the text comparisons hold without it.
  if (kivran::testing::have_program("ogrinfo")) {
    const std::string out = kivran::testing::program_output(
        "ogrinfo -q -al '" + (dir_ / "check" / "model_ad_check.mif").string() + "' 2>/dev/null");
    EXPECT_NE(out.find("Grid_Ref (String) = 11,22"), std::string::npos) << out;
    EXPECT_NE(out.find("POLYGON ((110 5,105 5,105 0,110 0,110 5))"), std::string::npos) << out;
  }
  // Cell (3, 4) of domain 1: x 105 to 110 and y 0 to 5, from corner (3, 4) round to itself.
  EXPECT_NE(mif.find("Region 1\n 5\n      110.000000        5.000000\n      105.000000        5.000000\n"), std::string::npos) << mif;
}

TEST_F(CheckLayer, AWindowBelowTheFirstCellWritesNothing) {
  folder("check_layer_empty");
  start();
  std::vector<std::int32_t> code(16, 1);
  std::vector<real> zc(16, real(0));
  CheckLayerCall k;
  k.code = code.data();
  k.zc = zc.data();
  k.nxp = 4;
  // Real cells start at index 3, so a last index of 2 leaves no cell to visit.
  k.last_i = 2;
  k.last_j = 4;
  write_check_layer(k);
  EXPECT_EQ(read_file(dir_ / "check" / "model_ad_check.mid"), "");
}

// --- surface heat exchange -----------------------------------------------------------------

TEST(HeatExchange, OneWetCellAgainstTheHandComputation) {
  // 20 degrees, 1.5 m of water, a minute of 25 degrees air at 60 per cent, 3 m/s, 500 and
  // 350 W/m2: e = 0.0316657, evaporation -0.000936, net flux 327.33759 W/m2, so
  // 20 + 60 * 327.33759 / (1.5 * 4173803.34723) = 20.0031371.
  const MetValues<real> m{real(25), real(0.6), real(3), real(500), real(350)};
  // The last two arguments are the lower and upper temperature limits, set wide enough here that
  // they do not touch the result.
  const real t = heat_exchange_cell(real(20), real(1.5), real(60), real(5), real(5), m, real(0), real(40));
  EXPECT_NEAR(static_cast<double>(t), 20.0031371, sizeof(real) == 8 ? 1e-7 : 2e-5);
  // Saturated air evaporates nothing, and air above saturation nothing either.
  const MetValues<real> wet{real(25), real(1.0), real(3), real(500), real(350)};
  const MetValues<real> over{real(25), real(1.2), real(3), real(500), real(350)};
  // (From 0 degrees, where the single build still resolves the small evaporation term.)
  const real dry_air = heat_exchange_cell(real(0), real(1.5), real(60), real(5), real(5), m, real(-10), real(40));
  // The lower limit is -10 so that a start at 0 degrees is not itself at the limit, which could
  // hide a difference between the two air conditions.
  const real sat = heat_exchange_cell(real(0), real(1.5), real(60), real(5), real(5), wet, real(-10), real(40));
  EXPECT_GT(sat, dry_air);
  // Exact equality is meant: with evaporation cut off at zero, a humidity of 1.0 and one of 1.2
  // must give the same number.
  EXPECT_EQ(sat, heat_exchange_cell(real(0), real(1.5), real(60), real(5), real(5), over, real(-10), real(40)));
}

TEST(HeatExchange, DomainCellsByPolygonWetnessAndBoundariesWithinTheLimits) {
  AdState& st = ad_state();
  // ad_state returns a reference, so these lines set the module's own state; constituent 1 is the
  // one that is heated.
  st.heat_in_use = true;
  st.heat_constituent = 1;
  const int nx = 5, ny = 5, n = nx * ny;
  std::vector<real> conc(n, real(20)), cmin{real(0)}, cmax{real(22)};
  std::vector<std::int32_t> polygon(n, 0), points(5, 2), interval(1, 1);
  std::vector<logical4> spline(5, kFalse4);
  // Five two-point series of one polygon, each constant: (PM = 2, 5 quantities, 1 polygon).
  const real values[5] = {real(25), real(0.6), real(3), real(500), real(350)};
  std::vector<real> times(10), vals(10), coeffs(30, real(0));
  for (int q = 0; q < 5; ++q) {
    // The point index runs fastest, then the quantity: quantity 3 occupies elements 6 and 7. Times
    // from 0 to 10 hours enclose the step at 0.5, and equal values at both ends make the
    // interpolated value independent of the time.
    times[2 * q] = real(0);
    times[2 * q + 1] = real(10);
    vals[2 * q] = vals[2 * q + 1] = values[q];
  }
  DomainArrays a;
  a.nx = nx;
  a.ny = ny;
  a.n = n;
  a.c = 1;
  a.m1 = 1;
  a.pm = 2;
  a.conc = conc.data();
  a.conc_min = cmin.data();
  a.conc_max = cmax.data();
  a.met_polygon_of_cell = polygon.data();
  a.met_points = points.data();
  a.met_interval = interval.data();
  a.met_spline = spline.data();
  a.met_times = times.data();
  a.met_values = vals.data();
  a.met_coeffs = coeffs.data();
  // Depth is level plus bed depth, 1.2 + 0.3 = 1.5 m, the same as in the single-cell test, so the
  // same 20.0031371 is expected.
  std::vector<real> h(n, real(1.2)), d(n, real(0.3));
  std::vector<logical4> wet(n, kTrue4), line(n, kFalse4);
  auto at = [&](int i, int j) { return a.at(i, j); };
  // Only these four cells lie in polygon 1; the others keep 0, which means no polygon and no
  // exchange.
  for (const auto& [i, j] : {std::pair{3, 3}, {3, 4}, {4, 3}, {4, 4}}) polygon[at(i, j)] = 1;
  wet[at(3, 4)] = kFalse4;   // dry: kept
  line[at(4, 3)] = kTrue4;   // a line boundary's cell: kept
  // Unlimited, 60 * 327.3 / (0.001 * 4173803) would add about 4.7 degrees and pass the maximum of
  // 22.
  h[at(4, 4)] = real(-0.299);  // 1 mm of water: warmed past the maximum, held at it
  HeatStep step;
  step.t_hours = real(0.5);
  step.dt = real(60);
  step.dx = step.dy = real(5);
  step.h = h.data();
  step.d = d.data();
  step.wet = wet.data();
  step.line_boundary = line.data();
  ad_surface_heat_exchange(step, a);
  EXPECT_NEAR(static_cast<double>(conc[at(3, 3)]), 20.0031371, sizeof(real) == 8 ? 1e-6 : 2e-5);
  // The cells that are skipped are compared exactly, since they must not be written at all or must
  // get back the very same value.
  EXPECT_EQ(conc[at(3, 4)], real(20));
  EXPECT_EQ(conc[at(4, 3)], real(20));
  EXPECT_EQ(conc[at(4, 4)], real(22));
  EXPECT_EQ(conc[at(5, 5)], real(20));  // outside every polygon
}

}  // namespace
}  // namespace kivran::ad::testing
