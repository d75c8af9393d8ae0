// Drainage, the 1D connections, evaluation groups, plot output and the gridded inputs of a
// quadtree model: what each stores, the exchange of SX flows, and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ortis_inputs.h"
#include "ortis_stages.h"
#include "solver_fixture.h"

using namespace ortis_test;
namespace ot = kivran::ortis;

namespace {

// The mesh of a model of four cells, three u-faces and two v-faces.
void mesh(std::vector<real> hy = std::vector<real>(4, 0)) {
  // The index arrays are all -1 and the boundary and level arrays all 0, so the marks later found
  // in host_cc_bc come from the HX calls.
  std::vector<int32_t> none(4, -1), zero(4, 0);
  std::vector<real> dx(4, 1), z{1, 2, 3, 4};
  int32_t err = -1;
  // The capture keeps the mesh report out of the test output.
  capture([&] {
    ortisSolver_setCellMeshZH(none.data(), none.data(), none.data(), none.data(), none.data(), none.data(), none.data(),
                              none.data(), zero.data(), zero.data(), zero.data(), dx.data(), hy.data(), hy.data(),
                              z.data(), hy.data(), &err);
  });
}

// The count is taken from depths, so q must be as long. The vectors are taken by value, which
// gives the call writable arrays of its own. A return of -1 would mean the call never set its
// code.
int32_t curve(std::vector<double> depths, std::vector<double> q, double coefficient) {
  int32_t n = static_cast<int32_t>(depths.size()), err = -1;
  ortisSolver_addPitDischargeCurve(&n, depths.data(), q.data(), &coefficient, &err);
  return err;
}
int32_t pipes0(std::vector<int32_t> cells, std::vector<int32_t> curves, std::vector<int32_t> outlets) {
  int32_t n = static_cast<int32_t>(cells.size()), err = -1;
  // An empty outlet list is passed as a null pointer, the form for a network without outlets; a
  // list that is given must have one entry per pit.
  ortisSolver_addPipeNetworksType0(&n, cells.data(), curves.data(), outlets.empty() ? nullptr : outlets.data(), &err);
  return err;
}
int32_t sx(std::vector<int32_t> cells, std::vector<int32_t> ids) {
  int32_t n = static_cast<int32_t>(cells.size()), err = -1;
  ortisSolver_addSx(&n, cells.data(), ids.data(), &err);
  return err;
}
// Each point gets type 1; the tests vary only cells and nodes.
int32_t hx(std::vector<int32_t> cells, std::vector<int32_t> nodes) {
  int32_t n = static_cast<int32_t>(cells.size()), err = -1;
  std::vector<int32_t> types(cells.size(), 1);
  ortisSolver_addHx(&n, cells.data(), nodes.data(), types.data(), &err);
  return err;
}
// Provides three integers and four doubles for each of the n points, with one buffer serving
// several arguments.
int32_t var_z(int32_t n) {
  std::vector<int32_t> ints(3 * static_cast<std::size_t>(n), 1);
  std::vector<double> data(4 * static_cast<std::size_t>(n), 0.5);
  int32_t err = -1;
  ortisSolver_addVarZ(&n, ints.data(), ints.data(), ints.data(), data.data(), data.data(), &err);
  return err;
}
int32_t plot(std::vector<int32_t> cells) {
  int32_t n = static_cast<int32_t>(cells.size()), err = -1;
  std::vector<int32_t> types(cells.size(), 1);
  ortisSolver_addPlotOutput(&n, cells.data(), types.data(), &err);
  return err;
}
int32_t group(std::vector<int32_t> elements, std::vector<int32_t> kinds) {
  int32_t n = static_cast<int32_t>(elements.size()), type = 1, err = -1;
  std::vector<double> values(elements.size(), 1.0), data(3 * elements.size());
  // The values count up from 0 within each group, so a value's place in the joined lists shows
  // which group and point it came from.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<double>(i);
  ortisSolver_addEvaluationGroup(&n, &type, elements.data(), values.data(), values.data(), data.data(), data.data(),
                                 kinds.data(), &err);
  return err;
}

}  // namespace

using OrtisLinks = SolverTest;

// Every refusal: its code and line, and nothing stored (no switch bit, no table).
TEST_F(OrtisLinks, RefusalsStoreNothing) {
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t code;
    const char* line;
    std::function<bool()> nothing;
  };
  // Returns a reference to the current model's tables rather than a copy, looked up at the time of
  // the check; that is why the checks go through get().
  auto t = [] { return std::ref(model().t); };
  // Builds a check for one switch bit. The switches are read when the check runs, after the
  // refused call, not when the table of cases is built.
  auto off = [](std::uint32_t bit) { return [bit] { return (model().switches & bit) == 0; }; };
  // Cells and faces are numbered from 1 in the calls, so with four cells 0, -1, 5 and 9 are
  // refused, while the point numbers in the messages count from 0. For groups the kind decides
  // which count applies: element 4 is a valid cell but, with kind 104, not one of the three
  // u-faces, and element 3 with kind 203 is not one of the two v-faces.
  const Case cases[] = {
      {"pit curve 0", [] { return pipes0({1, 2}, {1, 0}, {}); }, 3041,
       "ERROR 3041: Pit 1, discharge curve 0 is out of range 1 .. 1", off(ot::sw::kPipes0)},
      {"pit curve 2", [] { return pipes0({1}, {2}, {}); }, 3041,
       "ERROR 3041: Pit 0, discharge curve 2 is out of range 1 .. 1", off(ot::sw::kPipes0)},
      {"pit outside", [] { return pipes0({5}, {1}, {}); }, 3999, "ERROR 3999: Pit 0, cell 5 is not in the mesh",
       off(ot::sw::kPipes0)},
      {"outlet outside", [] { return pipes0({1}, {1}, {0}); }, 3999, "ERROR 3999: Pit 0, outlet cell 0 is not in the mesh",
       off(ot::sw::kPipes0)},
      {"second pipe network", [] { pipes0({1}, {1}, {}); return pipes0({2}, {1}, {}); }, 3999,
       "ERROR 3999: pipe network type 0 already specified", [t] { return t().get().pipe0Cells[0] == 0; }},
      {"no SX points", [] { return sx({}, {}); }, 3999, "ERROR 3999: nSx must be > 0", off(ot::sw::kSx)},
      {"SX outside", [] { return sx({1, 9}, {1, 1}); }, 3999, "ERROR 3999: SX point 1, cell 9 is not in the mesh",
       off(ot::sw::kSx)},
      {"second SX", [] { sx({1}, {1}); return sx({2}, {1}); }, 3999, "ERROR 3999: sx connections already specified",
       [t] { return t().get().sxCells == std::vector<int32_t>{0}; }},
      {"HX outside", [] { return hx({-1}, {1}); }, 3999, "ERROR 3999: HX point 0, cell -1 is not in the mesh",
       [t] { return t().get().host_cc_bc[0] == 0 && (model().switches & ot::sw::kHx) == 0; }},
      {"second HX", [] { hx({1}, {1}); return hx({2}, {1}); }, 3999, "ERROR 3999: Hx connection already specified",
       [t] { return t().get().host_cc_bc[1] == 0; }},
      {"second variable Z", [] { var_z(1); return var_z(2); }, 3999, "ERROR 3999: VarZ already specified",
       [t] { return t().get().nVarZ == 1; }},
      {"plot output outside", [] { return plot({1, 5}); }, 3999, "ERROR 3999: plot output point 1, cell 5 is not in the mesh",
       [t] { return t().get().plotOutputInd.empty(); }},
      {"no plot output", [] { return plot({}); }, 3999, "ERROR 3999: number of plot output points must be > 0",
       [] { return model().nPlotOutputPoints == 0; }},
      {"group face outside", [] { return group({1, 4}, {1, 104}); }, 3999,
       "ERROR 3999: evaluation group point 1, element 4 is not in the mesh", [t] { return t().get().groupSizes.empty(); }},
      {"group v-face outside", [] { return group({3}, {203}); }, 3999,
       "ERROR 3999: evaluation group point 0, element 3 is not in the mesh", [t] { return t().get().groupSizes.empty(); }},
      {"depth adjustment off", [] { std::vector<real> z(4, 1); int32_t e = -1; ortisSolver_addZadj(z.data(), &e); return e; },
       3999, "ERROR 3999: model not initialised with output depth adjustment factors",
       [] { return model().a.cc_z_adj.p == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o(4, 3, 2);
    ASSERT_EQ(o.initialise(), 0);
    mesh();
    // Exactly one curve exists, which makes the valid range 1 .. 1 and curve 2 the first number
    // beyond it.
    ASSERT_EQ(curve({0, 1}, {0, 1}, 0), 0);
    expect_refusal(c.call, c.code, c.line, c.nothing);
  }
}

// Pits: a curve's discharge within and beyond its depths; the pit tables with and without
// outlets.
TEST_F(OrtisLinks, PitsAndCurves) {
  Options o(4, 3, 2);
  ASSERT_EQ(o.initialise(), 0);
  mesh();
  std::string console = capture([] { EXPECT_EQ(curve({0, 1}, {0, 2}, 0.5), 0); });
  EXPECT_TRUE(has(console, "VELIX: Adding pit discharge curve number   1, curve:\nVELIX:   h =   0.000 m , q =  0.000 m^3/s\n"));
  curve({0, 1}, {0, 2}, 0);
  const ot::Tables& t = model().t;
  // Depth 2 lies beyond the table's end at 1. With a coefficient of 0.5 the formula replaces the
  // table and gives about 1.12, not the last tabulated 2.
  EXPECT_DOUBLE_EQ(kivran::solvers::pit_curve_discharge(*t.pitCurves[0], 2, 9.81), 0.5 * 0.4 * std::sqrt(2 * 9.81 * 1.6));
  // Within the table the discharge is interpolated linearly: 0.25 of the way from 0 to 2 is 0.5.
  EXPECT_EQ(kivran::solvers::pit_curve_discharge(*t.pitCurves[0], 0.25, 9.81), 0.5);
  // With coefficient 0 the last tabulated discharge is held beyond the table.
  EXPECT_EQ(kivran::solvers::pit_curve_discharge(*t.pitCurves[1], 2, 9.81), 2);
  EXPECT_EQ(pipes0({2, 3}, {2, 1}, {4, -1}), 0);
  // Inlets come first, then the outlets in the same pit order, renumbered from 0: cells 2 and 3
  // become 1 and 2, outlet 4 becomes 3. An outlet of -1 is accepted as none and stays -1, unlike
  // 0, which is refused.
  EXPECT_EQ(t.pipe0Cells, (std::vector<int32_t>{1, 2, 3, -1}));
  // The curves are renumbered from 0 too, and the outlet half has none.
  EXPECT_EQ(t.pipe0Curves, (std::vector<int32_t>{1, 0, -1, -1}));
  EXPECT_NE(model().switches & ot::sw::kPipes0, 0u);
}

// SX points sharing a cell merge their flows into the first; the rates split the points
// to 1D nodes from the others. HX cells are marked by the kind of their node.
TEST_F(OrtisLinks, SxAndHxConnections) {
  Options o(4, 3, 2);
  // Ids up to 10 therefore count as 1D nodes, and ids 11 and 12 below as the other kind.
  o.one_d_nodes = 10;
  ASSERT_EQ(o.initialise(), 0);
  mesh();
  const std::string console = capture([] { EXPECT_EQ(sx({2, 3, 2}, {1, 11, 12}), 0); });
  EXPECT_TRUE(has(console, "VELIX: totalBlocks = 1, sx_nBlocksX = 1, sx_nBlocksY = 1\n"));
  EXPECT_TRUE(has(console, "VELIX: WARNING: SX point 2 is in same cell as point 0\n"));
  double flows[3] = {1.0, 5.0, 2.0};
  ortisSolver_pushSxSources(flows, nullptr);
  const ot::Tables& t = model().t;
  // Points 0 and 2 share cell 2, so 1 + 2 = 3 goes to the first and the other is set to 0, which
  // keeps the total.
  EXPECT_EQ(t.sxFlows, (std::vector<double>{3.0, 5.0, 0.0}));
  // The order is node inflow, node outflow, other inflow, other outflow. The rates use the flows
  // before merging: id 1 brings 1, and ids 11 and 12 bring 5 + 2 = 7.
  EXPECT_EQ(t.sxRates, (std::array<float, 4>{1, 0, 7, 0}));
  double second[3] = {0.5, -2.0, 5.0};
  ortisSolver_pushSxSources(second, nullptr);
  // Each push replaces the rates instead of adding to them. Inflow and outflow are summed apart,
  // so -2 and 5 give 5 in and 2 out, not a net 3.
  EXPECT_EQ(t.sxRates, (std::array<float, 4>{0.5f, 0, 5, 2}));

  EXPECT_EQ(hx({1, 4}, {10, 11}), 0);
  // Node 10 is still within one_d_nodes and marks its cell -15; node 11 is beyond it and gives
  // -16. Cells without a connection keep 0.
  EXPECT_EQ(t.host_cc_bc, (std::vector<int32_t>{-15, 0, 0, -16}));
  // The mark must reach the state's own array as well as the host copy.
  EXPECT_EQ(model().a.cc_bc.as<int32_t>()[3], -16);

  EXPECT_EQ(var_z(2), 0);
  const double* times = t.varZTimes.as<double>();
  // The helper passes only 0.5, so this value does not come from the input.
  EXPECT_EQ(times[3], -1e37);
  EXPECT_EQ(t.varZTypeCopy.size(), 6u);
}

// Groups follow one another in the point lists; plot output sizes its grid; the shear
// stress frames alternate; gridded inputs switched off change nothing.
TEST_F(OrtisLinks, GroupsPlotOutputAndGriddedInputs) {
  Options o(4, 3, 2);
  o.external_stress = 1;
  ASSERT_EQ(o.initialise(), 0);
  mesh();
  // Uses the last valid u-face, 3, and the last valid v-face, 2.
  EXPECT_EQ(group({1, 3, 2}, {1, 103, 202}), 0);
  EXPECT_EQ(group({4, 2}, {5, 202}), 0);
  const ot::Tables& t = model().t;
  EXPECT_EQ(t.groupSizes, (std::vector<int32_t>{3, 2}));
  // The first group takes indices 0 to 2, so the second starts at 3. Elements keep their numbering
  // from 1 here, unlike the pit cells.
  EXPECT_EQ(t.groupElements[3], 4);
  EXPECT_EQ(t.groupElementKinds[4], 202);
  EXPECT_EQ(t.groupPointData1.size(), 15u);
  // Five points with three values each make 15. The second group starts at 3 * 3 = 9 with its own
  // 0 and ends at 14 with 5.
  EXPECT_EQ(t.groupPointData1[9], 0.0);
  EXPECT_EQ(t.groupPointData1[14], 5.0);
  ortisSolver_finalise();

  // The 100 plot points need more cells than the four-cell mesh helper sets, so this part runs
  // without a mesh.
  Options big(200, 3, 2);
  big.external_stress = 1;
  ASSERT_EQ(big.initialise(), 0);
  std::vector<int32_t> cells(100);
  for (int i = 0; i < 100; ++i) cells[static_cast<std::size_t>(i)] = i + 1;
  const std::string console = capture([&] { EXPECT_EQ(plot(cells), 0); });
  EXPECT_TRUE(has(console, "VELIX: totalBlocks = 2, po_nBlocksX = 2, po_nBlocksY = 1\n"));
  EXPECT_EQ(model().t.plotOutputInd[99], 99);

  std::vector<real> u(3), v(2);
  int32_t err = -1;
  // Frames go to slots 0, 1 and 0 again, so the third replaces the oldest. Slot 0 then holds the
  // later time, 1200, and slot 1 holds 600; the slot number alone does not tell which frame is
  // earlier. Filling u with the time ties each array to its time stamp.
  for (double time : {0.0, 600.0, 1200.0}) {
    std::fill(u.begin(), u.end(), real(time));
    ortisSolver_setGriddedShearStress(&time, u.data(), v.data(), &err);
  }
  EXPECT_EQ(model().shearStressTime0, 1200.0);
  EXPECT_EQ(model().shearStressTime1, 600.0);
  EXPECT_EQ(model().a.uf_tauU0.as<real>()[2], real(1200));
  EXPECT_EQ(model().a.uf_tauU1.as<real>()[0], real(600));
  std::vector<real> rain(200, 1);
  // Reset so that the 0 expected below must come from the rainfall call itself.
  err = -1;
  ortisSolver_setGriddedRainfall(rain.data(), &err);
  EXPECT_EQ(err, 0);
  // The array is not even allocated, although the call reports success.
  EXPECT_EQ(model().a.cc_grf.p, nullptr);
}

// The type-0 pits at a step: a wet inlet passes its curve's discharge to its outlet, so the
// pair conserves volume; an inlet at the wet depth passes nothing; a pit without outlet
// only takes water out.
TEST_F(OrtisLinks, PipeNetwork0Step) {
  Options o(4, 3, 2);
  o.wet_dry_depth = real(0.002);
  ASSERT_EQ(o.initialise(), 0);
  // Cell 3 holds exactly the wet depth, which counts as dry, and cell 4 starts empty as the
  // outlet.
  mesh({1.0f, 0.5f, real(0.002), 0});
  ASSERT_EQ(curve({0, 1}, {0, 2}, 0), 0);
  // The first two pits share outlet cell 4, and the third has none.
  ASSERT_EQ(pipes0({2, 3, 1}, {1, 1, 1}, {4, 4, -1}), 0);
  ot::stage_pipe_networks0();
  const ot::Tables& t = model().t;
  const double qA = kivran::solvers::pit_curve_discharge(*t.pitCurves[0], double(real(0.5)), 9.81);
  EXPECT_EQ(qA, double(real(0.5)) * 2);
  // Inlets come first, then outlets. Pit 0 at depth 0.5 moves 0.5 * 2 = 1, pit 1 moves nothing,
  // and pit 2 at depth 1 takes out 2. The last entry repeats that 2 in the slot of pit 2, whose
  // outlet cell is -1.
  EXPECT_EQ(t.pipe0Flows, (std::vector<double>{-qA, 0, -2, qA, 0, 2}));
  EXPECT_EQ(std::vector<double>(t.pipe0FlowsDev.as<double>(), t.pipe0FlowsDev.as<double>() + 6), t.pipe0Flows);
  EXPECT_EQ(t.pipe0Depths[5], 0.0);  // no outlet: never read
}
