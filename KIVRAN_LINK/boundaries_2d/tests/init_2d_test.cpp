// A domain's start state on a 6 by 5 grid (padded 10 by 9, window i 3..8, j 3..7): the step
// lines in order, the boundary tables, weir factors, materials and friction with their
// faults listed before the stop, form losses and stresses, the cells along a 2D/2D link
// (r = 3), cell codes, lids, storage, the wet/dry start, bridge decks and the final checks.

#include "boundaries_2d/init_2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core_services_test.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;

// One posted message: the text of its first line and the map position it was sent with. Tests
// compare the texts in order and check a position where the place of a fault matters.
struct Posted {
  std::string line;
  double x, y;
};
// A message writer is a plain function and can't carry a fixture pointer, so the messages collect
// in this one static list. It outlives each test, which is why SetUp clears it and some tests
// clear it again halfway.
std::vector<Posted>& posted() {
  static std::vector<Posted> p;
  return p;
}
// The writer that was installed before capture; capture passes each message on to it, and TearDown
// puts it back.
core::GisMessageWriter g_previous = nullptr;
// The text doesn't come in as an argument. It is read from the shared message record, so it must
// be copied here, during the call, before the next message can replace it.
void capture(int n_blank, double x, double y) {
  posted().push_back({core::message_record().line(1), x, y});
  if (g_previous) g_previous(n_blank, x, y);
}

// One domain with the storage behind it. The vectors r, n and b own the arrays, while d holds only
// spans into them and pointers to geo and materials, so a copied Model would still look at the
// original's arrays. Tests change the vectors and settings, run a step on d and s, and read the
// results back through R_, I_ and F_.
struct Model {
  geometry_control::Domain2D geo;
  classic_solver::SolverGrid g;
  std::vector<std::vector<real>> r;
  std::vector<std::vector<std::int32_t>> n;
  std::vector<std::vector<std::int8_t>> b;
  std::vector<b2::Material> materials;
  b2::Init2dDomain d;
  b2::Init2dSettings s;

  // Positions in r, one real array per name. kReals must stay last because it gives the number of
  // arrays.
  enum R {
    zc,
    zu,
    zv,
    zh,
    wrf_u,
    wrf_v,
    bed,
    fric,
    loss,
    flc_u,
    flc_v,
    ffu,
    ffv,
    wave_v,
    wave_u,
    wcv,
    wcu,
    wspd,
    wdir,
    wsv,
    wsu,
    sw1,
    sw2,
    va,
    vb1,
    vb2,
    h,
    hp,
    u,
    up,
    v,
    vp,
    ccs,
    obu,
    obv,
    fci,
    srf,
    bedc,
    fu,
    fv,
    fup,
    fvp,
    du,
    dv,
    se,
    sd,
    ss,
    swk,
    kReals
  };
  // Positions in both n and b. The two lists have the same length so that one enum serves the
  // 32-bit and the one-byte flags; for each name only the list bound to d is meaningful. For wet,
  // uff, vff, ulf, vlf and dry that is b, the rest are in n.
  enum I { code, mat, cf, wet, fur, uff, vff, bcf, lcf, spf, ulf, vlf, dry, lcode, soil, kInts };

  std::size_t at(int i, int j) const { return g.at(i, j); }
  // Indices are the padded ones, so i 1..10 and j 1..9 on the default grid. In an array with
  // several layers this reaches the first layer only.
  real& R_(int f, int i, int j) { return r[static_cast<std::size_t>(f)][at(i, j)]; }
  // Not for the one-byte flags: asking for wet or dry here compiles, but reads an array that no
  // step is given.
  std::int32_t& I_(int f, int i, int j) { return n[static_cast<std::size_t>(f)][at(i, j)]; }
  // The active, dry and link-face flags, a byte each.
  std::int8_t& F_(int f, int i, int j) { return b[static_cast<std::size_t>(f)][at(i, j)]; }

  // Builds a plain domain that passes the checks as it stands: flat ground at 2, roughness 0.05,
  // weir factors 1, no constrictions. Each test then disturbs only what it is about.
  explicit Model(int rows = 6, int cols = 5) {
    geo.set_grid(0, 0, 0, 10, rows, cols);
    g = classic_solver::SolverGrid::of(geo);
    const std::size_t p = g.cells();
    r.assign(kReals, std::vector<real>(p, real(0)));
    // All resizing has to come before the spans are taken below; a later change of size could move
    // a vector's storage and leave d looking at freed memory.
    n.assign(kInts, std::vector<std::int32_t>(p, 0));
    b.assign(kInts, std::vector<std::int8_t>(p, 0));
    // Materials come in three layers of p values: cells, then U faces, then V faces. Face (i, j)
    // of layer l is therefore at l * p + at(i, j).
    n[mat].assign(3 * p, 0);
    r[ccs].assign(2 * p, real(0));
    // Bed levels are stored negated, so -2 is ground at 2 and adding a water level of 2.25 gives
    // the depth 0.25 directly.
    for (int f : {zc, zu, zv, zh}) std::fill(r[f].begin(), r[f].end(), real(-2));  // elevation 2
    for (int f : {wrf_u, wrf_v}) std::fill(r[f].begin(), r[f].end(), real(1));
    std::fill(r[bed].begin(), r[bed].end(), real(0.05));
    // An obvert this far above the ground acts as no lid, so lid messages come only from faces a
    // test lowers.
    for (int f : {obu, obv}) std::fill(r[f].begin(), r[f].end(), real(99999));
    // Only the window gets code 1. The padding around it keeps code 0, which lets tests tell
    // active cells from ghost cells.
    for (int i = g.i1; i <= g.i2; ++i)
      for (int j = g.j1; j <= g.j2; ++j) I_(code, i, j) = 1;
    auto span = [&](int f) { return std::span<real>(r[static_cast<std::size_t>(f)]); };
    auto ispan = [&](int f) { return std::span<std::int32_t>(n[static_cast<std::size_t>(f)]); };
    auto bspan = [&](int f) { return std::span<std::int8_t>(b[static_cast<std::size_t>(f)]); };
    b2::Init2dGrids& G = d.grids;
    G.code = ispan(code);
    G.zc = span(zc), G.zu = span(zu), G.zv = span(zv), G.zh = span(zh);
    G.wrf_u = span(wrf_u), G.wrf_v = span(wrf_v);
    G.material = ispan(mat);
    G.bed_resistance = span(bed), G.friction_f = span(fric), G.cell_initial_loss = span(loss);
    G.flc_u = span(flc_u), G.flc_v = span(flc_v), G.face_factor_u = span(ffu), G.face_factor_v = span(ffv);
    G.wave_v = span(wave_v), G.wave_u = span(wave_u), G.wave_copy_v = span(wcv), G.wave_copy_u = span(wcu);
    G.wind_speed = span(wspd), G.wind_direction = span(wdir), G.wind_stress_v = span(wsv),
    G.wind_stress_u = span(wsu);
    G.stress_work_1 = span(sw1), G.stress_work_2 = span(sw2), G.visc_a = span(va), G.visc_b1 = span(vb1),
    G.visc_b2 = span(vb2);
    G.code_flag = ispan(cf), G.wet_flag = bspan(wet), G.further_cell_flag = ispan(fur),
    G.u_face_flag = bspan(uff), G.v_face_flag = bspan(vff), G.bc_cell_flag = ispan(bcf),
    G.link_cell_flag = ispan(lcf), G.spare_cell_flag = ispan(spf), G.u_link_face = bspan(ulf),
    G.v_link_face = bspan(vlf), G.dry_flag = bspan(dry);
    G.h = span(h), G.h_prev = span(hp), G.u = span(u), G.u_prev = span(up), G.v = span(v),
    G.v_prev = span(vp);
    // Both views share the double-length array, so what is written through one is seen through the
    // other.
    G.classic_cell_state = span(ccs), G.classic_cell_pair = span(ccs);
    G.link_code = ispan(lcode);
    G.obvert_u = span(obu), G.obvert_v = span(obv), G.fc_indicator = span(fci), G.srf = span(srf),
    G.bed_copy = span(bedc);
    G.frt_u = span(fu), G.frt_v = span(fv), G.frt_u_prev = span(fup), G.frt_v_prev = span(fvp),
    G.deck_u = span(du), G.deck_v = span(dv);
    G.soil = ispan(soil), G.soil_elevation = span(se), G.soil_depth_limit = span(sd),
    G.soil_storage = span(ss), G.soil_work = span(swk);
    d.g = g;
    d.geo = &geo;
    d.cell_size = 10;
    // Small against the ground level of 2, yet visible in results: a level set to ground plus this
    // depth reads 2.002.
    d.wet_dry_depth = real(0.002);
    d.materials = &materials;
  }
};

class Init2D : public CoreServicesTest {
 protected:
  // The base sets up the core services first, then capture is put in front of whatever writer is
  // current at that point.
  void SetUp() override {
    CoreServicesTest::SetUp();
    posted().clear();
    g_previous = core::set_gis_message_writer(&capture);
  }
  // Undone in the reverse order of SetUp, so capture is no longer installed when the base takes
  // its services down.
  void TearDown() override {
    core::set_gis_message_writer(g_previous);
    CoreServicesTest::TearDown();
  }
  // Runs a step that is expected to stop the model and returns the console text. The tests here
  // leave that text aside and look at the posted lines.
  std::string fatal(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    for (const Posted& p : posted()) v.push_back(p.line);
    return v;
  }
  // The test framework builds a new fixture for each test, so this model starts from its defaults
  // every time. Tests that loop over cases build their own local Model for the same reason.
  Model m;
};

b2::Material material(int id, real n, real initial_loss = 0) {
  b2::Material m;
  m.id = id, m.n = n, m.initial_loss = initial_loss;
  return m;
}

// Follows the precision that real is built with: tight for 8-byte reals, loose enough for rounding
// in 4-byte ones.
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-5;

TEST_F(Init2D, StepLinesComeInOrderAndOtherStagesDoNothing) {
  // Stage 3 must print nothing; stages 1 and 2 together must print the whole list below.
  b2::init_2d_data(3, 0, m.d, m.s);
  EXPECT_EQ(out(), "");
  b2::init_2d_data(1, 0, m.d, m.s);
  b2::init_2d_data(2, 0, m.d, m.s);
  const std::vector<std::string> order = {"Completing unit conversions...",
                                          "Setting up linear and spline interpolation tables...",
                                          "   HT Boundaries...    0",
                                          "   WT Boundaries...    0",
                                          "Initialising weir factors...",
                                          "Checking friction (f) values...",
                                          "Initialising any kgc FC form loss coefficients...",
                                          "Initialising form loss coefficients...",
                                          "Setting default computational array values...",
                                          "Assigning 2D cell codes...",
                                          "Setting invert levels for distributing SX flows...",
                                          "Checking storage reduction factors...",
                                          "Setting initial wet/dry flags...",
                                          "Pre-processing bed resistance values...",
                                          "Checking for any uninitialised Zpt values...",
                                          "Checking for overlapping flow constrictions...",
                                          "Checking all cells have active faces..."};
  // Each search starts where the previous line was found, so a line that exists but comes too
  // early fails. Other output between the lines is allowed.
  std::size_t at = 0;
  for (const std::string& l : order) {
    const std::size_t found = out().find(l, at);
    ASSERT_NE(found, std::string::npos) << l;
    at = found;
  }
  // The whole 6 by 5 window is computed, none of the padding.
  EXPECT_EQ(m.d.n_computed, 30);
  // The value is inverted: 1 / 0.05 = 20.
  EXPECT_NEAR(m.R_(Model::bed, 3, 3), 20, 1e-4);    // Manning's n becomes M in the window
  EXPECT_NEAR(m.R_(Model::bed, 1, 1), 0.05, 1e-7);  // and stays n outside it
  EXPECT_NEAR(m.R_(Model::fric, 1, 1), 0.1, 1e-7);  // missing friction takes 0.1
}

// Runs materials, form losses, wind and a 2D/2D link in one call, to show that the steps of the
// first stage work on each other's results without a message. The single values are traced in the
// tests of each step.
TEST_F(Init2D, WholeFirstStageOnTheSixByFiveDomain) {
  m.s.manning_from_materials = true;
  m.s.wind_stress_on = true;
  m.materials = {material(32767, real(0.04))};
  // Fills all three layers, since a face with an unknown material would be reported just as a cell
  // would. 32767 is the highest ID that is accepted.
  for (int l = 0; l < 3; ++l)
    std::fill_n(m.n[Model::mat].begin() + static_cast<long>(l * m.g.cells()), m.g.cells(), 32767);
  m.n[Model::mat][m.at(1, 1)] = 32768;  // ghost cells (code 0) take material 1 silently
  m.n[Model::mat][m.at(10, 9)] = 0;
  m.R_(Model::flc_u, 4, 4) = 1;
  std::fill(m.r[Model::wspd].begin(), m.r[Model::wspd].end(), real(10));
  classic_solver::SolverGrid og{6, 6, 3, 4, 3, 4};
  std::vector<real> P(og.cells(), real(0)), ozu(og.cells()), ozv(og.cells());
  std::vector<std::int8_t> oul(og.cells(), 0), ovl(og.cells(), 0);
  P[og.at(3, 4)] = 10, P[og.at(3, 3)] = 4;
  oul[og.at(3, 3)] = -1;
  b2::LinkData& L = m.d.link;
  L.n_link_lines = 1, L.cell_size_ratio = 3, L.cells = {{5, 6, 3, 4}};
  L.other = og, L.other_zc = P, L.other_zu = ozu, L.other_zv = ozv, L.other_u_link = oul,
  L.other_v_link = ovl;
  b2::init_2d_data(1, 0, m.d, m.s);
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(m.I_(Model::mat, 1, 1), 1);
  EXPECT_EQ(m.I_(Model::mat, 10, 9), 1);
  // The ID 32767 has been replaced by its position in the material list, which is 1.
  EXPECT_EQ(m.I_(Model::mat, 5, 5), 1);
  // The roughness is still n here; turning it into M belongs to the second stage.
  EXPECT_NEAR(m.R_(Model::bed, 5, 5), 0.04, 1e-7);
  EXPECT_NEAR(m.R_(Model::flc_u, 4, 4), 0.0050968, 1e-7);
  EXPECT_NEAR(m.R_(Model::wsv, 6, 6), 1.768e-4, 1e-7);
  // The two ends of the sloping band that the link lays over faces j 3..7, from 5 up to 13.
  EXPECT_NEAR(m.R_(Model::zu, 5, 3), 5, 1e-5);
  EXPECT_NEAR(m.R_(Model::zu, 5, 7), 13, 1e-5);
  EXPECT_EQ(m.I_(Model::cf, 5, 5), -1);  // flags wait for the cell codes of the second stage
  EXPECT_EQ(m.F_(Model::wet, 5, 5), 0);
}

TEST_F(Init2D, BoundaryTablesAndDirections) {
  // Four tables with three coefficient columns each: table k uses coef[3k] to coef[3k + 2]. The
  // fill value -7 marks a column that no step has written.
  std::vector<real> x2{0, 1}, y2{0, 5}, x4{0, 1, 2, 3}, y4{0, 1, 4, 9};
  std::vector<std::vector<real>> coef(12, std::vector<real>(4, real(-7)));
  // The table refers to the vectors given, so these must outlive the calls. A negative row count
  // names the slot of another table whose rows are shared.
  auto table = [&](std::vector<real>& x, std::vector<real>& y, int k, int rows, bool spline) {
    b2::InterpTable t;
    t.x = x, t.y = y, t.slope = coef[3 * k], t.c1 = coef[3 * k + 1], t.c2 = coef[3 * k + 2];
    t.rows = rows, t.spline = spline, t.i = 4, t.j = 5;
    return t;
  };
  m.d.bc.ht.push_back(table(x2, y2, 0, 2, true));   // two rows: linear, flag cleared
  m.d.bc.sh.push_back(table(x4, y4, 1, -1, true));  // shares slot 1: its own rows are not prepared
  // Each entry carries a domain number. The calls pass index 0, which is domain 1, so only the
  // second entry is prepared and the printed count is 1.
  std::vector<b2::BoundaryInputs::QtEntry> qt = {{table(x4, y4, 2, 4, false), 2},
                                                 {table(x4, y4, 3, 4, false), 1}};
  m.d.bc.qt_list = &qt;
  std::vector<real> angles{180};
  m.d.bc.angles_vc = &angles;
  std::vector<real> hs{0, 90, 3.14159, 1, 0, 0, 0, 2};  // two rows of four, the second left out
  m.d.bc.hs_rows = {hs};
  m.d.bc.hs_row_count = {1};
  b2::convert_units(0, m.d, m.s);
  b2::prepare_interp_tables(0, m.d, m.s);
  EXPECT_FALSE(m.d.bc.ht[0].spline);
  // Slope of the only interval: (5 - 0) / (1 - 0) = 5.
  EXPECT_NEAR(coef[0][0], 5, kTol);
  // This table asked for a spline too, but it refers to HT slot 1, which is linear, and it ends
  // with its flag cleared.
  EXPECT_FALSE(m.d.bc.sh[0].spline);
  EXPECT_EQ(coef[3][0], real(-7));
  EXPECT_EQ(coef[6][0], real(-7));  // the other domain's QT entry
  // Last interval of the domain's own entry: (9 - 4) / (3 - 2) = 5.
  EXPECT_NEAR(coef[9][2], 5, kTol);
  EXPECT_NE(out().find("   QT Boundaries...    1"), std::string::npos);
  // The expected value has five decimals on purpose: with 8-byte reals the tolerance is tight
  // enough to tell 3.14159 from a more exact pi, so a change of that constant shows up here.
  EXPECT_NEAR(angles[0], 3.14159, kTol);
  EXPECT_NEAR(hs[1], 90 * 3.14159 / 180, kTol);
  // 3.14159 divided by twice 3.14159.
  EXPECT_NEAR(hs[2], 0.5, kTol);
  EXPECT_EQ(hs[5], 0);
}

// With sd set, a negative row count isn't a slot number but the table's own count with its sign
// turned. -3 means three own rows, giving slopes (2 - 0) / 1 = 2 and (6 - 2) / 1 = 4.
TEST_F(Init2D, SdCountStoredNegatedIsPreparedFromItsOwnRows) {
  std::vector<real> x{0, 1, 2}, y{0, 2, 6}, slope(3, -7), c1(3), c2(3);
  b2::InterpTable t;
  t.x = x, t.y = y, t.slope = slope, t.c1 = c1, t.c2 = c2, t.rows = -3, t.sd = true;
  m.d.bc.sh.push_back(t);
  b2::prepare_interp_tables(0, m.d, m.s);
  EXPECT_NEAR(slope[0], 2, kTol);
  EXPECT_NEAR(slope[1], 4, kTol);
}

TEST_F(Init2D, FaultsOfEachStepAreListedBeforeTheStop) {
  // One faulty set-up and the messages it must give. All faults of the step have to be listed
  // before the closing line stops the run, so a user sees them together.
  struct Case {
    const char* name;
    std::function<void(Model&)> set;
    std::vector<std::string> faults;
    std::size_t located;  // the fault whose place is checked
    double x, y;
  };
  const std::vector<Case> cases = {
      {"wrf",
       [](Model& k) {
         k.s.weir_factor_squared = true, k.s.wet_dry_method_b = true;
         // Just below the limit of 0.001, which itself passes on face (5, 5). The U face (4, 6) is
         // on the high-j side of its cell, so it lies at x = (6 - 2) * 10 = 40 and y = (4 - 2.5) *
         // 10 = 15.
         k.R_(Model::wrf_u, 4, 6) = real(0.0009);
         k.R_(Model::wrf_v, 8, 3) = real(0.0009);
         k.R_(Model::wrf_u, 5, 5) = real(0.001);  // passes
       },
       {"ERROR 2306 - WrF value must be greater than zero.",
        "ERROR 2306 - WrF value must be greater than zero."},
       0,
       40,
       15},
      {"materials",
       [](Model& k) {
         k.s.manning_from_materials = true;
         // Material 9 is used by no cell, yet its n of 0 is still reported. The list is checked
         // before the grid, so this fault comes first and the U face's is number 1.
         k.materials = {material(32767, real(0.04)), material(9, real(0))};
         for (int i = 1; i <= k.g.nx; ++i)
           for (int j = 1; j <= k.g.ny; ++j)
             for (int l = 0; l < 3; ++l)
               k.n[Model::mat][static_cast<std::size_t>(l) * k.g.cells() + k.at(i, j)] = 32767;
         k.n[Model::mat][k.at(1, 1)] = 32768;                 // inactive: silently 1
         k.n[Model::mat][k.at(1, 2)] = 0;                     // inactive: silently 1
         k.n[Model::mat][k.g.cells() + k.at(3, 4)] = 32768;   // U face of an active cell
         k.n[Model::mat][2 * k.g.cells() + k.at(5, 3)] = 12;  // V face, no such material
       },
       {"ERROR 2856 - Material Manning's n must be greater than zero.",
        "ERROR 2010 - Material ID must be greater than 0 or less than 32767.",
        "ERROR 2012 - Material ID not found in the material .kmf or .csv file(s)."},
       1,
       20,
       5},  // a face-layer fault is placed at its face, U face (3, 4)
      {"bed",
       [](Model& k) { k.R_(Model::bed, 6, 4) = real(0.0000005); },
       {"ERROR 2013 - Zero or negative bed resistance coefficient found at (4,2)"},
       0,
       15,
       35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, so that one case's faults can't show up in the next.
    Model k;
    c.set(k);
    posted().clear();
    fatal([&] { b2::weir_material_friction(0, k.d, k.s); });
    std::vector<std::string> want = c.faults;
    want.push_back(b2::kErrorsFound);
    EXPECT_EQ(lines(), want);
    // Stops the test before the indexing below if fewer messages came than expected.
    ASSERT_GT(posted().size(), c.located);
    EXPECT_DOUBLE_EQ(posted()[c.located].x, c.x);
    EXPECT_DOUBLE_EQ(posted()[c.located].y, c.y);
  }
}

// After this step the grid holds positions in the material list, not IDs. The list order is 7 then
// 1, so ID 7 becomes 1 and ID 1 becomes 2; later code must not read these values as IDs.
TEST_F(Init2D, MaterialsBecomeIndicesWithSquaredTerms) {
  m.s.manning_from_materials = true;
  m.s.zero_material_to_one = true;
  // With a rainfall boundary present, the materials' initial losses are laid out per cell.
  m.s.rainfall_bc_present = true;
  m.materials = {material(7, real(0.02), real(3)), material(1, real(0.05), real(4))};
  m.materials[0].depth = {0, 1};
  m.materials[0].depth_n = {real(0.1), real(0.2)};
  for (int i = 1; i <= m.g.nx; ++i)
    for (int j = 1; j <= m.g.ny; ++j) m.I_(Model::mat, i, j) = 7;
  for (int l = 1; l < 3; ++l)
    std::fill_n(m.n[Model::mat].begin() + static_cast<long>(l * m.g.cells()), m.g.cells(), 7);
  m.I_(Model::mat, 4, 4) = 0;  // looked up as material 1
  b2::weir_material_friction(0, m.d, m.s);
  EXPECT_EQ(m.I_(Model::mat, 3, 3), 1);
  EXPECT_EQ(m.I_(Model::mat, 4, 4), 2);
  EXPECT_NEAR(m.R_(Model::bed, 4, 4), 0.05, 1e-7);
  EXPECT_NEAR(m.R_(Model::loss, 3, 3), 3, 1e-7);
  // The plain n is inverted and squared, (1 / 0.02)^2 = 2500, while the depth-varying n below is
  // squared as it is, 0.2^2 = 0.04.
  EXPECT_NEAR(m.materials[0].mm2, 2500, 1e-2);
  EXPECT_NEAR(m.materials[0].depth_mm2[1], 0.04, 1e-7);
}

// With supercritical switching the global factor replaces the value read: 0.8, or 0.64 when
// squared. Without it, the squared form multiplies the two, 2 * 0.5 = 1, which squaring leaves at
// 1, and the plain form keeps the 2 that was read.
TEST_F(Init2D, WeirFactorSettings) {
  struct Case {
    bool super, squared;
    real read, global, want;
  };
  for (const Case& c : {Case{true, false, 3, 0.8, 0.8}, Case{true, true, 3, 0.8, 0.64},
                        Case{false, true, 2, 0.5, 1}, Case{false, false, 2, 0.5, 2}}) {
    Model k;
    k.s.supercritical_switching = c.super, k.s.weir_factor_squared = c.squared,
    k.s.global_weir_factor = c.global;
    std::fill(k.r[Model::wrf_u].begin(), k.r[Model::wrf_u].end(), c.read);
    b2::weir_material_friction(0, k.d, k.s);
    // Checked in the padding corner, so the factors must be set over the whole array and not just
    // in the window.
    EXPECT_NEAR(k.R_(Model::wrf_u, 1, 1), c.want, 1e-6);
  }
}

TEST_F(Init2D, FormLossesLayeredFcsAndStresses) {
  // This loss is on the same U face as the flow constriction below, which makes the two add up.
  m.R_(Model::flc_u, 4, 4) = 1;
  m.d.fc = {{13, 4, 4, {1, 0}, real(0.05)}};
  // Layer levels are negated like the ground, so the first layer tops out at 2.5. The last three
  // numbers are blockages in percent.
  b2::LayeredFc a{3, 4, 5, {-2.5, -3, -4}, {1, 1, 1}, {100, 30, 0}}, b = a,
                                                                     c{33, 4, 6, {-1.8, -3, -4}, {1, 1, 1}};
  m.d.lfc = {a, c};
  m.d.lfc[0].l[0] = real(-2.5);  // 0.5 above the ground at 2
  (void)b;
  m.s.wind_stress_on = true;
  std::fill(m.r[Model::wspd].begin(), m.r[Model::wspd].end(), real(10));
  // A marker to show which faces the wind step leaves alone.
  std::fill(m.r[Model::wsv].begin(), m.r[Model::wsv].end(), real(7));
  b2::form_losses_and_stresses(0, m.d, m.s);
  // A loss coefficient of 1 becomes 1 / (2 * 9.81 * 10), with 10 the cell size.
  const double k1 = 0.5 * 0.1 / 9.81;
  EXPECT_NEAR(m.R_(Model::flc_u, 4, 4), k1, 1e-7);
  EXPECT_NEAR(k1, 0.0050968, 1e-7);
  EXPECT_NEAR(m.d.fc[0].loss[0], 0.5 * 0.2 / 9.81, 1e-7);  // its own 1 and the grid's 1
  // The constriction's 0.05 is stored as its inverse squared: 1 / 0.05^2 = 400.
  EXPECT_NEAR(m.d.fc[0].further, 400, 1e-3);
  // Levels have become heights above the ground at 2: 2.5 gives 0.5 and 3 gives 1.
  EXPECT_NEAR(m.d.lfc[0].l[0], 0.5, 1e-6);
  EXPECT_NEAR(m.d.lfc[0].l[1], 1, 1e-6);
  EXPECT_NEAR(m.d.lfc[0].t[0], 0.5, 1e-6);
  EXPECT_NEAR(m.d.lfc[0].f[2], k1, 1e-7);
  // Blockage becomes the open share: 30 percent leaves 0.7, and 100 percent is held at 0.001 so
  // that it never reaches zero.
  EXPECT_NEAR(m.d.lfc[0].b[0], 0.001, 1e-7);
  EXPECT_NEAR(m.d.lfc[0].b[1], 0.7, 1e-6);
  EXPECT_NEAR(m.d.lfc[1].f[2], 1, 1e-7);  // type 33 keeps its third loss
  EXPECT_EQ(m.d.lfc[1].l[0], 0);          // 0.2 below the ground
  EXPECT_EQ(lines(), std::vector<std::string>{"CHECK 2210 - Top of first FC Layer is below ground level."});
  EXPECT_DOUBLE_EQ(posted()[0].x, 40);  // U face (4, 6)
  EXPECT_DOUBLE_EQ(posted()[0].y, 15);
  // With the wind direction at 0 the whole stress falls on the V faces and none on the U faces.
  // The speed of 10 enters squared, as the 100.
  EXPECT_NEAR(m.R_(Model::wsv, 5, 5), 1.25 * 1.45e-3 * 100 / 1025, 1e-9);
  EXPECT_NEAR(m.R_(Model::wsv, 5, 5), 1.768e-4, 1e-7);
  EXPECT_NEAR(m.R_(Model::wsu, 5, 5), 0, 1e-12);
  EXPECT_EQ(m.R_(Model::wsv, 3, 5), real(7));  // first active i keeps its value
  // The viscosity array is filled with 1 in the padding as well.
  EXPECT_EQ(m.R_(Model::va, 1, 1), 1);
  EXPECT_TRUE(m.d.form_loss_present);
}

// The speed is 10 m/s written in feet per second. The result is the metric 1.768e-4 divided by
// 0.3048^2, about 1.903e-3, because the stress carries a length squared.
TEST_F(Init2D, UsWindStressIsTheMetricStressInFeet) {
  m.s.wind_stress_on = true;
  m.s.us_units = true;
  std::fill(m.r[Model::wspd].begin(), m.r[Model::wspd].end(), real(10 / 0.3048));
  b2::form_losses_and_stresses(0, m.d, m.s);
  EXPECT_NEAR(m.R_(Model::wsv, 5, 5), 1.25 * 1.45e-3 * 100 / 1025 / (0.3048 * 0.3048), 1e-8);
}

TEST_F(Init2D, FormLossPresentSeesVFacesOnEveryPath) {
  // Both solver paths are run with a loss on V faces only, so a path that looked just at U faces
  // would miss it.
  for (bool gpu : {true, false}) {
    Model k;
    k.s.solver_select = gpu ? 1 : 2;
    k.s.gpu_solver_switch = gpu;
    std::fill(k.r[Model::flc_v].begin(), k.r[Model::flc_v].end(), real(2));
    b2::form_losses_and_stresses(0, k.d, k.s);
    EXPECT_TRUE(k.d.form_loss_present) << gpu;
    // The size is unchanged, so the storage stays put and the span in k.d remains valid. The
    // second run must bring the flag back to false: it is worked out anew, not only switched on.
    k.r[Model::flc_v].assign(k.g.cells(), 0);
    b2::form_losses_and_stresses(0, k.d, k.s);
    EXPECT_FALSE(k.d.form_loss_present) << gpu;
  }
}

// With variable wind the constant wind adds nothing here, although speed and direction are set.
// The wave stress alone remains, divided by 1025 * 10: 20500 becomes 2.
TEST_F(Init2D, VariableWindLeavesOnlyWaveStresses) {
  m.s.wind_stress_on = m.s.variable_wind = m.s.wave_stress_on = true;
  std::fill(m.r[Model::wspd].begin(), m.r[Model::wspd].end(), real(10));
  std::fill(m.r[Model::wdir].begin(), m.r[Model::wdir].end(), real(90));
  std::fill(m.r[Model::wave_v].begin(), m.r[Model::wave_v].end(), real(1025 * 10 * 2));
  b2::convert_units(0, m.d, m.s);
  b2::form_losses_and_stresses(0, m.d, m.s);
  EXPECT_EQ(m.R_(Model::wdir, 4, 4), real(90));  // cell directions stay in degrees
  EXPECT_NEAR(m.R_(Model::wsv, 5, 5), 2, 1e-6);
  EXPECT_NEAR(m.R_(Model::wcv, 5, 5), 2, 1e-6);
}

TEST_F(Init2D, LinkedCellsTakeTheCoarseDomainsBed) {
  // The coarse domain's cell (3, 4) lies under this domain's cell (5, 6); its side towards
  // q-1 is a link face.
  classic_solver::SolverGrid og{6, 6, 3, 4, 3, 4};
  // The coarse arrays are local, and L only refers to them, so they must live until the step has
  // run. ozu is also written by the step, as the checks on it show.
  std::vector<real> P(og.cells(), real(0)), ozu(og.cells(), real(0)), ozv(og.cells(), real(0));
  std::vector<std::int8_t> oul(og.cells(), 0), ovl(og.cells(), 0);
  // Levels of the linked coarse cell and its two neighbours along j. Only the one across the link
  // face, (3, 3), shapes the fine domain's bed.
  P[og.at(3, 4)] = 10, P[og.at(3, 3)] = 4, P[og.at(3, 5)] = 6;
  oul[og.at(3, 3)] = -1;
  b2::LinkData& L = m.d.link;
  L.n_link_lines = 1;
  L.cell_size_ratio = 3;
  L.cells = {{5, 6, 3, 4}};
  L.segments = {{3, 8, 1, 0}};
  L.other = og, L.other_zc = P, L.other_zu = ozu, L.other_zv = ozv, L.other_u_link = oul,
  L.other_v_link = ovl;
  b2::default_arrays_and_links(0, m.d, m.s);
  // Each value is 4 + 6t: t = 1/6 gives 5, 1/2 gives 7, 5/6 gives 9. The last two have t above 1,
  // so the slope is carried on past the coarse centre to 11 and 13. All three fine rows across the
  // coarse cell, i 4..6, get the same values.
  const real rows[5] = {5, 7, 9, 11, 13};  // t = 1/6 .. 3/2 from 4 towards 10
  for (int jj = 3; jj <= 7; ++jj)
    for (int ii = 4; ii <= 6; ++ii)
      EXPECT_NEAR(m.R_(Model::zu, ii, jj), rows[jj - 3], 1e-5) << ii << "," << jj;
  EXPECT_EQ(m.R_(Model::zu, 3, 3), real(-2));  // outside the band
  // The coarse faces become the mean of their two centres: (4 + 10) / 2 = 7 and (10 + 6) / 2 = 8.
  EXPECT_NEAR(ozu[og.at(3, 3)], 7, 1e-6);
  EXPECT_NEAR(ozu[og.at(3, 4)], 8, 1e-6);
  EXPECT_NEAR(m.R_(Model::zv, 3, 5), -2, 1e-6);  // cross faces from this domain's own cells
  // A centre is the mean of its four faces. Cell (4, 3) has the new U face 5 on one side and -2 on
  // the other three.
  EXPECT_NEAR(m.R_(Model::zc, 4, 3), (5 - 2 - 2 - 2) / 4.0, 1e-5);
  EXPECT_NEAR(m.R_(Model::zc, 5, 4), (7 + 5 - 2 - 2) / 4.0, 1e-5);
  EXPECT_NEAR(m.R_(Model::zc, 6, 7), (13 + 11 - 2 - 2) / 4.0, 1e-5);
  // Corners come last, as the mean of four centres, so they depend on the centres just averaged.
  // Corner (3, 4) lies on the band's edge and mixes two new centres, 2 and 3, with two old ones.
  EXPECT_NEAR(m.R_(Model::zh, 4, 4), (2 + 2 + 3 + 3) / 4.0, 1e-5);
  EXPECT_NEAR(m.R_(Model::zh, 3, 4), (-2 + 2 - 2 + 3) / 4.0, 1e-5);
  // With a ratio of 3 the segment from (3, 8) marks i 3..6. Cell (7, 8) checks that it goes no
  // further.
  for (int k = 0; k <= 3; ++k) {  // the segment marks n + 1 cells
    EXPECT_EQ(m.I_(Model::lcf, 3 + k, 8), -1);
    EXPECT_EQ(m.I_(Model::bcf, 3 + k, 8), -1);
  }
  EXPECT_EQ(m.I_(Model::lcf, 7, 8), 0);
}

TEST_F(Init2D, LinkCodesMarkTheOutsideCells) {
  // face_i and code_i say which V face and which cell are marked on the i-1 side. By default the
  // outside neighbour gets code 2, with the inner boundary the link cell itself does, and with
  // outside codes the neighbour gets -1 instead.
  struct Case {
    bool inner, outside;
    int face_i, code_i, code;
  };
  // A link cell (5, 5) with code-0 cells on both sides along i.
  for (const Case& c :
       {Case{false, false, 4, 4, 2}, Case{true, false, 5, 5, 2}, Case{false, true, 4, 4, -1}}) {
    Model k;
    k.I_(Model::lcode, 5, 5) = 2;
    // The neighbours along j have a link code of their own, so no link face is wanted there; the U
    // face check at the end relies on this.
    k.I_(Model::lcode, 5, 4) = k.I_(Model::lcode, 5, 6) = 1;
    k.d.link.link_code_on = true;
    k.d.link.link_inner_boundary = c.inner;
    k.d.link.link_outside_code = c.outside;
    b2::default_arrays_and_links(0, k.d, k.s);
    // towards i-1: the face and cell named by the case; towards i+1 the mirror image.
    EXPECT_EQ(k.F_(Model::vlf, c.face_i, 5), -1);
    EXPECT_EQ(k.I_(Model::code, c.code_i, 5), c.code);
    EXPECT_EQ(k.I_(Model::code, c.inner ? 5 : 6, 5), c.code);
    EXPECT_EQ(k.F_(Model::vlf, c.inner ? 4 : 5, 5), -1);
    EXPECT_EQ(k.F_(Model::ulf, 5, 5), 0);
  }
}

TEST_F(Init2D, LidsStorageAndWetDryStart) {
  m.s.fc_lids = true;
  m.s.blocked_side_level = 50;
  m.R_(Model::obu, 4, 4) = real(2.001);  // 0.001 above the face: a lid, no message
  m.R_(Model::obv, 4, 4) = real(2.0009);
  // Marks the two cells as holding a constriction in the grid arrays, next to those given in the
  // list below.
  m.R_(Model::fci, 4, 4) = m.R_(Model::fci, 5, 4) = -1;
  // Listed constrictions accept a smaller gap than the grid ones: 0.0002 above the ground is still
  // a lid here, while 0.00005 blocks the face. On the grid 0.0009 was already too little.
  m.d.fc = {{13, 6, 6, {}, 0, real(2.00005)}, {14, 6, 5, {}, 0, real(2.0002)}};
  m.R_(Model::srf, 3, 3) = real(0.95);
  m.R_(Model::srf, 3, 4) = real(1.2);
  // A negative value this close to zero draws no message, so only the 0.95 and the 1.2 are
  // reported.
  m.R_(Model::srf, 3, 5) = real(-0.0005);
  m.d.sx = {{7, 7, 0, real(0.5)}};
  m.s.storage_ceiling = real(1.2);
  m.d.wet_dry_depth = real(0.25);  // exact in binary: a depth of exactly d is tested as such
  for (int i = 3; i <= 8; ++i)
    for (int j = 3; j <= 7; ++j) m.F_(Model::wet, i, j) = -1, m.R_(Model::h, i, j) = real(2.25);
  // A depth of 0.1, below the limit of 0.25, so this cell starts dry.
  m.R_(Model::h, 8, 7) = real(2.1);
  // Flow on three faces around the dry cell; all of it must be removed.
  m.R_(Model::u, 8, 7) = m.R_(Model::u, 8, 6) = m.R_(Model::v, 7, 7) = 3;
  m.R_(Model::bedc, 7, 7) = 5;
  b2::zpts_lids_storage(0, m.d, m.s);
  // The obvert is now a height above the face's ground, no longer a level.
  EXPECT_NEAR(m.R_(Model::obu, 4, 4), 0.001, 1e-6);
  // A blocked side is raised to the blocked level, 50, stored negated, and its obvert is put out
  // of reach.
  EXPECT_EQ(m.R_(Model::zv, 4, 4), real(-50));
  EXPECT_EQ(m.R_(Model::obv, 4, 4), real(100001));
  EXPECT_EQ(m.R_(Model::zu, 6, 6), real(-50));
  EXPECT_NEAR(m.R_(Model::obv, 6, 5), 0.0002, 1e-6);
  EXPECT_EQ(
      lines(),
      (std::vector<std::string>{
          "CHECK 2097 - FC obvert (soffit) is below ZV Zpt.  ZV cell side blocked.",
          "CHECK 2097 - FC obvert (soffit) is below ZU Zpt.  ZU cell side blocked.",
          "CHECK 2119 - SRF value is negative (adds storage) or is greater than 0.9 (little storage).",
          "CHECK 2119 - SRF value is negative (adds storage) or is greater than 0.9 (little storage)."}));
  // What is stored is the storage that remains: 1 - 0.95 = 0.05. A reduction of 1.2 would make it
  // negative, so it is held at 0.01, and a negative reduction gives more than 1.
  EXPECT_NEAR(m.R_(Model::srf, 3, 3), 0.05, 1e-6);
  EXPECT_NEAR(m.R_(Model::srf, 3, 4), 0.01, 1e-6);
  EXPECT_NEAR(m.R_(Model::srf, 3, 5), 1.0005, 1e-6);
  EXPECT_NEAR(m.R_(Model::srf, 7, 7), 1.2, 1e-6);  // SX cell 1 + 0.5 held at the ceiling
  // The extra storage is cleared once it is in the cell's factor, so it can't be added twice.
  EXPECT_EQ(m.d.sx[0].extra_storage, 0);
  // The invert comes from the bed copy, 5 at this cell, with its sign turned, and not from the
  // current centre level.
  EXPECT_EQ(m.d.sx[0].invert, -5);
  EXPECT_EQ(m.F_(Model::wet, 5, 5), -1);  // exactly the wet/dry depth stays wet
  EXPECT_EQ(m.F_(Model::dry, 8, 7), -1);
  EXPECT_EQ(m.F_(Model::wet, 8, 7), 0);
  // A dry cell's level is set just under the wet/dry limit, 2.25 - 0.0001, so it stays dry, and
  // the previous level must agree with it.
  EXPECT_NEAR(m.R_(Model::h, 8, 7), 2 + 0.25 - 0.0001, 1e-6);
  EXPECT_EQ(m.R_(Model::u, 8, 7) + m.R_(Model::u, 8, 6) + m.R_(Model::v, 7, 7), 0);
  EXPECT_NEAR(m.R_(Model::hp, 8, 7), m.R_(Model::h, 8, 7), 1e-7);
}

// Cell (5, 5) has corner depths 1, 2, 3, 4 and its centre unset; the other Zpts are set
// (depth -2). A legacy geometry completes the centre and faces from the corners (blending
// the faces half and half when detailed); after the flow constrictions only what is unset is
// filled unless the file asks to overwrite; otherwise nothing changes.
TEST_F(Init2D, LegacyGeometryCompletesZptsAndAveragesSxInverts) {
  struct Case {
    bool legacy, detailed, after_fc, overwrite;
    real zc, zu, zv, invert;
  };
  // The centre is the mean of the corners, 2.5. The U face takes corners 4 and 3, so 3.5, and the
  // V face 4 and 2, so 3. Blending with the old -2 gives (3.5 - 2) / 2 = 0.75 and (3 - 2) / 2 =
  // 0.5. Only the first case averages the SX invert over the corners; the others use the cell's
  // own 4. Overwrite without interpolation changes nothing.
  for (const Case& c :
       {Case{true, false, false, false, 2.5, 3.5, 3, -2.5}, Case{true, true, false, false, -99999, 0.75, 0.5, -4},
        Case{false, false, true, false, 2.5, -2, -2, -4}, Case{false, false, true, true, 2.5, 3.5, 3, -4},
        Case{false, false, false, true, -99999, -2, -2, -4}}) {
    Model k;
    k.s.legacy_geometry = c.legacy, k.s.detailed_geometry = c.detailed, k.s.interpolate_after_fc = c.after_fc;
    k.s.overwrite_zpts = c.overwrite;
    k.R_(Model::bedc, 5, 5) = 4, k.R_(Model::bedc, 4, 5) = 3, k.R_(Model::bedc, 5, 4) = 2,
                         k.R_(Model::bedc, 4, 4) = 1;
    k.R_(Model::zh, 5, 5) = 4, k.R_(Model::zh, 4, 5) = 3, k.R_(Model::zh, 5, 4) = 2, k.R_(Model::zh, 4, 4) = 1;
    // The value that stands for a Zpt no input has set.
    k.R_(Model::zc, 5, 5) = -99999;
    k.d.sx = {{5, 5}};
    b2::zpts_lids_storage(0, k.d, k.s);
    EXPECT_NEAR(k.R_(Model::zc, 5, 5), c.zc, 1e-6);
    EXPECT_NEAR(k.R_(Model::zu, 5, 5), c.zu, 1e-6);
    EXPECT_NEAR(k.R_(Model::zv, 5, 5), c.zv, 1e-6);
    EXPECT_NEAR(k.d.sx[0].invert, c.invert, 1e-6);
  }
}

TEST_F(Init2D, BridgeDecksAndGhostResistance) {
  m.s.post_2007 = true;
  m.R_(Model::bed, 3, 5) = real(0.07);
  m.R_(Model::bed, 8, 7) = real(0.09);
  m.d.hooks.face_values = [] {};  // the face resistance is given here
  std::fill(m.r[Model::fu].begin(), m.r[Model::fu].end(), real(0.04));
  struct Case {
    real deck, want;
  };
  // A deck value within 0.001 of zero on either side becomes -1, and a positive one is kept. Other
  // negative values turn into their inverse, -10 into -0.1, held at -0.9, which is where -1 ends.
  const Case cases[] = {{-0.0005, -1}, {0.0005, -1}, {0.5, 0.5}, {-10, -0.1}, {-1, -0.9}};
  for (std::size_t k = 0; k < std::size(cases); ++k)
    m.R_(Model::du, 3 + static_cast<int>(k), 4) = cases[k].deck;
  m.s.solver_select = 1;
  b2::bed_resistance_and_decks(0, m.d, m.s);
  for (std::size_t k = 0; k < std::size(cases); ++k)
    EXPECT_NEAR(m.R_(Model::du, 3 + static_cast<int>(k), 4), cases[k].want, 1e-6) << k;
  // Ghost cells take the resistance of the nearest window cell, at an edge and, in the next check,
  // diagonally at the corner.
  EXPECT_NEAR(m.R_(Model::bed, 2, 5), 0.07, 1e-7);
  EXPECT_NEAR(m.R_(Model::bed, 9, 8), 0.09, 1e-7);
  // The previous-step resistance starts as a copy of the current one.
  EXPECT_NEAR(m.R_(Model::fup, 4, 4), 0.04, 1e-7);
}

TEST_F(Init2D, FinalChecksReportAndStop) {
  m.s.post_2007 = false;
  m.R_(Model::zh, 1, 1) = real(-99999);  // next to inactive cells only: not reported
  m.R_(Model::zc, 4, 4) = real(-99999);
  // The constriction and the first layered one share U face (5, 5), which must be reported. The
  // second layered one is alone on its face and must not be.
  m.d.fc = {{3, 5, 5}};
  m.d.lfc = {{103, 5, 5}, {4, 6, 6}};
  // Leaves cell (8, 7) active with both window neighbours, (7, 7) and (8, 6), inactive, so none of
  // its faces can carry flow.
  for (int i = 3; i <= 8; ++i)
    for (int j = 3; j <= 7; ++j) m.I_(Model::code, i, j) = (i == 8 && j == 7) || i < 7 ? 1 : 0;
  m.I_(Model::code, 6, 7) = 0;
  // The first two entries name the same pair of numbers in opposite order and must be treated as
  // one link.
  m.d.hx = {{5, 5, 1, 2, real(0.3)}, {5, 6, 2, 1, real(0.6)}, {5, 7, 3, 4}};
  m.R_(Model::zc, 5, 6) = -4;
  b2::final_checks(0, m.d, m.s);
  EXPECT_EQ(
      lines(),
      (std::vector<std::string>{
          "WARNING 2206 - ZC value not initialised (exceeds 99998m)",
          "WARNING 2206 - One or more Zpt values not initialised (ie. exceed 99998m).",
          "CHECK 2467 - Layered Flow Constriction Shape overlaps with Flow Constriction Shape at ZU point.",
          "WARNING 2468 - Active cell has no active faces."}));
  EXPECT_DOUBLE_EQ(posted()[3].x, 45);  // cell (8, 7)
  EXPECT_DOUBLE_EQ(posted()[3].y, 55);
  // Each cell alone would get its ground plus 0.002, so 2.002 and 4.002; the pair takes the
  // larger. The third entry has no partner and keeps its own 2.002.
  EXPECT_NEAR(m.d.hx[0].level, 4.002, 1e-6);  // the pair listed in reverse shares the higher level
  EXPECT_NEAR(m.d.hx[1].level, 4.002, 1e-6);
  EXPECT_FALSE(m.d.hx[0].flag);
  EXPECT_FALSE(m.d.hx[1].flag);
  EXPECT_NEAR(m.d.hx[2].level, 2.002, 1e-6);

  // The same unset Zpt is a warning that lets the run go on before, and an error that stops it
  // now. Only the last line is compared, since other messages may come first.
  m.s.post_2007 = true;
  posted().clear();
  fatal([&] { b2::final_checks(0, m.d, m.s); });
  EXPECT_EQ(lines().back(), "ERROR 2206 - One or more Zpt values not initialised (ie. exceed 99998m).");
}

// The codes give the null-code and level-boundary flags; the active and wet flags of the
// cells the solve takes come with the start levels: a cell that starts wet has them, a dry
// start leaves them unwritten (only the dry flag is set).
TEST_F(Init2D, CellCodesBecomeFlags) {
  struct Case {
    std::int32_t code, code_flag, wet, further, bc;
  };
  // Code 2 is the odd one out: it is active and marked as a level boundary, but is not among the
  // computed cells and never gets the further flag.
  const Case cases[] = {{-2, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {0, 0, 0, 0, 0},   {1, 0, -1, -1, 0},
                        {2, 0, -1, 0, -1}, {3, 0, -1, -1, 0}, {4, 0, -1, -1, 0}, {5, -1, 0, 0, 0}};
  for (const bool wet_start : {true, false}) {
    Model k;
    // Must run before the codes are assigned, because it fills the flags with defaults; the
    // null-code flag, for one, is -1 everywhere until the codes replace it.
    b2::default_arrays_and_links(0, k.d, k.s);
    for (std::size_t c = 0; c < std::size(cases); ++c)
      k.I_(Model::code, 3 + static_cast<int>(c % 6), 3 + static_cast<int>(c / 6)) = cases[c].code;
    k.s.manning_m_given = true;
    b2::assign_cell_codes(0, k.d, k.s);
    // The cases fill eight cells of the window, in two columns of j; the rest keep code 1 and
    // count as computed.
    EXPECT_EQ(k.d.n_computed, 30 - 5);  // codes -2, -1, 0, 2 and 5 are not computed
    EXPECT_NEAR(k.R_(Model::bed, 4, 4), 0.05, 1e-7);  // M given: n is left alone
    EXPECT_EQ(std::count(k.b[Model::wet].begin(), k.b[Model::wet].end(), 0), static_cast<std::ptrdiff_t>(k.g.cells()))
        << "no active flag before the start levels";
    EXPECT_EQ(std::count(k.n[Model::fur].begin(), k.n[Model::fur].end(), 0), static_cast<std::ptrdiff_t>(k.g.cells()))
        << "no wet flag before the start levels";
    // Beds at 2 m: a level of 3 m is wet, one at the bed dry.
    std::fill(k.r[Model::h].begin(), k.r[Model::h].end(), real(wet_start ? 3 : 2));
    b2::zpts_lids_storage(0, k.d, k.s);
    for (std::size_t c = 0; c < std::size(cases); ++c) {
      const int i = 3 + static_cast<int>(c % 6), j = 3 + static_cast<int>(c / 6);
      const Case& e = cases[c];
      // The dry flag goes to the level boundary cell with code 2 as well, not just to computed
      // cells.
      const bool active = e.wet != 0;
      EXPECT_EQ(k.I_(Model::cf, i, j), e.code_flag) << e.code;
      EXPECT_EQ(k.I_(Model::bcf, i, j), e.bc) << e.code;
      EXPECT_EQ(k.F_(Model::wet, i, j), wet_start ? e.wet : 0) << e.code << " " << wet_start;
      EXPECT_EQ(k.I_(Model::fur, i, j), wet_start ? e.further : 0) << e.code << " " << wet_start;
      EXPECT_EQ(k.F_(Model::dry, i, j), !wet_start && active ? -1 : 0) << e.code << " " << wet_start;
    }
  }
}

// The faces no input set come from the cell centres; the faces and corners the geometry
// set (every corner at 2 m here, a levee's crest at 12 m on two faces) keep their levels on
// the grid solver, and follow the centres on the fast engine, whose library takes the
// centres alone.
TEST_F(Init2D, GridSolverZptsFromCentres) {
  for (const bool fast_engine : {false, true}) {
    Model k;
    k.s.grid_solver_scheme = true;
    k.s.gpu_solver_switch = fast_engine;
    for (int f : {Model::zu, Model::zv})
      std::fill(k.r[static_cast<std::size_t>(f)].begin(), k.r[static_cast<std::size_t>(f)].end(), real(-99999));
    // The levels differ in every cell and by different steps along i and j, so each average shows
    // exactly which centres went into it.
    for (int i = 1; i <= k.g.nx; ++i)
      for (int j = 1; j <= k.g.ny; ++j) k.R_(Model::zc, i, j) = real(-(10 * i + j));
    k.R_(Model::zu, 5, 5) = real(-12), k.R_(Model::zv, 5, 5) = real(-12);
    b2::final_checks(0, k.d, k.s);
    // U face (4, 4) lies between centres -44 and -45.
    EXPECT_NEAR(k.R_(Model::zu, 4, 4), -44.5, 1e-5);  // between two centres
    EXPECT_NEAR(k.R_(Model::zu, 4, 7), -47, 1e-5);    // on the window's edge: the one centre
    EXPECT_NEAR(k.R_(Model::zv, 8, 5), -85, 1e-5);
    EXPECT_NEAR(k.R_(Model::zu, 5, 5), fast_engine ? -55.5 : -12, 1e-5) << fast_engine;
    // V face (5, 5) lies between centres -55 and -65, the next cell along i.
    EXPECT_NEAR(k.R_(Model::zv, 5, 5), fast_engine ? -60 : -12, 1e-5) << fast_engine;
    EXPECT_NEAR(k.R_(Model::zh, 4, 4), fast_engine ? -49.5 : -2, 1e-5) << fast_engine;  // four centres
    EXPECT_NEAR(k.R_(Model::zh, 2, 4), fast_engine ? -34.5 : -2, 1e-5) << fast_engine;  // two along the edge
    EXPECT_NEAR(k.R_(Model::zh, 8, 7), fast_engine ? -87 : -2, 1e-5) << fast_engine;    // the corner's one
  }
}

TEST_F(Init2D, UnsetZptReportsStopAfterAThousand) {
  // The default grid has too few points to reach the limit. With 20 by 20 cells the centres and
  // faces alone give more than 1000 unset values.
  Model k(20, 20);
  for (int f : {Model::zc, Model::zu, Model::zv, Model::zh})
    std::fill(k.r[static_cast<std::size_t>(f)].begin(), k.r[static_cast<std::size_t>(f)].end(), real(-99999));
  fatal([&] { b2::final_checks(0, k.d, k.s); });
  // 1000 single reports and the closing error.
  EXPECT_EQ(lines().size(), 1001u);
  EXPECT_EQ(lines().back(), "ERROR 2206 - One or more Zpt values not initialised (ie. exceed 99998m).");
}

TEST_F(Init2D, SoilsTakeTablePositions) {
  m.s.soils_on = true;
  // Soil types with their ID and the share that turns depth into storage. As with materials, the
  // grid ends up holding positions in this list.
  m.d.soils = {{5, real(0.4)}, {32767, real(1)}};
  for (int i = 1; i <= m.g.nx; ++i)
    for (int j = 1; j <= m.g.ny; ++j) m.I_(Model::soil, i, j) = 32767;
  m.I_(Model::soil, 1, 1) = 0;  // inactive cell
  m.I_(Model::soil, 4, 4) = 5;
  // Marks cells with no soil base level, and below, with no depth limit. Where neither is given
  // the storage stays at 99999.
  for (auto& x : m.r[Model::se]) x = real(-99999);
  for (auto& x : m.r[Model::sd]) x = real(99999);
  m.R_(Model::se, 4, 4) = real(-1);  // 3 below the centre at 2, limited to 2.5, times 0.4
  m.R_(Model::sd, 4, 4) = real(2.5);
  m.R_(Model::sd, 5, 5) = real(0.7);
  b2::final_checks(0, m.d, m.s);
  EXPECT_EQ(m.I_(Model::soil, 1, 1), 1);  // the first type's position, not its ID 5
  EXPECT_EQ(m.I_(Model::soil, 3, 3), 2);
  EXPECT_EQ(m.I_(Model::soil, 4, 4), 1);
  // Depth min(3, 2.5) = 2.5, times 0.4, gives 1.0.
  EXPECT_NEAR(m.R_(Model::ss, 4, 4), 1.0, 1e-6);
  EXPECT_NEAR(m.R_(Model::ss, 5, 5), 0.7, 1e-6);
  EXPECT_EQ(m.R_(Model::ss, 6, 6), real(99999));
  // The elevation is used up in the storage and cleared.
  EXPECT_EQ(m.R_(Model::se, 4, 4), 0);

  Model k;
  k.s.soils_on = true;
  k.d.soils = {{5, 1}};
  k.I_(Model::soil, 3, 3) = 32768;
  k.I_(Model::soil, 3, 4) = 6;
  // Gives every other cell a known soil, so only the two faulty ones can be reported. The cells
  // (3, 1) and (3, 2) keep 0 but are inactive, so they pass without a message.
  for (int i = 1; i <= k.g.nx; ++i)
    for (int j = 1; j <= k.g.ny; ++j)
      if (k.I_(Model::soil, i, j) == 0 && !(i == 3 && j < 5)) k.I_(Model::soil, i, j) = 5;
  posted().clear();
  fatal([&] { b2::final_checks(0, k.d, k.s); });
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"ERROR 2314 - Soil ID must be greater than 0 or less than 32767.",
                                      "ERROR 2315 - Soil ID not found in the soils parameter file(s).",
                                      b2::kErrorsFound}));
}

// Settings that can't be served must end the run with a clear message instead of being ignored.
// Only the last line is checked, after the messages of any earlier steps.
TEST_F(Init2D, ServicesOfOtherPartsEndTheModelThatNeedsThem) {
  m.s.sgs_on = true;
  m.s.sgs_method = 3;
  fatal([&] { b2::final_checks(0, m.d, m.s); });
  EXPECT_EQ(lines().back(), "ERROR 0090 - Sub-grid cut-off depths are not available in this build.");
  core::exit_state().reset();
  core::init_exit_state(900);
  m.s.variable_wind = m.s.cyclone_wind = true;
  fatal([&] { b2::init_2d_data(1, 0, m.d, m.s); });
  EXPECT_EQ(lines().back(),
            "ERROR 2389 - Specification of both Cyclone/Hurricane and Variable Wind not yet allowed.");
}

}  // namespace
}  // namespace kivran::testing
