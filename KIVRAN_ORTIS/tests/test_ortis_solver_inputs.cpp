// Handing a model over: the mesh and its refinement report, the inputs refused (each
// storing nothing) and accepted, read back from the state, and the depth conversions
// through the cells' storage curves.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ortis_stages.h"
#include "solver_fixture.h"

using namespace ortis_test;
namespace ot = kivran::ortis;

namespace {

// Sets the mesh of n cells of the given sizes (the other arrays numbered by cell).
void set_cells(const std::vector<real>& dx, const std::vector<real>& z, const std::vector<real>& hy,
               const std::vector<int32_t>& so) {
  // The length of dx fixes the cell count for the whole call, so z, hy and so must each hold at
  // least that many values.
  const std::size_t n = dx.size();
  // One array of -1 serves as nine index arguments at once, so the cells are handed over without
  // real indices; the tests here need only sizes, levels, bed and storage.
  std::vector<int32_t> ints(n, -1), bc(n, 0);
  std::vector<real> spare(n, real(0));
  // Copies are passed on, so whatever the call does to its arrays leaves the caller's vectors as
  // they were.
  std::vector<int32_t> s = so;
  std::vector<real> x = dx, zz = z, h = hy;
  // Starting at -1 makes a call that never writes its error code fail the check for 0. The other
  // helpers and tests use the same start value.
  int32_t err = -1;
  ortisSolver_setCellMeshZH(ints.data(), ints.data(), ints.data(), ints.data(), ints.data(), ints.data(), ints.data(),
                            ints.data(), ints.data(), bc.data(), s.data(), x.data(), spare.data(), spare.data(),
                            zz.data(), h.data(), &err);
  EXPECT_EQ(err, 0);
}

// Copies the first nCells values out of a state array of type real. The count comes from the
// current model, so a model must be initialised and the array allocated. The result is a snapshot
// that a later stage cannot change.
std::vector<real> cells_of(const ot::StateArray& a) {
  const real* p = a.as<real>();
  return std::vector<real>(p, p + model().o.nCells);
}

}  // namespace

using OrtisInputs = SolverTest;

// Cells of sizes 8, 4, 4 and 1: one at level 1, two at 2, none at 3, one at 4; the mesh
// lands in the state; no cells report level 1 only.
TEST_F(OrtisInputs, MeshAndRefinementComposition) {
  Options o(4, 0, 0);
  ASSERT_EQ(o.initialise(), 0);
  // The largest size, 8, is level 1 and each halving adds a level: 8/4 = 2 gives level 2, and 8/1
  // = 2 * 2 * 2 gives level 4. Level 3 has no cells but is still listed with 0.
  const std::string console = capture([] { set_cells({8, 4, 4, 1}, {5, 6, 7, 8}, {0.1f, 0.2f, 0.3f, 0.4f}, {0, 1, 0, 2}); });
  EXPECT_TRUE(has(console, "VELIX: Mesh refinement composition:\n"
                           "VELIX:     level 1, number cells = 1\n"
                           "VELIX:     level 2, number cells = 2\n"
                           "VELIX:     level 3, number cells = 0\n"
                           "VELIX:     level 4, number cells = 1\n"))
      << console;
  // The report ends at the finest level present, here level 4.
  EXPECT_FALSE(has(console, "level 5"));
  EXPECT_EQ(cells_of(model().a.cc_hy), (std::vector<real>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(cells_of(model().a.cc_z), (std::vector<real>{5, 6, 7, 8}));
  EXPECT_EQ(model().t.host_cc_so, (std::vector<int32_t>{0, 1, 0, 2}));
  // Ends the four-cell model, since the same test goes on to initialise a second one with no
  // cells.
  ortisSolver_finalise();

  Options none(0, 0, 0);
  ASSERT_EQ(none.initialise(), 0);
  // With empty vectors n is 0. The mesh is set twice on this one model, and set_cells expects
  // error code 0 both times.
  EXPECT_TRUE(has(capture([] { set_cells({}, {}, {}, {}); }),
                  "VELIX: Mesh refinement composition:\nVELIX:     level 1, number cells = 1\n") == false);
  EXPECT_TRUE(has(capture([] { set_cells({}, {}, {}, {}); }), "VELIX:     level 1, number cells = 0\n"));
}

// Every refusal: its code and line, and nothing stored.
TEST_F(OrtisInputs, RefusalsStoreNothing) {
  // One refused input: the three flags become options of the model, call makes the request and
  // returns its error code, and unchanged looks at the state that a wrongly stored input would
  // have altered.
  struct Case {
    const char* what;
    bool infiltration, factors, advection;
    std::function<int32_t()> call;
    int32_t code;
    const char* line;
    std::function<bool()> unchanged;
  };
  // The type is taken by value so that its address can be passed on; the eight parameters are the
  // same for each type, which leaves the type as the only reason for a refusal.
  auto soil = [](int32_t type) {
    double params[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int32_t err = -1;
    ortisSolver_addSoilType(&type, params, &err);
    return err;
  };
  auto ids = [](std::vector<int32_t> v) {
    int32_t err = -1;
    ortisSolver_setSoilIdLayer(v.data(), &err);
    return err;
  };
  // Four values are enough for any layer of the model used here, which has 4 cells, 3 u-faces and
  // 2 v-faces.
  auto reals = [](real v) { return std::vector<real>(4, v); };
  // Looks at the last cell because both refused id lists, {0, 1, 1, 2} and {0, 0, 0, 1}, have
  // their bad id there; a stored list would show 2 or 1 instead of 0.
  auto soil_ids_zero = [] { return model().a.cc_soilId.as<int32_t>()[3] == 0; };
  // The refused arrays hold 2 in cell 0, so a 1 there shows that even the values ahead of a bad
  // one were not stored.
  auto factors_one = [] { return model().a.cc_areaFactor.as<real>()[0] == real(1); };
  auto widths_one = [] { return model().a.uf_flowWidth.as<real>()[0] == real(1); };
  // The bad value is in the u array, while this reads the v array, whose offered values are all 1.
  // A 0 here shows that the acceptable half was not stored either.
  auto losses_zero = [] { return model().a.vf_formLoss.as<real>()[1] == real(0); };
  // Hands over a single face with three levels; the same three numbers serve all three level
  // arguments.
  auto var_fc = [](int32_t face, int32_t type) {
    int32_t n = 1, err = -1;
    real levels[3] = {1, 2, 3};
    ortisSolver_addVarFormLossCoeff(&n, &face, &type, levels, levels, levels, &err);
    return err;
  };
  // Code 3999 covers inputs the model was not set up for, unknown types, faces outside the mesh
  // and repeated requests, while values out of range have codes of their own, such as 3031 for
  // soil ids and 3037 for area factors.
  const Case cases[] = {
      {"soil without infiltration", false, false, false, [&] { return soil(1); }, 3999,
       "ERROR 3999: ortisAddSoilType called without infiltration fields requested",
       [] { return model().t.soilTypes.empty(); }},
      {"soil ids without infiltration", false, false, false, [&] { return ids({0, 0, 0, 0}); }, 3999,
       "ERROR 3999: ortisSetSoilIdLayer called without infiltration fields requested",
       [] { return model().a.cc_soilId.p == nullptr; }},
      {"soil type 4", true, false, false, [&] { return soil(4); }, 3999, "ERROR 3999: Soil infiltrationType 4 unkown",
       [] { return model().t.soilTypes.empty(); }},
      {"soil id beyond the soils", true, false, false, [&] { soil(2); return ids({0, 1, 1, 2}); }, 3031,
       "ERROR 3031: soil number 2 not in range [0..1]", soil_ids_zero},
      {"soil id without soils", true, false, false, [&] { return ids({0, 0, 0, 1}); }, 3031,
       "ERROR 3031: soil number 1 not in range [0..0]", soil_ids_zero},
      {"negative capacity", true, false, false,
       [&] { auto v = reals(5); v[2] = -1; int32_t e = -1; ortisSolver_setSoilCapacity(v.data(), &e); return e; }, 3032,
       "ERROR 3032: Negative soil capacity", [] { return model().a.cc_sc.as<real>()[0] == 0; }},
      {"area factors without layers", false, false, false,
       [&] { auto v = reals(2); int32_t e = -1; ortisSolver_setStorageReductionFactor(v.data(), &e); return e; }, 3999,
       "ERROR 3999: ortisSolver_setStorageReductionFactor called without area width and form loss factor layers requested",
       factors_one},
      {"area factor too small", false, true, false,
       [&] { auto v = reals(2); v[3] = real(0.00009); int32_t e = -1; ortisSolver_setStorageReductionFactor(v.data(), &e); return e; },
       3037, "ERROR 3037: Cell area factors must be >= 0.0001", factors_one},
      {"negative width", false, true, false,
       [&] { auto u = reals(1), v = reals(1); v[1] = real(-0.1); int32_t e = -1; ortisSolver_setFlowConstrictionFactors(u.data(), v.data(), &e); return e; },
       3038, "ERROR 3038: Flow width factors must be >= 0", widths_one},
      {"negative form loss", false, true, false,
       [&] { auto u = reals(1), v = reals(1); u[0] = real(-0.1); int32_t e = -1; ortisSolver_setUVFormLossCoeff(u.data(), v.data(), &e); return e; },
       3039, "ERROR 3039: Form loss factors must be >= 0", losses_zero},
      {"form losses without layers", false, false, false,
       [&] { auto u = reals(1); int32_t e = -1; ortisSolver_setUVFormLossCoeff(u.data(), u.data(), &e); return e; },
       3999, "ERROR 3999: ortisSolver_setUVFormLossCoeff called without area width and form loss factor layers requested",
       [] { return model().a.uf_formLoss.p == nullptr; }},
      {"second variable form loss", false, true, false, [&] { var_fc(1, 3); return var_fc(2, 3); }, 3999,
       "ERROR 3999: VarFC already specified", [] { return model().a.varFCFaces.as<int32_t>()[0] == 1; }},
      {"variable form loss face outside", false, true, false, [&] { return var_fc(4, 3); }, 3999,
       "ERROR 3999: variable form loss face 4 is not in the mesh", [] { return model().a.varFCFaces.p == nullptr; }},
      {"advected field without its option", false, false, false,
       [&] { auto v = reals(1); int32_t e = -1; ortisSolver_setb(v.data(), &e); return e; }, 3999,
       "ERROR 3999: model not initialised with advection field", [] { return model().a.cc_c.p == nullptr; }},
      {"third scalar maximum", false, false, false,
       [&] {
         // Each field takes 64 entries, so two fields fill indices 0 to 127 of the term table.
         std::vector<int32_t> i(64, 7);
         std::vector<real> r(64, real(0.5));
         int32_t e = -1;
         // Only the third call is refused. The code is overwritten by each call, so the value
         // returned belongs to the last one, and the check then expects two registered fields with
         // the second still complete at index 127.
         for (int k = 0; k < 3; ++k) ortisSolver_addScalarMaximum(i.data(), r.data(), &e);
         return e;
       },
       3999, "ERROR 3999: Limit of 2 scalar maximum fields already reached",
       [] { return model().t.nScalarRegistered == 2 && model().t.scalarMaxTermIds[127] == 7; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case initialises its own model. The tables must start empty: "soil id without soils"
    // expects the range [0..0] straight after a case that added a soil.
    Options o(4, 3, 2);
    o.infiltration = c.infiltration;
    o.area_width_loss = c.factors;
    o.advection = c.advection;
    // This is the limit that the third scalar maximum runs into; the other cases do not depend on
    // it.
    o.scalar_maxima = 2;
    ASSERT_EQ(o.initialise(), 0);
    expect_refusal(c.call, c.code, c.line, c.unchanged);
  }
}

// What accepted inputs log and store.
TEST_F(OrtisInputs, AcceptedInputs) {
  Options o(4, 3, 2);
  // The options are switched on together because the soil, factor and scalar maximum inputs below
  // are refused or ignored without them.
  o.infiltration = 1, o.area_width_loss = 1, o.scalar_maxima = 2, o.time_cutoffs = 2;
  ASSERT_EQ(o.initialise(), 0);
  // A negative n selects the depth-dependent roughness table; the second material sets n = 0.03
  // and gets a constant value instead.
  double p = 0.25, n = -1, ks = 0.1, kappa = 0.4, il = 5, cl = 1;
  double depths[8] = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, values[8] = {0.1, 0.09, 0.08, 0.07, 0.06, 0.05, 0.04, 0.03};
  int32_t err = -1;
  std::string console = capture([&] { ortisSolver_addMaterialType(&p, &n, &ks, &kappa, &il, &cl, depths, values, &err); });
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(has(console, "VELIX: Adding material number   1, fraction impervious = 0.2500, depth dependent mannings n:\n"
                           "VELIX:   h =   0.000 m , n =  0.100\n"));
  EXPECT_TRUE(has(console, "VELIX:   h =   0.700 m , n =  0.030\n"));
  EXPECT_TRUE(has(console, "VELIX:     uses log roughness, Ks = 0.1, kappa = 0.4\n"));
  // Compared exactly, because the table keeps doubles; a pass through single precision would
  // change 0.03.
  EXPECT_EQ(model().t.materials[0].nValues[7], 0.03);
  n = 0.03;
  console = capture([&] { ortisSolver_addMaterialType(&p, &n, &ks, &kappa, &il, &cl, depths, values, &err); });
  EXPECT_TRUE(has(console, "Adding material number   2, fraction impervious = 0.2500, mannings n =  0.030"));
  // The same depths and values are passed again, but with a constant n they are not kept, so the
  // last entry stays 0.
  EXPECT_EQ(model().t.materials[1].nValues[7], 0.0);

  // The next soil takes the number a refused one would have had.
  double params[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  int32_t bad = 4, good = 2;
  capture([&] { ortisSolver_addSoilType(&bad, params, &err); });
  console = capture([&] { ortisSolver_addSoilType(&good, params, &err); });
  EXPECT_TRUE(has(console, "Adding soil number   1, infiltrationType = 2"));
  // Two of the four cells name soil 1, which is the count the log must give; id 0 is accepted as
  // well.
  std::vector<int32_t> soilIds{0, 1, 1, 0};
  console = capture([&] { ortisSolver_setSoilIdLayer(soilIds.data(), &err); });
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(has(console, "VELIX: Soil type   1 referenced by          2 cells\n"));
  EXPECT_EQ(model().a.cc_soilId.as<int32_t>()[2], 1);

  // A width of 0 is accepted, as the lower bound is inclusive. The three u values give minimum 0
  // and maximum 2, the two v values 0.5 and 3.
  std::vector<real> area(4, real(2)), uw{0, 2, 1}, vw{0.5f, 3};
  console = capture([&] { ortisSolver_setStorageReductionFactor(area.data(), &err); });
  EXPECT_TRUE(has(console, "Cell area factors set - minimum value was 1\n"));
  EXPECT_EQ(cells_of(model().a.cc_areaFactor), area);
  console = capture([&] { ortisSolver_setFlowConstrictionFactors(uw.data(), vw.data(), &err); });
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(has(console, "VELIX: Flow width factors set - uFaces: minimum 0, maximum 2\n"
                           "VELIX:                        - vFaces: minimum 0.5, maximum 3\n"));

  std::vector<int32_t> terms(64, 3);
  std::vector<real> coeffs(64, real(0.5));
  // The first entry marks which call the data came from. The same buffer is then changed to 12 and
  // reused, so finding 11 at index 0 afterwards proves that the first call copied its input.
  terms[0] = 11;
  ortisSolver_addScalarMaximum(terms.data(), coeffs.data(), &err);
  terms[0] = 12;
  ortisSolver_addScalarMaximum(terms.data(), coeffs.data(), &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(model().t.scalarMaxTermIds[0], 11);
  // The second field starts right after the 64 entries of the first.
  EXPECT_EQ(model().t.scalarMaxTermIds[64], 12);

  // Two entries, matching time_cutoffs = 2. The first pairs hazard index 2 with threshold 0.3,
  // which the log shows as sequential index 0, threshold[2].
  int32_t index[2] = {2, 0};
  real threshold[2] = {0.3f, 1};
  console = capture([&] { ortisSolver_hazardUserSpecifiedHazardThresholds(index, threshold, &err); });
  EXPECT_TRUE(has(console, "VELIX: Sequential hazard index 0 threshold[2] = 0.3\n"));
  EXPECT_EQ(model().t.cutoffHazardIndex[0], 2);

  // Sub-grid Manning's data without sub-grid sampling: nothing, and still 0.
  std::vector<real> z(3, real(0.05));
  ortisSolver_setUFaceSGSManningsData(z.data(), z.data(), z.data(), z.data(), &err);
  EXPECT_EQ(err, 0);
  // The call returns 0 either way, so the clear switch bit is what shows that the data were
  // ignored.
  EXPECT_EQ(model().switches & ot::sw::kSgsFaceN, 0u);
  ortisSolver_setkl(area.data(), area.data(), &err);
  EXPECT_EQ(err, 0);
}

// The depth conversions of the cells through their storage curves: dry at exactly the wet
// depth, no curve for z1 <= 0 or without sub-grid sampling, the full branch at z1, the
// linear inverse for z4 = 0, and storage -> depth -> storage back again.
TEST_F(OrtisInputs, DepthConversions) {
  // hy is the storage given to the cell. z1 is the depth at which the curve ends, and z2, z3 and
  // z4 are the coefficients used by F below.
  struct Cell {
    real hy, z1, z2, z3, z4;
  };
  // Curve parameters of a cell whose partial depth rises with the storage.
  const Cell cells[] = {{real(0.002), 0.5f, -1, 2, 0.1f},  // exactly the wet depth: dry
                        {0.3f, 0, -1, 2, 0.1f},              // no curve
                        {0.05f, 0.5f, -1, 2, 0.1f},          // partly wet
                        {2.0f, 0.5f, -1, 2, 0.1f},           // beyond the full depth
                        {0.05f, 0.5f, -1, 2, 0},             // linear inverse
                        {0.0021f, 0.5f, -1, 2, 0.1f}};
  // Must equal the number of rows in cells, since it sizes both the model and the arrays built
  // from them.
  const int n = 6;
  Options o(n, 0, 0);
  o.sgs = 1;
  o.wet_dry_depth = real(0.002);
  ASSERT_EQ(o.initialise(), 0);
  std::vector<real> hy, z1, z2, z3, z4;
  // The solver takes one array per parameter, so the rows are turned into columns in cell order.
  for (const Cell& c : cells) {
    hy.push_back(c.hy), z1.push_back(c.z1), z2.push_back(c.z2), z3.push_back(c.z3), z4.push_back(c.z4);
  }
  const real* zs[4] = {z1.data(), z2.data(), z3.data(), z4.data()};
  int32_t err = -1;
  // The casts only remove a const added by zs; the vectors themselves are not const.
  ortisSolver_setCellSGSData(const_cast<real*>(zs[0]), const_cast<real*>(zs[1]), const_cast<real*>(zs[2]),
                             const_cast<real*>(zs[3]), &err);
  // The storages go in as cc_hy, from which the next stage derives the depths in cc_h.
  set_cells(std::vector<real>(n, 1), std::vector<real>(n, 0), hy, std::vector<int32_t>(n, 0));
  ot::stage_calc_hy2h();
  const std::vector<real> h = cells_of(model().a.cc_h);
  const real dry = model().o.dryDepthThreshold, r = model().o.SGS_rMin;
  // Expected storage at depth x, worked out independently in double: exp(z2 + z3 s + z4 s^2) with
  // s = ln(x)/5, capped at x/r. For x = 0.5 and z = (-1, 2, 0.1), s is about -0.139 and the
  // exponential about 0.279.
  auto F = [&](double x, const Cell& c) {
    const double s = std::log(x) / 5;
    return std::min(std::exp(c.z2 + s * (c.z3 + c.z4 * s)), x / r);
  };
  // Dry cell: the storage of the dry depth, which converts back to the dry depth.
  EXPECT_NEAR(F(h[0], cells[0]), dry, 1e-5 * (kDouble ? 1e-6 : 1));
  // Without a curve depth equals storage, so there is no rounding and the comparison is exact.
  EXPECT_EQ(h[1], hy[1]);
  // The depth is checked by sending it back through F, which avoids repeating the inverse formula
  // here.
  EXPECT_NEAR(F(h[2], cells[2]), hy[2], kDouble ? 1e-12 : 1e-5);
  // Above z1 depth and storage rise one for one, so h = hy + z1 - F(z1), about 2 + 0.5 - 0.279 =
  // 2.221.
  EXPECT_NEAR(h[3], 2.0 + 0.5 - F(0.5, cells[3]), kDouble ? 1e-12 : 1e-5);
  // With z4 = 0 the usual quadratic root would divide by zero. Solving ln(hy) = z2 + z3 s gives s
  // = (ln 0.05 + 1)/2, about -0.998, and a depth of exp(5s), about 0.0068.
  EXPECT_NEAR(h[4], std::exp(5 * (std::log(double(hy[4])) + 1) / 2), kDouble ? 1e-12 : 1e-5);

  ot::stage_calc_h2hy();
  const std::vector<real> back = cells_of(model().a.cc_hy);
  // The dry cell must return the threshold itself, not a value close to it, hence the exact
  // comparison.
  EXPECT_EQ(back[0], dry);
  // Cell 5 is tested only here: its storage of 0.0021 lies just above the wet depth of 0.002, so
  // it goes through the curve near its lower end.
  for (int k = 1; k < n; ++k) EXPECT_NEAR(back[static_cast<std::size_t>(k)], hy[static_cast<std::size_t>(k)], kDouble ? 1e-12 : 2e-6) << k;

  // At exactly z1 the fully wet branch: D(z1) = F(z1).
  real atFull[n];
  std::fill(atFull, atFull + n, real(0.5));
  // Overwrites the computed depths in the state directly, so that the next stage starts from
  // exactly z1 in each cell.
  ot::copy_array(model().a.cc_h.p, atFull, n, sizeof(real), ot::kToDevice);
  ot::stage_calc_h2hy();
  // The one-for-one branch gives F(z1) + (z1 - z1), the same as the curve's own end, so the
  // storage has no jump where the branches meet.
  EXPECT_NEAR(cells_of(model().a.cc_hy)[2], F(0.5, cells[2]), kDouble ? 1e-12 : 1e-6);
}
