// The quadtree hand-over on a two-level mesh built by the real mesh library (a 20 m cell
// beside four 10 m cells) with every kind of boundary, soils and factor layers, through a
// recording stand-in of the solver library: the calls in their order with their arguments,
// the option slots, the soil and material values, and the stop of a refused step. One test
// runs the real library to its pre-run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "../../quadtree_setup/tests/drawn_mesh_test.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/exit_state.h"
#include "quadtree_coupling/ortis_handover.h"
#include "quadtree_results/qt_varz_store.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "recording_library.h"

namespace kivran::testing {
namespace {

namespace qc = quadtree_coupling;
using cell_selection::qt_model;

class OrtisHandOver : public DrawnMeshTest {
 protected:
  OrtisHandOver() : DrawnMeshTest(10) {}
  void SetUp() override {
    DrawnMeshTest::SetUp();
    quadtree_setup::qt_mesh_data().reset();
    auto& q = qt_model();
    ASSERT_EQ(q.cells.size(), 5u);
    for (std::size_t k = 0; k < q.cells.size(); ++k) {
      q.cells[k].zc = 10.0 + static_cast<double>(k);
      q.cells[k].depth = 0.5;
      q.cells[k].material = 1;
      if (q.cells[k].level == 1) coarse = static_cast<int>(k) + 1;
      else fine.push_back(static_cast<int>(k) + 1);
    }
    q.zu.assign(q.u_faces.size(), 9.0);
    q.zv.assign(q.v_faces.size(), 8.0);
    q.zh.assign(q.corners.size(), 7.0);
    recorder() = Recorder{};
    in.s.log_base = "/model/run";
    in.materials.push_back({});
    in.materials[0].id = 1;
  }
  void record() { quadtree_setup::mesh_library() = recording_library(); }

  int coarse = 0;
  std::vector<int> fine;
  qc::OrtisInputs in;
};

// Every boundary kind, the links, soils and factor layers: the calls in order, each once as
// its feature asks, with the mesh's 0-based face slots and cells, the level-boundary index of
// every cell and the inflows' values as the library reads them.
TEST_F(OrtisHandOver, TheCallsInOrderWithTheirArguments) {
  record();
  auto& q = qt_model();
  q.options.has_soil = q.options.has_srf = q.options.has_cwf = q.options.has_flc = q.options.has_wrf = true;
  // Two HT lines and an HQ line: the coarse cell on the first HT line and on the HQ line.
  q.ht.resize(2);
  q.ht[0].cells = {coarse};
  q.ht[0].series = {2, {0, 1.5}, {10.5, 10.6}};
  q.ht[1].cells = {fine[0]};
  q.ht[1].series = {2, {0, 1}, {11, 11}};
  q.hq.resize(1);
  q.hq[0].cells = {fine[1], coarse};
  q.hq[0].slope = 0.001;
  // 1000 m3/s over the four 10 m cells, and the global rainfall with a rainfall polygon.
  q.sa.resize(1);
  q.sa[0].type = 32;
  q.sa[0].cells = fine;
  q.sa[0].series = {2, {0, 1}, {1000, 1000}};
  q.rf.resize(2);
  q.rf[0].kind = 1;
  q.rf[0].series = {2, {0, 1}, {1e-6, 1e-6}};
  q.rf[1].kind = 2;
  q.rf[1].cells = {fine[2], fine[3]};
  q.rf[1].series = {2, {0, 1}, {2e-6, 2e-6}};
  q.sx.push_back({});
  q.sx[0].cell = coarse;
  q.sx[0].node = -3;
  q.hx.push_back({});
  q.hx[0].cell = fine[0];
  q.hx[0].node_a = 2;
  q.hx[0].link_flag = -1;
  q.cell_srf.assign(q.cells.size(), 0.5);
  // One Horton soil over every cell, groundwater neither given.
  auto& d = quadtree_setup::qt_mesh_data().data;
  d.soil_id.assign(5, 4);
  d.soil_a.assign(5, 0);
  d.soil_b.assign(5, -99999);
  d.soil_c.assign(5, 99999);
  in.soils.push_back({});
  in.soils[0].id = 4;
  in.soils[0].method = 3;
  in.soils[0].initial_loss = 5;
  in.soils[0].horton_initial = 36;
  in.soils[0].horton_final = 3.6;
  in.soils[0].horton_decay = 7.2;
  in.s.hq_approach = 1;
  in.s.start_time = 0;
  in.s.end_time = 2;
  in.s.stepped_rainfall = true;
  in.scalar_maxima = {23};
  in.s.bss_cutoff_depth = 0.05;
  qc::ortis_initialise(0, in);

  const std::vector<std::string> expected{
      "setLogFilename /model/run.velix.klf", "DLLVersion", "setTimestepHistoryFilename /model/run.velix.dt.csv",
      "setHardware", "initialiseModel", "setCellMeshZH", "setUFaceMeshZU", "setVFaceMeshZV", "addMaterialType",
      "addScalarMaximum", "addBoundaryGraph", "addBoundaryGraph", "addBoundaryGraph", "addHydroGraph",
      "addHydroGraphLayer", "addHydroGraph", "addHydroGraphLayer", "addHydroGraph", "addHydroGraphLayer", "addSx",
      "addHx", "addSoilType", "setSoilIdLayer", "setSoilCapacity", "setStorageReductionFactor", "setUVFormLossCoeff",
      "setFlowConstrictionFactors", "setSpatialWrF", "preRun"};
  EXPECT_EQ(recorder().names(), expected);
  const Recorder& r = recorder();

  // Cells: their face slots as the mesh holds them (0-based, -1 empty), the boundary index
  // of each cell (the coarse one keeps its first HT line: one warning), one elevation list
  // three times.
  const RecordedCall& cells = *r.find("setCellMeshZH");
  for (std::size_t k = 0; k < 5; ++k) {
    for (std::size_t s = 0; s < 4; ++s) {
      EXPECT_EQ(cells.ints[s][k], q.faces_of(static_cast<int>(k) + 1).u[s]);
      EXPECT_EQ(cells.ints[4 + s][k], q.faces_of(static_cast<int>(k) + 1).v[s]);
    }
    EXPECT_EQ(cells.reals[1][k], q.cells[k].zc);
    EXPECT_EQ(cells.reals[2][k], cells.reals[1][k]);
    EXPECT_EQ(cells.reals[3][k], cells.reals[1][k]);
    EXPECT_EQ(cells.reals[0][k], q.cells[k].size);
  }
  const int min_slot = *std::min_element(cells.ints[0].begin(), cells.ints[0].end());
  EXPECT_EQ(min_slot, -1);  // the coarse cell's second west slot is empty
  std::vector<std::int32_t> bc(5, -1);
  bc[static_cast<std::size_t>(coarse - 1)] = 0;
  bc[static_cast<std::size_t>(fine[0] - 1)] = 1;
  bc[static_cast<std::size_t>(fine[1] - 1)] = 2;
  bc[static_cast<std::size_t>(fine[2] - 1)] = -1;
  EXPECT_EQ(cells.ints[9], bc);
  EXPECT_EQ(out().find("WARNING 2807 - Trying to apply more than 1 level boundary to cell."),
            out().rfind("WARNING 2807"));
  EXPECT_NE(out().find("WARNING 2807"), std::string::npos);
  const RecordedCall& uf = *r.find("setUFaceMeshZU");
  for (std::size_t k = 0; k < q.u_faces.size(); ++k) {
    EXPECT_EQ(uf.ints[0][k], q.u_faces[k].cell_a);
    EXPECT_EQ(uf.ints[1][k], q.u_faces[k].cell_b);
    EXPECT_EQ(uf.reals[0][k], 9.0);
  }

  // HT in seconds; HQ by slope over the run; the SA inflow per unit area; rainfall stepped,
  // the global one on every cell.
  const RecordedCall& ht = *r.find("addBoundaryGraph", 0);
  EXPECT_EQ(ht.ints[0], (std::vector<std::int32_t>{1, 2, 2, 0, 0}));
  EXPECT_EQ(ht.reals[0], (std::vector<double>{0, 5400}));
  const RecordedCall& hq = *r.find("addBoundaryGraph", 2);
  EXPECT_EQ(hq.ints[0], (std::vector<std::int32_t>{3, 2, 2, 0, 0}));
  EXPECT_EQ(hq.reals[0], (std::vector<double>{0, 7200}));
  EXPECT_NEAR(hq.reals[1][1], 0.001, 1e-9);
  const RecordedCall& sa = *r.find("addHydroGraph", 0);
  EXPECT_EQ(sa.ints[0], (std::vector<std::int32_t>{32, 2, 2, -1, 0}));
  EXPECT_DOUBLE_EQ(sa.reals[1][0], 2.5);
  EXPECT_EQ(r.find("addHydroGraphLayer", 0)->ints[0], (std::vector<std::int32_t>(fine.begin(), fine.end())));
  EXPECT_EQ(r.find("addHydroGraphLayer", 0)->reals[0], std::vector<double>(4, 1.0));
  EXPECT_EQ(r.find("addHydroGraph", 1)->ints[0][0], 11);
  EXPECT_EQ(r.find("addHydroGraph", 1)->ints[0][1], 1);
  EXPECT_EQ(r.find("addHydroGraphLayer", 1)->ints[0], (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(r.find("addHydroGraph", 2)->ints[0][0], 12);
  EXPECT_EQ(r.find("addHydroGraphLayer", 2)->ints[0], (std::vector<std::int32_t>{fine[2], fine[3]}));

  // Links: the SX node's number without its sign, the HX kind -1 sent as 1 and kept so.
  EXPECT_EQ(r.find("addSx")->ints[1], (std::vector<std::int32_t>{3}));
  EXPECT_EQ(r.find("addHx")->ints[2], (std::vector<std::int32_t>{1}));
  EXPECT_EQ(q.hx[0].link_flag, 1);
  // The Horton soil per second, its position in the table on every cell, capacity 99999.
  EXPECT_EQ(r.find("addSoilType")->ints[0][0], 2);
  EXPECT_EQ(r.find("addSoilType")->reals[0], (std::vector<double>{5, 0.01, 0.001, 0.002, 0, 0, 0, 0}));
  EXPECT_EQ(r.find("setSoilIdLayer")->ints[0], std::vector<std::int32_t>(5, 1));
  EXPECT_EQ(r.find("setSoilCapacity")->reals[0], std::vector<double>(5, 99999));
  EXPECT_EQ(r.find("addScalarMaximum")->ints[0][0], 23);
  EXPECT_NEAR(r.find("addScalarMaximum")->reals[0][0], 0.05, 1e-6);
  EXPECT_NE(out().find("Finished Quadtree Mesh Initialisation."), std::string::npos);
}

// A source area meant for stream cells keeps them alone (type 32); with none on a stream
// it keeps every cell, becomes type 31 and warns.
TEST_F(OrtisHandOver, StreamOnlyInflowsNarrowToTheirStreamCells) {
  auto& q = qt_model();
  q.sa.resize(2);
  for (cell_selection::QtSaInflow& s : q.sa) {
    s.stream_mode = 2;
    s.cells = fine;
    s.name = "Creek  ";
  }
  q.cell(fine[2]).stream_order = 1;
  q.sa[1].cells = {coarse, fine[0]};
  in.stream_layer = true;
  qc::ortis_prepare_boundary_cells(0, in);
  EXPECT_EQ(q.sa[0].type, 32);
  EXPECT_EQ(q.sa[0].cells, (std::vector<int>{fine[2]}));
  EXPECT_EQ(q.sa[1].type, 31);
  EXPECT_EQ(q.sa[1].cells, (std::vector<int>{coarse, fine[0]}));
  EXPECT_NE(out().find("WARNING 2208 - No active cells along streams within SA inflow Creek.  Will use lowest cell."),
            std::string::npos)
      << out();
}

// The options of the cases that depend on the mesh and the units.
using QtOptions = grid_solver_coupling::QuadtreeSolverOptions;
struct OptionCase {
  const char* what;
  double finest, cnf, timestep, density;
  bool us, sgs;
  int sgs_depth;
  std::int32_t QtOptions::*int_field;
  std::int32_t int_value;
  double QtOptions::*real_field;
  double real_value;
};

class OrtisOptions : public OrtisHandOver, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OrtisOptions, AsTheLibraryReadsThem) {
  const OptionCase& c = GetParam();
  qt_model().finest_cell_size = c.finest;
  qt_model().options.sgs_on = c.sgs;
  in.s.control_number_factor = c.cnf;
  in.s.timestep = c.timestep;
  in.s.water_density = c.density;
  in.s.us_units = c.us;
  in.s.sgs_depth_output = c.sgs_depth;
  in.s.timestep_minimum = 0;
  const QtOptions op = qc::ortis_build_options(0, in);
  EXPECT_EQ(op.*c.int_field, c.int_value) << c.what;
  EXPECT_NEAR(op.*c.real_field, c.real_value, std::abs(c.real_value) * 1e-6) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrtisOptions,
    ::testing::Values(OptionCase{"dt minimum at 5 m", 5, 1, 10, 1000, false, false, 4, &QtOptions::cells, 5,
                                 &QtOptions::timestep_minimum, 0.025},
                      OptionCase{"dt minimum at 50 m", 50, 1, 10, 1000, false, false, 4, &QtOptions::cells, 5,
                                 &QtOptions::timestep_minimum, 0.1},
                      OptionCase{"density in slugs", 5, 1, 10, 1000, true, false, 4, &QtOptions::units, 1,
                                 &QtOptions::water_density, 31.08095003694478},
                      OptionCase{"SGS MEDIAN", 5, 1, 10, 1000, false, true, 4,
                                 &QtOptions::sgs_hazard_depth_approach, 22, &QtOptions::timestep_minimum,
                                 0.025},
                      OptionCase{"SGS off", 5, 1, 10, 1000, false, false, 4,
                                 &QtOptions::sgs_hazard_depth_approach, 0, &QtOptions::timestep_minimum,
                                 0.025},
                      OptionCase{"adaptive step", 5, 1, 10, 1000, false, false, 4, &QtOptions::adaptive, 1,
                                 &QtOptions::timestep, 1.0},
                      OptionCase{"fixed step", 5, 0, 10, 1000, false, false, 4, &QtOptions::adaptive, 0,
                                 &QtOptions::timestep, 10.0}));

// The options step writes the smallest step it worked out back into the settings.
TEST_F(OrtisHandOver, TheComputedSmallestStepStays) {
  record();
  qt_model().finest_cell_size = 5;
  in.s.timestep_minimum = 0;
  commands::control_settings().times.timestep_minimum = 0;
  qc::ortis_send_options(0, in);
  EXPECT_FLOAT_EQ(static_cast<float>(commands::control_settings().times.timestep_minimum), 0.025f);
  EXPECT_NE(out().find("\nSending initialisation data to ORTIS...\n"), std::string::npos);
  EXPECT_NE(out().find("Parameters initialised."), std::string::npos);
}

// The quadtree takes a CONSTANT viscosity as the first and second coefficient, as it takes a
// Smagorinsky one (the grid solver sends no Smagorinsky part for it).
TEST_F(OrtisHandOver, ConstantViscosityAsItsTwoCoefficients) {
  in.s.viscosity_formulation = 0;
  const QtOptions op = qc::ortis_build_options(0, in);
  EXPECT_EQ(op.viscosity_formulation, 0);
  EXPECT_EQ(op.viscosity_1, 0.5);
  EXPECT_EQ(op.viscosity_2, 0.05);
}

// The control file's development parameters replace the options of their slots, each with its
// line; a position that no option holds is written and changes nothing the library reads.
TEST_F(OrtisHandOver, DevelopmentParametersReplaceTheirOptions) {
  record();
  in.s.dev_params_on = true;
  in.s.int_param_set[7] = true, in.s.int_param[7] = 3;        // timestep repeats
  in.s.real_param_set[6] = true, in.s.real_param[6] = 0.25;   // the step
  in.s.int_param_set[49] = true, in.s.int_param[49] = 9;      // no option
  qc::ortis_send_options(0, in);
  EXPECT_NE(out().find("Setting VELIX development testing parameters\nReplacing fParams(7) with a value of 0.25\n"
                       "Replacing iParams(8) with a value of 3\nReplacing iParams(50) with a value of 9\n"),
            std::string::npos)
      << out();
  const RecordedCall* c = recorder().find("initialiseModel");
  ASSERT_NE(c, nullptr);
  std::vector<real> reals(c->reals[0].begin(), c->reals[0].end());
  const auto given = solver_options::decode<solver_options::QuadtreeOptions<real>>(c->ints[0].data(), reals.data());
  EXPECT_EQ(given.timestep_repeats, 3);
  EXPECT_EQ(given.timestep, real(0.25));
  EXPECT_EQ(std::count(c->ints[0].begin(), c->ints[0].end(), 9), 0);
  EXPECT_EQ(qc::ortis_coupling_state().current_timestep, real(0.25));
}

// A soil's capacity from the cell's elevation, groundwater level and depth.
TEST(OrtisSoilCapacity, FromGroundwaterLevelAndDepth) {
  struct Case {
    double z, level, depth, fraction, capacity;
  };
  for (const Case& c : {Case{10, -99999, 99999, 0.3, 99999}, Case{10, -99999, 0.5, 0.3, 0.15},
                        Case{10, 9, 99999, 0.4, 0.4}, Case{10, 10.5, 99999, 0.4, 0}, Case{10, 7, 2, 0.5, 1.0}})
    EXPECT_NEAR(qc::soil_capacity(c.z, c.level, c.depth, c.fraction), c.capacity, 1e-12)
        << c.level << " " << c.depth;
}

// The sub-grid data: the face check of Method B, then the cells' and faces' parameter lists.
// A u-face 1 m below the higher of its cells is reported at its place when each low face is
// to be; otherwise the first low face of many gives one message without a place; other
// methods check nothing.
TEST_F(OrtisHandOver, SubGridDataAfterTheFaceCheck) {
  record();
  auto& q = qt_model();
  auto& d = quadtree_setup::qt_mesh_data().data;
  d.sgs_cell.assign(4, std::vector<real>(q.cells.size(), real(0.5)));
  std::size_t low = q.u_faces.size();
  for (std::size_t k = 0; k < q.u_faces.size() && low == q.u_faces.size(); ++k)
    if (q.u_faces[k].cell_a >= 0 && q.u_faces[k].cell_b >= 0) low = k;
  ASSERT_LT(low, q.u_faces.size());
  const double a = q.cells[static_cast<std::size_t>(q.u_faces[low].cell_a)].zc;
  const double b = q.cells[static_cast<std::size_t>(q.u_faces[low].cell_b)].zc;
  const auto f12 = [](double v) {
    char t[16];
    std::snprintf(t, sizeof t, "%12.3f", v);
    return std::string(t);
  };

  // Each low face at its place: only the one set 1 m low.
  in.s.sgs_approach = 2;
  in.sgs_face_warning = true;
  q.zu.assign(q.u_faces.size(), 99.0);
  q.zv.assign(q.v_faces.size(), 99.0);
  q.zu[low] = std::max(a, b) - 1.0;
  std::size_t before = out().size();
  qc::ortis_send_sgs(0, in);
  std::string text = out().substr(before);
  EXPECT_NE(text.find("\nChecking SGS Cell Face Data...\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CHECK 3520 - Minimum U elevation must be higher than the minimum cell centre elevations on both "
                      "sides in SGS. ZCmin left = " + f12(a) + ", ZUmin = " + f12(std::max(a, b) - 1.0) +
                      ", ZCmin right = " + f12(b)),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("ZU will be raised by        1.000"), std::string::npos) << text;
  EXPECT_EQ(text.find("CHECK 3520"), text.rfind("CHECK 3520")) << text;
  EXPECT_EQ(recorder().names(), (std::vector<std::string>{"setCellSGSData", "setUFaceSGSData", "setVFaceSGSData"}));
  ASSERT_EQ(recorder().calls[0].reals.size(), 4u);
  EXPECT_EQ(recorder().calls[0].reals[3], std::vector<double>(q.cells.size(), 0.5));
  EXPECT_EQ(recorder().calls[1].reals.size(), 7u);
  EXPECT_EQ(recorder().calls[1].reals[6].size(), q.u_faces.size());

  // Every face low, reported once without a place.
  q.zu.assign(q.u_faces.size(), 9.0);
  q.zv.assign(q.v_faces.size(), 8.0);
  in.sgs_face_warning = false;
  before = out().size();
  qc::ortis_send_sgs(0, in);
  text = out().substr(before);
  EXPECT_NE(text.find("CHECK 3520 - Found SGS cell face that has minimum Face elevation lower than the minimum cell "
                      "centre elevations on both sides."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("CHECK 3520"), text.rfind("CHECK 3520")) << text;
  EXPECT_EQ(text.find("will be raised"), std::string::npos) << text;

  // Method A: no check.
  in.s.sgs_approach = 1;
  before = out().size();
  qc::ortis_send_sgs(0, in);
  text = out().substr(before);
  EXPECT_EQ(text.find("Checking SGS Cell Face Data..."), std::string::npos) << text;
  EXPECT_EQ(text.find("CHECK 3520"), std::string::npos) << text;
  EXPECT_EQ(recorder().count("setCellSGSData"), 3);
}

// The cells' output ground above their lowest sample, by the depth output chosen.
TEST_F(OrtisHandOver, OutputDepthAdjustmentByTheChosenGround) {
  record();
  auto& q = qt_model();
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    cell_selection::QtCellSgs& g = q.cell_sgs_to_write(static_cast<int>(k) + 1);
    g.sgs_exact = q.cells[k].zc + 0.25 * static_cast<double>(k);
    g.sgs_mean = q.cells[k].zc + 0.5;
    g.sgs_median = q.cells[k].zc + 0.125;
  }
  struct Case {
    int output;
    double step, base;
  };
  for (const Case& c : {Case{2, 0.25, 0}, Case{3, 0, 0.5}, Case{4, 0, 0.125}}) {
    recorder() = Recorder{};
    in.s.sgs_depth_output = c.output;
    qc::ortis_send_zadj(0, in);
    ASSERT_EQ(recorder().count("addZadj"), 1) << c.output;
    const std::vector<double>& z = recorder().calls[0].reals[0];
    ASSERT_EQ(z.size(), q.cells.size());
    for (std::size_t k = 0; k < z.size(); ++k)
      EXPECT_NEAR(z[k], c.base + c.step * static_cast<double>(k), 1e-9) << c.output << " cell " << k;
  }
  recorder().codes["addZadj"] = 7;
  const std::string text = fatal([&] { qc::ortis_send_zadj(0, in); });
  EXPECT_NE(text.find("ERROR 2323 - Problem with sending output depth adjustment values to VELIX Solver."),
            std::string::npos)
      << text;
}

// A depth-varying material goes with n -1 and its 1/n values turned round; one of nine
// depths stops the run naming its ID, before anything is sent.
TEST_F(OrtisHandOver, MaterialCurvesAndTheirLimit) {
  record();
  in.materials.resize(3);
  in.materials[1].id = 0;
  in.materials[2].id = 7;
  in.materials[2].initial_loss = -2;
  in.materials[2].curve_depths = {0, 1};
  in.materials[2].curve_values = {25, 20};
  qc::ortis_send_global_data(0, in);
  ASSERT_EQ(recorder().count("addMaterialType"), 2);
  const RecordedCall& m = *recorder().find("addMaterialType", 1);
  EXPECT_EQ(m.reals[0][1], -1.0);
  EXPECT_EQ(m.reals[0][4], 0.0);  // a negative initial loss goes as 0
  EXPECT_NEAR(m.reals[2][0], 0.04, 1e-12);
  EXPECT_NEAR(m.reals[2][1], 0.05, 1e-12);
  EXPECT_EQ(m.reals[1][1], 1.0);

  recorder() = Recorder{};
  in.materials[2].curve_depths.assign(9, 0.5);
  in.materials[2].curve_values.assign(9, 30);
  const std::string text = fatal([&] { qc::ortis_send_global_data(0, in); });
  EXPECT_NE(text.find("ERROR 2322 - Limit of 8 entries for Manning n vs depth curve exceeded for Material 7"),
            std::string::npos)
      << text;
  EXPECT_EQ(recorder().count("addMaterialType"), 0);
}

// Time output cut-offs: by depth every position is 0; a hazard's needs its maximum among
// the tracked ones, else the run stops naming the hazard twice.
TEST_F(OrtisHandOver, TimeOutputCutOffs) {
  record();
  in.time_cutoffs = {0.1, 0.3};
  qc::ortis_send_global_data(0, in);
  const RecordedCall& c = *recorder().find("hazardThresholds");
  EXPECT_EQ(c.ints[0][0], 0);
  EXPECT_NEAR(c.reals[0][0], 0.1, 1e-6);
  in.time_cutoff_kind = 104;
  in.scalar_maxima = {23, 104};
  recorder() = Recorder{};
  qc::ortis_send_global_data(0, in);
  EXPECT_EQ(recorder().find("hazardThresholds")->ints[0][0], 2);
  in.scalar_maxima = {23};
  in.hazard_label = [](std::int32_t type) { return std::string("Z") + std::to_string(type) + "  "; };
  const std::string text = fatal([&] { qc::ortis_send_global_data(0, in); });
  EXPECT_NE(text.find("ERROR 2473 - Time Output Cutoff Z4 specified without Z4 as Map Output Data Type."),
            std::string::npos)
      << text;
}

// A refused step: its numbered message with the library's code, the tab or blank form of
// the detail, and no finishing line.
struct RefusedStep {
  const char* call;
  const char* message;
  const char* detail;
};

class OrtisRefusedSteps : public OrtisHandOver, public ::testing::WithParamInterface<RefusedStep> {};

TEST_P(OrtisRefusedSteps, StopTheRunWithTheCode) {
  const RefusedStep& c = GetParam();
  record();
  auto& q = qt_model();
  q.options.has_wrf = true;
  q.sx.push_back({});
  q.sx[0].cell = coarse;
  q.po_elements.push_back({coarse, 1});
  q.sa.resize(1);
  q.sa[0].type = 31;
  q.sa[0].cells = {coarse};
  q.sa[0].series = {1, {0}, {1}};
  recorder().codes[c.call] = 3018;
  in.s.test_run = true;
  const std::string text = fatal([&] { qc::ortis_initialise(0, in); });
  EXPECT_NE(text.find(std::string(c.message) + "\n" + c.detail + "3018\n"), std::string::npos) << text;
  EXPECT_EQ(recorder().calls.back().name, c.call);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrtisRefusedSteps,
    ::testing::Values(
        RefusedStep{"addSx", "ERROR 2440 - With Quadtree Solver adding SX locations.", "VELIX\tERROR Code (see velix.klf) = "},
        RefusedStep{"addPlotOutput", "ERROR 2440 - Sending Plot Output locations to Quadtree Solver.",
                    "VELIX ERROR Code (see ortis.klf) = "},
        RefusedStep{"setSpatialWrF", "ERROR 2323 - Problem with sending Spatially Varying Weir Factors (WrF).",
                    "VELIX\tERROR Code (see velix.klf) = "},
        RefusedStep{"addHydroGraph", "ERROR 2443 - Sending SA hydrograph to Quadtree Solver.",
                    "VELIX ERROR Code (see ortis.klf) = "},
        RefusedStep{"initialiseModel", "ERROR 2440 - Failed to initialise Quadtree parameters.",
                    "VELIX\tERROR Code (see velix.klf) = "},
        RefusedStep{"setHardware", "ERROR 2440 - Failed to initialise Quadtree solver on CPU.",
                    "VELIX\tERROR Code (see velix.klf) = "},
        RefusedStep{"preRun", "ERROR 2440 - Failed at Quadtree Pre Run Stage.", "VELIX\tERROR Code (see velix.klf) = "}));

// Hardware: no usable GPU stops before the library's hardware is set; three requested GPUs
// or eight CPU threads are cut to one with a warning.
TEST_F(OrtisHandOver, HardwareChoice) {
  record();
  in.s.hardware_gpu = true;
  in.s.gpu_devices = {0, 1, 2};
  std::string text = fatal([&] { qc::ortis_set_hardware(0, in, 0); });
  EXPECT_NE(text.find("ERROR 2785 - No GPU devices found, enabled or compatible."), std::string::npos) << text;
  EXPECT_EQ(recorder().count("setHardware"), 0);

  qc::ortis_set_hardware(0, in, 2);
  EXPECT_NE(out().find("WARNING 2803 - When running Quadtree solver on GPU, only a single GPU can be used.  Reduced from: 3"),
            std::string::npos)
      << out();
  EXPECT_EQ(recorder().find("setHardware")->ints[0], (std::vector<std::int32_t>{2, 1}));
  EXPECT_NE(out().find("GPU memory initialised and graphics card is compatible with Quadtree solver."), std::string::npos);

  recorder() = Recorder{};
  in.s.hardware_gpu = false;
  in.s.cpu_threads = 8;
  qc::ortis_set_hardware(0, in, 0);
  EXPECT_NE(out().find("WARNING 2803 - When running Quadtree solver on CPU, only a single CPU can be used.  Reduced from: 8"),
            std::string::npos);
  EXPECT_EQ(recorder().find("setHardware")->ints[0], (std::vector<std::int32_t>{1, 1}));
}

// Layered constrictions and variable Z shapes as stored on the mesh go in their stored
// order; either feature without entries only warns.
TEST_F(OrtisHandOver, ConstrictionsAndVariableZShapes) {
  record();
  auto& q = qt_model();
  q.options.has_lfc = q.options.has_variable_z = true;
  in.s.test_run = true;
  in.end_test_run = [] {};
  std::string text = fatal([&] { qc::ortis_initialise(0, in); });
  EXPECT_NE(text.find("WARNING 2806 - No Layered Flow Constriction Points active in Quadtree Mesh."), std::string::npos);
  EXPECT_NE(text.find("WARNING 2806 - No variable Z Shape points active in Quadtree Mesh."), std::string::npos);
  EXPECT_EQ(recorder().count("addVarFormLossCoeff") + recorder().count("addVarZ"), 0);
  EXPECT_EQ(recorder().calls.back().name, "preRun");

  recorder() = Recorder{};
  q.lfc.push_back({2, 23, {11, 12, 13}, {10, 20, 30}, {0.1, 0.2, 0.3}});
  quadtree_results::QtVarZElement e;
  e.element = 3;
  e.type = 13;
  e.trigger = 5400;
  e.times = {900, 1800, 0};
  e.initial = 12;
  e.change = -2;
  quadtree_results::ortis_varz_store().elements.push_back(e);
  text = fatal([&] { qc::ortis_initialise(0, in); });
  EXPECT_NE(text.find("\nFound 1 Layered Flow Constriction Points in Quadtree Mesh.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nFound 1 Variable Z Shape Points in Quadtree Mesh.\n"), std::string::npos);
  const RecordedCall& l = *recorder().find("addVarFormLossCoeff");
  EXPECT_EQ(l.ints[0], (std::vector<std::int32_t>{2}));
  EXPECT_EQ(l.ints[1], (std::vector<std::int32_t>{23}));
  EXPECT_EQ(l.reals[0], (std::vector<double>{11, 12, 13}));
  EXPECT_NEAR(l.reals[2][2], 0.3, 1e-6);
  const RecordedCall& z = *recorder().find("addVarZ");
  EXPECT_EQ(z.ints[0], (std::vector<std::int32_t>{3, 0, 0}));
  EXPECT_EQ(z.ints[2], (std::vector<std::int32_t>{13, 1, 1}));
  EXPECT_EQ(z.reals[0], (std::vector<double>{5400, 900, 1800, 0}));
  EXPECT_EQ(z.reals[1], (std::vector<double>{12, -2}));
  quadtree_results::ortis_varz_store().reset();
}

// A corner interpolation other than Method C stops after the hardware is set.
TEST_F(OrtisHandOver, CornerInterpolationMustBeMethodC) {
  record();
  in.corner_interpolation = 1;
  const std::string text = fatal([&] { qc::ortis_initialise(0, in); });
  EXPECT_NE(text.find("ERROR 2805 - Map Output Corner Interpolation must be Method C for Quadtree."), std::string::npos);
  EXPECT_EQ(recorder().calls.back().name, "setHardware");
}

// The real library takes the mesh and hands back its cells' elevations from its pre-run:
// those the mesh sent, cell by cell.
TEST_F(OrtisHandOver, TheRealLibraryHandsBackTheCellElevations) {
  auto& q = qt_model();
  std::vector<double> sent;
  for (const cell_selection::QtCell& c : q.cells) sent.push_back(c.zc);
  in.s.log_base = path("run");
  in.s.end_time = 1;
  in.s.timestep = 1;
  qc::ortis_initialise(0, in);
  for (std::size_t k = 0; k < q.cells.size(); ++k) EXPECT_NEAR(q.cells[k].zc, sent[k], 1e-5) << k;
  EXPECT_NE(out().find("... Finished Quadtree Pre Run Stage."), std::string::npos) << out();
}

}  // namespace
}  // namespace kivran::testing
