// The transport step on one small domain of 4 by 8 cells of 10 m, 1 m of water above the
// wet/dry depth: the sub-step count at the edge of one half, a source area mixing its inflow
// into still water, first-order decay of still water, the rules of line-boundary cells and
// of newly wet cells, and the errors of overlapping source areas, of a 1D inflow without an
// upstream node and of a velocity that is not a number. Then a Gaussian slug down a long
// channel against the analytical solution, and decay and settling against theirs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ad_fixture.h"
#include "ad_step.h"
#include "core/units.h"

namespace kivran::ad::testing {
namespace {

// A line boundary of a model (an HT line of two points) with its dye's value.
struct Line {
  double x1, y1, x2, y2;
  const char* name;
  double value;
};

class Step : public AdFixture {
 protected:
  // decay: per day; two_regions: a second source area over the same cell; kl, kt: the
  // dispersion coefficients.
  void model(const std::string& name, double decay, bool two_regions = false, double kl = 0, double kt = 0,
             double settling = 0) {
    folder(name);
    write("model.adcf", "AD Global Database == global.csv\nAD BC Database == ad_bc.csv\nWrite Mass == ON\n"
                        "Write CFL == ON\n");
    write("global.csv", std::string(kHeader) + "Dye,," + std::to_string(decay) + "," + std::to_string(settling) + "," + std::to_string(kl) + "," +
                            std::to_string(kt) + ",10,0,100,0\n");
    // The cell of row 2, column 3 (x 20 to 30, y 10 to 20): padded (4, 5).
    std::string regions = mif_rectangle(21, 11, 29, 19), names = "\"Source\"\n";
    if (two_regions) regions += mif_rectangle(22, 12, 28, 18), names += "\"Other\"\n";
    write("sa_R.mif", mif_head({"Name Char(100)"}) + regions);
    write("sa_R.mid", names);
    std::string kbc = "Read GIS SA == sa_R.mif\n",
                ad_bc = "Name,Source,Column 1,Column 2\nSource__Dye,in.csv,Time,C\nOther__Dye,in.csv,Time,C\n";
    if (!lines_.empty()) {
      std::string plines, rows;
      for (const Line& l : lines_) {
        plines += "Pline 2\n" + std::to_string(l.x1) + " " + std::to_string(l.y1) + "\n" + std::to_string(l.x2) + " " +
                  std::to_string(l.y2) + "\n";
        rows += "\"HT\",\"\",\"" + std::string(l.name) + "\"\n";
        ad_bc += std::string(l.name) + "__Dye," + l.name + ".csv,Time,C\n";
        write(std::string(l.name) + ".csv", "Time,C\n0," + std::to_string(l.value) + "\n10," + std::to_string(l.value) + "\n");
      }
      write("bc_L.mif", mif_head({"Type Char(2)", "Flags Char(3)", "Name Char(100)"}) + plines);
      write("bc_L.mid", rows);
      kbc = "Read GIS BC == bc_L.mif\n";  // without the source area: every slot a line's
    }
    write("model.kbc", kbc);
    write("ad_bc.csv", ad_bc);
    write("in.csv", "Time,C\n0,40\n10,40\n");
    // A second domain on the same grid, whose source areas overlap.
    const int domains = overlapping_second_ ? 2 : 1;
    if (overlapping_second_) {
      write("two_R.mif", mif_head({"Name Char(100)"}) + mif_rectangle(21, 11, 29, 19) + mif_rectangle(22, 12, 28, 18));
      write("two_R.mid", "\"Source\"\n\"Other\"\n");
      write("two.kbc", "Read GIS SA == two_R.mif\n");
    }
    start();
    setup(1, domains, domains, "model.adcf", "model.kbc", grid_);
    if (overlapping_second_) setup(2, 2, 2, "model.adcf", "two.kbc", grid_);
    allocate();
    read(1, domains, "model.adcf", "model.kbc", grid_);
    if (overlapping_second_) read(2, 2, "model.adcf", "two.kbc", grid_);
    const std::size_t n = static_cast<std::size_t>(grid_.nx()) * grid_.ny();
    wet_.assign(n, kFalse4);
    flags_.assign(n, kFalse4);
    for (int j = 3; j <= grid_.cols + 2; ++j)
      for (int i = 3; i <= grid_.rows + 2; ++i) wet_[at(i, j)] = kTrue4;
    h_.assign(n, real(1.002));  // 1 m above the wet/dry depth of 0.002 m
    zero_.assign(n, real(0));
    u_.assign(n, real(0));
    v_.assign(n, real(0));
    sa_.assign(n, real(0));
    sx_.assign(2 * n, real(0));
    friction_.assign(n, real(1) / (real(0.03) * real(0.03)));
    // The engine flags every cell of a line boundary.
    if (lines_.empty()) return;
    const DomainArrays d = domain_arrays(1, a_.data(), ia_.data(), l_.data(), c_.data());
    for (int q = 0; q < d.s; ++q) flags_[at(d.bc_cell_i[q], d.bc_cell_j[q])] = kTrue4;
  }
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(grid_.nx());
  }
  StepCall call(bool initial, real dt) {
    StepCall k;
    k.initial = initial;
    k.wet = wet_.data();
    k.boundary = k.line_boundary = flags_.data();
    k.sa_rate = sa_.data();
    k.sx_flow = sx_.data();
    k.h = h_.data();
    k.u = u_.data();
    k.v = v_.data();
    k.zc = k.zu = k.zv = zero_.data();
    k.friction = friction_.data();
    k.n1 = grid_.nx();
    k.n2 = grid_.ny();
    k.r = grid_.rows + 2;
    k.c = grid_.cols + 2;
    k.dx = k.dy = grid_.cell;
    k.t_hours = real(0.5);
    k.dt = dt;
    k.a = a_.data();
    k.ia = ia_.data();
    k.l = l_.data();
    k.ch = c_.data();
    k.domain = 1;
    return k;
  }
  real& conc(int i, int j) { return a_[static_cast<std::size_t>(conc_offset() - 1) + at(i, j)]; }
  real conc(int i, int j) const { return a_[static_cast<std::size_t>(conc_offset() - 1) + at(i, j)]; }
  std::int64_t conc_offset() const { return ad_state().domains[1].off.conc; }
  std::vector<std::string> lines(const std::string& file, int unit) {
    core::close_unit_file(unit);
    std::vector<std::string> out;
    std::istringstream in(read_file(dir_ / "log" / file));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::vector<Line> lines_;
  bool overlapping_second_ = false;
  Grid grid_{4, 8, real(10)};
  std::vector<logical4> wet_, flags_;
  std::vector<real> h_, zero_, u_, v_, sa_, sx_, friction_;
};

// Courant number plus diffusion number of 0.5 takes one sub-step; 0.51 takes two.
struct SubStepCase {
  real speed;
  const char* steps;
};
class SubSteps : public Step, public ::testing::WithParamInterface<SubStepCase> {};

TEST_P(SubSteps, KeepEachAtMostOneHalf) {
  model("substeps", 0.0);
  std::fill(u_.begin(), u_.end(), GetParam().speed);
  kdad_calcs(call(true, real(10)));
  kdad_calcs(call(false, real(10)));
  const std::vector<std::string> rows = lines("model_ADcfl.csv", ad_state().cfl_csv_unit);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].substr(rows[1].size() - 3), GetParam().steps) << rows[1];
  EXPECT_EQ(rows[1].substr(0, 57), "        0.50000,                                     Dye,");
}

INSTANTIATE_TEST_SUITE_P(Cases, SubSteps,
                         ::testing::Values(SubStepCase{real(0.5), "  1"}, SubStepCase{real(0.51), "  2"}));

// The rows of both tables byte for byte, by hand: 0.5 m/s along j over 1.002 m of water at
// n 0.03, KL 5.93 and KT 0.5, a step of 10 s on cells of 10 m. u* = sqrt(9.81) n U / h^(1/6),
// so EU = KL U h sqrt(9.81) n / h^(1/6) = 0.27906 m2/s and EV = KT U ... = 0.02353; the
// Courant number 0.5, the diffusion numbers EU 10 / 100 = 0.02791 and 0.00235, so that
// ceil(2 x 0.52791) = 2 sub-steps. The uniform 10 g/m3 stays so: 32 cells of 100 m2 and
// 1.002 m hold 0.032064 tonne.
TEST_F(Step, StabilityAndMassRowsAsWritten) {
  model("rows", 0.0, false, 5.93, 0.5);
  std::fill(u_.begin(), u_.end(), real(0.5));
  kdad_calcs(call(true, real(10)));
  kdad_calcs(call(false, real(10)));
  const std::vector<std::string> cfl = lines("model_ADcfl.csv", ad_state().cfl_csv_unit);
  ASSERT_EQ(cfl.size(), 2u);
  EXPECT_EQ(cfl[1], "        0.50000," + std::string(37, ' ') + "Dye," +
                        "   0.50000,   0.00000,   0.02791,   0.00235,   0.52791,   0.00235,        0.27906,"
                        "        0.02353,  2");
  const std::vector<std::string> mass = lines("model_ADmass.csv", ad_state().mass_csv_unit);
  ASSERT_EQ(mass.size(), 2u);
  EXPECT_EQ(mass[1], "       0.500000,       0.032064");
}

// One metre of ambient water at 10 g/m3 takes 0.5 m of inflow at 40 g/m3: (10 + 0.5 x 40)
// / 1.5 = 20; the still water around it keeps its 10 and nothing moves.
TEST_F(Step, SourceAreaMixesItsInflowIntoStillWater) {
  model("sa_mix", 0.0);
  kdad_calcs(call(true, real(10)));
  sa_[at(4, 5)] = real(0.05);  // 0.5 m over the step of 10 s
  kdad_calcs(call(false, real(10)));
  EXPECT_NEAR(conc(4, 5), real(20), real(1e-4));
  EXPECT_EQ(conc(4, 6), real(10));
  EXPECT_EQ(conc(3, 3), real(10));
  // The mass row: 32 cells of 100 m2 and 1.002 m, all at 10 but one at 20, in tonnes.
  const std::vector<std::string> mass = lines("model_ADmass.csv", ad_state().mass_csv_unit);
  ASSERT_EQ(mass.size(), 2u);
  EXPECT_EQ(mass[0], "time (hrs),Dye (tonne)");
  EXPECT_NEAR(std::stod(mass[1].substr(mass[1].find(',') + 1)), (31 * 10.0 + 20.0) * 100 * 1.002 / 1e6, 2e-6);
}

// Still water takes no sub-step, yet a decaying constituent loses 1 % in 864 s at 1 per day
// and the mass row reports what is left.
TEST_F(Step, StillWaterDecaysAndReportsItsMass) {
  model("decay", 1.0);
  kdad_calcs(call(true, real(864)));
  kdad_calcs(call(false, real(864)));
  EXPECT_NEAR(conc(3, 3), real(9.9), real(1e-5));
  EXPECT_NEAR(conc(6, 10), real(9.9), real(1e-5));
  const std::vector<std::string> mass = lines("model_ADmass.csv", ad_state().mass_csv_unit);
  ASSERT_EQ(mass.size(), 2u);
  EXPECT_NEAR(std::stod(mass[1].substr(mass[1].find(',') + 1)), 32 * 9.9 * 100 * 1.002 / 1e6, 2e-6);
}

TEST_F(Step, OverlappingSourceAreasEndTheRunAtTheirCell) {
  model("overlap", 0.0, true);
  const std::string text = fatal_text([&] { kdad_calcs(call(true, real(10))); });
  EXPECT_NE(text.find("ERROR 4014 - Cell has overlapping SA boundary conditions KIVRAN-AD unable to process."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Number of SA boundaries applied to cell: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 4014 - Overlapping boundary errors found - bailing out."), std::string::npos) << text;
}

// The first domain's first call starts the run; the second domain, whose source areas
// overlap, is still checked at its own first call.
TEST_F(Step, EachDomainChecksItsSourceAreasAtItsOwnFirstCall) {
  overlapping_second_ = true;
  model("overlap_second", 0.0);
  kdad_calcs(call(true, real(10)));
  kdad_calcs(call(false, real(10)));
  StepCall second = call(true, real(10));
  second.domain = 2;
  const std::string text = fatal_text([&] { kdad_calcs(second); });
  EXPECT_NE(text.find("Number of SA boundaries applied to cell: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 4014 - Overlapping boundary errors found - bailing out."), std::string::npos) << text;
}

TEST_F(Step, InflowFromANodeWithoutUpstreamNodeEndsTheRun) {
  model("sx", 0.0);
  kdad_calcs(call(true, real(10)));
  const std::int32_t node = 1, i = 5, j = 8, upstream = -1;
  sx_[at(i, j)] = real(0.01);
  StepCall k = call(false, real(10));
  k.sx_node = &node;
  k.sx_i = &i;
  k.sx_j = &j;
  k.sx_count = 1;
  k.upstream = &upstream;
  k.node_count = 1;
  const std::string text = fatal_text([&] { kdad_calcs(k); });
  EXPECT_NE(text.find("ERROR 4007 - Unable to deterime AD concentrations for U/S node at SX cell"), std::string::npos)
      << text;
}

// A line boundary's cell after one call, over a field of 100 i + j: where the flow leaves
// the domain through it (a zero velocity counting as leaving), the first rule that applies
// gives it its upstream neighbour's value, and only the straight west edge also the dry cell
// beyond; else it takes its lines' inflow values, summed. The velocities of a few
// micrometres a second move nothing the checks can see.
struct LineCase {
  const char* name;
  std::vector<Line> lines;
  std::vector<std::pair<int, int>> dry;  // cells beside it made dry
  real u, v;                             // on every face
  int i, j;                              // the cell looked at
  double expected;
  int beyond_i = 0, beyond_j = 0;  // a cell the rule may also set, and its value after
  double beyond = 0;
};
void PrintTo(const LineCase& k, std::ostream* os) { *os << k.name; }
class LineBoundaries : public Step, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineBoundaries, LeavingFlowTakesTheUpstreamValueEnteringFlowTheLines) {
  const LineCase& k = GetParam();
  lines_ = k.lines;
  model(std::string("line_") + k.name, 0.0);
  for (const auto& [i, j] : k.dry) wet_[at(i, j)] = kFalse4;
  kdad_calcs(call(true, real(10)));
  for (int j = 1; j <= grid_.ny(); ++j)
    for (int i = 1; i <= grid_.nx(); ++i) conc(i, j) = real(100 * i + j);
  std::fill(u_.begin(), u_.end(), k.u);
  std::fill(v_.begin(), v_.end(), k.v);
  kdad_calcs(call(false, real(10)));
  EXPECT_NEAR(conc(k.i, k.j), k.expected, 0.01);
  if (k.beyond_i > 0) EXPECT_NEAR(conc(k.beyond_i, k.beyond_j), k.beyond, 0.01);
}

// The cells: rows i 3 to 6 along y (10 m each from y 0), columns j 3 to 10 along x.
const Line kWest{5, 0.5, 5, 39.5, "West", 40}, kEast{75, 0.5, 75, 39.5, "East", 40},
    kSouth{0.5, 5, 79.5, 5, "South", 40}, kNorth{0.5, 35, 79.5, 35, "North", 40},
    kSecond{5, 0.5, 5, 39.5, "Second", 15}, kTip{5, 12, 5, 18, "Tip", 40};
constexpr real kSlow = real(1e-5);

const LineCase kLineCases[] = {
    {"west_still", {kWest}, {}, real(0), real(0), 4, 3, 404, 4, 2, 404},
    {"west_leaving", {kWest}, {}, -kSlow, real(0), 4, 3, 404, 4, 2, 404},
    {"west_entering", {kWest}, {}, kSlow, real(0), 4, 3, 40, 4, 2, 402},
    {"west_two_lines", {kWest, kSecond}, {}, kSlow, real(0), 4, 3, 55},
    {"east_leaving", {kEast}, {}, kSlow, real(0), 4, 10, 409, 4, 11, 411},
    {"east_entering", {kEast}, {}, -kSlow, real(0), 4, 10, 40},
    {"south_leaving", {kSouth}, {}, real(0), -kSlow, 3, 5, 405, 2, 5, 205},
    {"south_entering", {kSouth}, {}, real(0), kSlow, 3, 5, 40},
    {"north_leaving", {kNorth}, {}, real(0), kSlow, 6, 5, 505},
    {"north_entering", {kNorth}, {}, real(0), -kSlow, 6, 5, 40},
    // One cell of a line whose wet neighbours all lie to its east: its eastern value, the
    // dry cell beyond it untouched.
    {"tip_still", {kTip}, {{3, 3}, {5, 3}}, real(0), real(0), 4, 3, 404, 4, 2, 402},
    {"tip_entering", {kTip}, {{3, 3}, {5, 3}}, kSlow, real(0), 4, 3, 40},
};
INSTANTIATE_TEST_SUITE_P(Cases, LineBoundaries, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

// A cell wet for the first time takes the mean of the neighbours that were wet before,
// weighted by what each brings in across their face (depth times speed, the depths all
// 1.002 m); with no face bringing water in it keeps what it held. Over a field of 100 i + j,
// cell (5, 7) holding 77 while dry.
struct WettingCase {
  const char* name;
  real u_west, u_east, v_south;  // faces (5, 6), (5, 7) and (4, 7)
  double expected;
};
void PrintTo(const WettingCase& k, std::ostream* os) { *os << k.name; }
class Wetting : public Step, public ::testing::WithParamInterface<WettingCase> {};

TEST_P(Wetting, ANewlyWetCellTakesTheInflowWeightedMeanOfItsWetNeighbours) {
  const WettingCase& k = GetParam();
  model(std::string("wetting_") + k.name, 0.0);
  wet_[at(5, 7)] = kFalse4;
  kdad_calcs(call(true, real(10)));
  for (int j = 1; j <= grid_.ny(); ++j)
    for (int i = 1; i <= grid_.nx(); ++i) conc(i, j) = real(100 * i + j);
  conc(5, 7) = real(77);
  wet_[at(5, 7)] = kTrue4;
  u_[at(5, 6)] = k.u_west;
  u_[at(5, 7)] = k.u_east;
  v_[at(4, 7)] = k.v_south;
  kdad_calcs(call(false, real(10)));
  EXPECT_NEAR(conc(5, 7), k.expected, 0.01);
}

const WettingCase kWettingCases[] = {
    {"from_west_and_east", 2 * kSlow, -kSlow, real(0), (2 * 506.0 + 508.0) / 3},
    {"from_south", real(0), real(0), kSlow, 407},
    {"leaving_only", -kSlow, kSlow, -kSlow, 77},
    {"still", real(0), real(0), real(0), 77},
};
INSTANTIATE_TEST_SUITE_P(Cases, Wetting, ::testing::ValuesIn(kWettingCases),
                         [](const ::testing::TestParamInfo<WettingCase>& p) { return std::string(p.param.name); });

// A velocity that is not a number gives no sub-step count: the run ends at the cell.
TEST_F(Step, ACourantNumberThatIsNotFiniteEndsTheRunAtTheCell) {
  model("not_finite", 0.0);
  kdad_calcs(call(true, real(10)));
  u_[at(4, 6)] = std::numeric_limits<real>::quiet_NaN();  // the face west of (4, 7)
  const std::string text = fatal_text([&] { kdad_calcs(call(false, real(10))); });
  EXPECT_NE(text.find("ERROR 4041 - AD Courant number is not a finite number at cell    2,   5."), std::string::npos)
      << text;
}

// A Gaussian slug (sigma 50 m, peak 100 at x 1000 m) in a channel of 400 by 5 cells of 10 m,
// 2 m deep, at 0.5 m/s with n 0.03, over an hour of 10 s steps, with the dispersion
// coefficients kl and kt.
class GaussianSlug : public Step {
 protected:
  struct Moments {
    double mass, centre, variance, low, high;
  };
  Moments moments() const {
    double m = 0, mx = 0, mxx = 0, lo = 1e300, hi = -1e300;
    for (int j = 3; j <= grid_.cols + 2; ++j)
      for (int i = 3; i <= grid_.rows + 2; ++i) {
        const double c = conc(i, j), x = (j - 2.5) * 10.0;
        m += c, mx += c * x, mxx += c * x * x, lo = std::min(lo, c), hi = std::max(hi, c);
      }
    return Moments{m, mx / m, mxx / m - (mx / m) * (mx / m), lo, hi};
  }
  void run(const std::string& name, double kl, double kt) {
    grid_ = Grid{5, 400, real(10)};
    model(name, 0.0, false, kl, kt);
    std::fill(h_.begin(), h_.end(), real(2.0));
    std::fill(u_.begin(), u_.end(), real(0.5));
    for (int j = 1; j <= grid_.ny(); ++j)
      for (int i = 1; i <= grid_.nx(); ++i) {
        const double x = (j - 2.5) * 10.0 - 1000.0;
        conc(i, j) = real(wet_[at(i, j)] != 0 ? 100.0 * std::exp(-x * x / (2 * 50.0 * 50.0)) : 0.0);
      }
    before_ = moments();
    kdad_calcs(call(true, real(10)));
    for (int step = 0; step < 360; ++step) {
      std::fill(u_.begin(), u_.end(), real(0.5));  // the step closes the faces to dry cells
      kdad_calcs(call(false, real(10)));
    }
    after_ = moments();
  }
  Moments before_{}, after_{};
};

// Its mass stays, its centre moves with the flow and its variance grows by 2 E t, E = KL h
// u*, u* = sqrt(9.81) n U / h^(1/6), also along the banks, whose faces lack their transverse
// cells; the mean over the section stands, column by column, within 3 % of the peak of the
// analytical slug, whose sigma grows as sqrt(50^2 + 2 E t) and whose peak falls as 50 over
// that sigma.
TEST_F(GaussianSlug, AdvectsAndSpreadsAsTheAnalyticalSolution) {
  run("gaussian", 5.93, 0.5);
  const double u_star = std::sqrt(9.81) * 0.03 * 0.5 / std::pow(2.0, 1.0 / 6.0), e = 5.93 * 2.0 * u_star;
  EXPECT_NEAR(after_.mass, before_.mass, (sizeof(real) == 8 ? 1e-9 : 1e-4) * before_.mass);
  EXPECT_NEAR(after_.centre - before_.centre, 0.5 * 3600, 1.0);  // within a tenth of a cell
  EXPECT_NEAR(after_.variance - before_.variance, 2 * e * 3600, 0.02 * 2 * e * 3600);
  EXPECT_GE(after_.low, 0.0);
  EXPECT_LE(after_.high, 100.0);
  const double sigma = std::sqrt(50.0 * 50.0 + 2 * e * 3600), peak = 100.0 * 50.0 / sigma;
  double worst = 0;
  int worst_j = 0;
  for (int j = 3; j <= grid_.cols + 2; ++j) {
    double mean = 0;
    for (int i = 3; i <= grid_.rows + 2; ++i) mean += conc(i, j) / grid_.rows;
    const double x = (j - 2.5) * 10.0 - 1000.0 - 0.5 * 3600;
    const double d = std::abs(mean - peak * std::exp(-x * x / (2 * sigma * sigma)));
    if (d > worst) worst = d, worst_j = j;
  }
  EXPECT_LE(worst, 0.03 * peak) << "column " << worst_j - 2 << " of the peak " << peak;
}

// Without dispersion the limiter keeps every cell within the start values, and the mass
// stays.
TEST_F(GaussianSlug, WithoutDispersionNoValueLeavesTheStartRange) {
  run("gaussian_kl0", 0.0, 0.0);
  ASSERT_LT(before_.high, 100.0);
  EXPECT_GE(after_.low, before_.low);
  EXPECT_LE(after_.high, before_.high);
  EXPECT_NEAR(after_.mass, before_.mass, (sizeof(real) == 8 ? 1e-9 : 1e-4) * before_.mass);
}

// A jump of 10000 two cells from the grid's west edge: the ten cells of the tenth-order
// terms would reach past the grid, so the face takes the third-order terms, and every value
// stays within the jump.
TEST_F(Step, AJumpAtTheGridEdgeStaysOnTheGrid) {
  model("edge_jump", 0.0);
  std::fill(u_.begin(), u_.end(), real(0.5));
  for (int j = 1; j <= grid_.ny(); ++j)
    for (int i = 1; i <= grid_.nx(); ++i) conc(i, j) = j >= 4 ? real(10000) : real(0);
  kdad_calcs(call(true, real(10)));
  kdad_calcs(call(false, real(10)));
  for (int j = 3; j <= grid_.cols + 2; ++j)
    for (int i = 3; i <= grid_.rows + 2; ++i) {
      EXPECT_GE(conc(i, j), real(0)) << i << "," << j;
      EXPECT_LE(conc(i, j), real(10000)) << i << "," << j;
    }
  EXPECT_EQ(conc(4, 3), real(0));  // upstream of the jump nothing arrives
}

// Decay of 1 per day and settling of 0.5 m per day in 2 m of water, over an hour of 10 s
// steps, in still water and at 0.5 m/s: a uniform field follows exp(-k t / 86400) and
// exp(-ws t / (86400 h)).
class DecayAndSettling : public Step, public ::testing::WithParamInterface<real> {};

TEST_P(DecayAndSettling, FollowTheirExponentials) {
  grid_ = Grid{5, 40, real(10)};
  model("decay_settling", 1.0, false, 5.93, 0.5, 0.5);
  std::fill(h_.begin(), h_.end(), real(2.0));
  kdad_calcs(call(true, real(10)));
  for (int step = 0; step < 360; ++step) {
    std::fill(u_.begin(), u_.end(), GetParam());
    kdad_calcs(call(false, real(10)));
  }
  const double expected = 10.0 * std::exp(-3600.0 / 86400.0) * std::exp(-0.5 * 3600.0 / (86400.0 * 2.0));
  const double tolerance = sizeof(real) == 8 ? 1e-4 : 1e-3;
  for (const auto& [i, j] : {std::pair{3, 3}, {5, 20}, {7, 42}})
    EXPECT_NEAR(conc(i, j), expected, tolerance * expected) << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(StillAndFlowing, DecayAndSettling, ::testing::Values(real(0), real(0.5)));

}  // namespace
}  // namespace kivran::ad::testing
