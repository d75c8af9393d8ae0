// The mesh-point writer as the map-output driver calls it: domain after domain into one XMDF
// time step and one .dat block (read back by h5dump and byte by byte), the water-level lines
// after the last domain, the slots of statistics and of a fixed bed, and the values of the
// output types on a 7 x 5 grid.

#include "output_formats/mesh_map_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "control_passes/zone_outputs.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "map_output/gux_dat_file.h"
#include "mesh_domain_fixture.h"
#include "wll_lines_fixture.h"
#include "output_formats/hazard_dispatch.h"
#include "output_formats/wll_map_output.h"
#include "output_formats/xmdf_retry.h"
#include "xmdf_layer.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;
namespace cp = kivran::control_passes;
namespace mo = kivran::map_output;
using G = MeshGrid;

constexpr double kTol = sizeof(real) == 8 ? 1e-6 : 1e-4;

std::vector<float> floats_at(const std::string& bytes, std::size_t offset, std::size_t n) {
  std::vector<float> v(n);
  std::memcpy(v.data(), bytes.data() + offset, 4 * n);
  return v;
}

// The numbers of a data set as h5dump prints them, joined by commas.
std::string dumped(const std::string& file, const std::string& set) {
  const std::string out = program_output("h5dump -y -d \"" + set + "\" " + file);
  const auto at = out.find("DATA {");
  if (at == std::string::npos) return out;
  std::string data;
  for (char c : out.substr(at + 6, out.find('}', at + 6) - at - 6))
    if (c != ' ' && c != '\n') data += c;
  return data;
}

class MeshMapWriter : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    cp::zone_outputs().reset();
    cp::zone_outputs().zones.resize(1);
    cp::zone_outputs().hazards.code.fill(-1);
    work().dat_units.fill(-1);
    work().xmdf_dataset_flags.fill(-1);
    of::mesh_output_settings().reset();
    of::mesh_output_tables().reset();
    of::hazard_settings().reset();
    of::set_xmdf_retry_sleep([](int) {});
  }
  void TearDown() override {
    cp::zone_outputs().reset();
    CoreServicesTest::TearDown();
  }
  static cp::MapOutputState& work() { return cp::zone_outputs().work; }

  int open_dat(const std::string& name, int type) {
    int unit = 0;
    core::open_unit(unit, "BO", path(name), 0);
    work().dat_units[static_cast<std::size_t>(type)] = unit;
    return unit;
  }
  mo::MeshPointCall call(int type, bool* prepare, double time = 1.5) {
    mo::MeshPointCall c;
    c.map_type = type;
    c.prepare_flag = prepare;
    c.output_time = time;
    c.write_now = true;
    c.dat_on = true;
    c.xmdf_on = true;
    return c;
  }
  // Prepares and writes one type on a single domain; the .dat values it wrote.
  std::vector<float> values_of(int type, MeshDomainFixture& f, bool corners_only = false, double time = 1.5) {
    int unit = open_dat("t" + std::to_string(type) + "_" + std::to_string(++files_) + ".dat", type);
    bool prepare = true;
    mo::MeshPointCall c = call(type, &prepare, time);
    c.corners_only = corners_only;
    mo::MeshPointDomain d = f.domain();
    of::kdwrguxf_dat_fancy(c, d);
    const std::string name = core::unit_file(unit)->path();
    core::close_unit(unit);
    const std::string bytes = read_text(name);
    return floats_at(bytes, 0, bytes.size() / 4);
  }
  int files_ = 0;
};

TEST_F(MeshMapWriter, TwoDomainsAndTheWaterLevelLinesFillOneStep) {
  const int n1 = 100, n2 = 60, n_wll = 4, m1 = 30, m2 = 20, m_wll = 2;
  const std::int32_t n = n1 + n2 + n_wll, m = m1 + m2 + m_wll;
  MeshDomainFixture d1, d2;
  for (int j = 1; j <= G::kCols; ++j)
    for (int i = 1; i <= G::kRows; ++i) d1.g.wet(i, j, 5.0), d2.g.wet(i, j, 7.0);
  d1.list_points(n1), d2.list_points(n2);
  Lines lines(2);
  mo::WllMesh wll = lines.mesh();
  of::mesh_output_settings().wll_on = true;

  // The files as the driver leaves them: the .dat header and step head, the XMDF group open.
  int unit = open_dat("run_h.dat", 1);
  mo::write_dat_header(unit, false, n, m, mo::dat_dataset_name("h", "run"));
  mo::write_dat_step_head(unit, 1.5);
  mo::write_dat_flags(unit, std::vector<std::uint8_t>(m1, 1));
  mo::write_dat_flags(unit, std::vector<std::uint8_t>(m2, 1));
  std::int32_t file = 0, multi = 0, group = 0, activity = 0;
  const std::string xmdf = path("run.xmdf");
  ASSERT_EQ(xmdf::xfcreatefile_f(xmdf.c_str(), xmdf.size(), file, true), 0);
  ASSERT_EQ(xmdf::xfopenmultidatasetsgroup_f(file, "Datasets", multi), 0);
  ASSERT_EQ(xmdf::xfcreatescalardataset_f(multi, "Temporal/Water Level", "", "Hours", 1, group), 0);
  work().xmdf_dataset_flags[1] = group;
  ASSERT_EQ(xmdf::xfinitializeactivitytimestep_f(group, m, activity), 0);

  of::begin_mesh_output_time();
  std::int32_t start = m1 + m2 + 1;
  of::xmdf_wll_action(0, -1, -1, 1, 1, start, 0, wll);  // the vertex results
  of::xmdf_wll_action(0, unit, group, 2, 1, start, activity, wll);
  EXPECT_EQ(start, m + 1);

  bool prepare1 = true, prepare2 = true;
  mo::MeshPointCall c = call(1, &prepare1);
  c.zone_points = n;
  c.wll = &wll;
  mo::MeshPointDomain dom1 = d1.domain(1, false), dom2 = d2.domain(2, true);
  of::kdwrguxf_dat_fancy(c, dom1);
  EXPECT_FALSE(prepare1);
  EXPECT_EQ(of::mesh_output_tables().portion_start, 1);
  c.prepare_flag = &prepare2;
  of::kdwrguxf_dat_fancy(c, dom2);
  EXPECT_EQ(of::mesh_output_tables().portion_start, 101);
  EXPECT_EQ(work().xmdf_dataset_flags[1], 2);  // closed, reopened at the next output time
  EXPECT_EQ(xmdf::xmdf_open_group_count(), 1);  // only the multi-dataset group
  ASSERT_EQ(xmdf::xfclosefile_f(file), 0);
  core::close_unit(unit);

  const std::string bytes = read_text(path("run_h.dat"));
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(100 + 4 + 1 + 4 + m + 4 * n));
  EXPECT_EQ(bytes.substr(109 + m1 + m2, m_wll), std::string(2, '\1'));  // both WLL triangles wet
  const std::vector<float> v = floats_at(bytes, 109 + static_cast<std::size_t>(m), static_cast<std::size_t>(n));
  EXPECT_EQ(v[0], 5.0f);
  EXPECT_EQ(v[99], 5.0f);
  EXPECT_EQ(v[100], 7.0f);
  EXPECT_EQ(v[159], 7.0f);
  EXPECT_EQ(std::vector<float>(v.begin() + 160, v.end()), (std::vector<float>{6, 6, 8, 8}));

  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  std::string want;
  for (int k = 0; k < n; ++k) want += (k ? "," : "") + std::string(k < 100 ? "5" : k < 160 ? "7" : k < 162 ? "6" : "8");
  EXPECT_EQ(dumped(xmdf, "/Datasets/Temporal/Water Level/Values"), want);
  EXPECT_EQ(dumped(xmdf, "/Datasets/Temporal/Water Level/Times"), "1.5");
  // The water level's extremes are the range of the wet cells and of the lines.
  EXPECT_EQ(dumped(xmdf, "/Datasets/Temporal/Water Level/Mins"), "5");
  EXPECT_EQ(dumped(xmdf, "/Datasets/Temporal/Water Level/Maxs"), "8");
  std::string act(std::string(2 * (m1 + m2), ' '));
  act.clear();
  for (int k = 0; k < m; ++k) act += (k ? "," : "") + std::string("1");
  EXPECT_EQ(dumped(xmdf, "/Datasets/Temporal/Water Level/Active"), act);
}

TEST_F(MeshMapWriter, SlotsOfStatisticsFixedBedsAndVectors) {
  MeshDomainFixture f;
  for (int j = 1; j <= G::kCols; ++j)
    for (int i = 1; i <= G::kRows; ++i) f.g.wet(i, j, 3.0, -2.0);  // depth 5 everywhere
  for (auto* bed : {&f.g.bed_corner, &f.g.bed_u, &f.g.bed_v}) std::fill(bed->begin(), bed->end(), real(2));
  f.list_points(12);
  std::int32_t file = 0, multi = 0;
  const std::string xmdf = path("slots.xmdf");
  ASSERT_EQ(xmdf::xfcreatefile_f(xmdf.c_str(), xmdf.size(), file, true), 0);
  ASSERT_EQ(xmdf::xfopenmultidatasetsgroup_f(file, "Datasets", multi), 0);
  auto create = [&](const char* p, int slot, bool vector = false) {
    std::int32_t id = 0;
    if (vector) xmdf::xfcreatevectordataset_f(multi, p, "", "Hours", -1, id);
    else xmdf::xfcreatescalardataset_f(multi, p, "", "Hours", -1, id);
    work().xmdf_dataset_flags[static_cast<std::size_t>(slot)] = id;
    return id;
  };
  of::mesh_output_settings().start_time = 0.25;
  // A depth of 5 everywhere ends with extremes 5 and 5.
  create("Temporal/Depth", 2);
  bool prepare = true;
  mo::MeshPointCall c = call(2, &prepare);
  c.zone_points = 12;
  mo::MeshPointDomain d = f.domain();
  of::kdwrguxf_dat_fancy(c, d);
  EXPECT_EQ(of::mesh_output_tables().slot_minimum[2], 5.0f);
  EXPECT_EQ(of::mesh_output_tables().slot_maximum[2], 5.0f);
  // The maximum of the level goes to slot 101, stamped with the start time.
  create("Maximums/Water Level", 101);
  work().xmdf_dataset_flags[1] = 7;  // the instantaneous slot only has to be valid
  c = call(1, &prepare);
  c.zone_points = 12, c.statistics_pass = true, c.statistic_kind = 1;
  of::kdwrguxf_dat_fancy(c, d);
  EXPECT_EQ(work().xmdf_dataset_flags[101], 2);
  // A vector's minimum stays 0.
  create("Temporal/Vector Velocity", 3, true);
  c = call(3, &prepare);
  c.zone_points = 12;
  of::kdwrguxf_dat_fancy(c, d);
  EXPECT_EQ(of::mesh_output_tables().slot_minimum[3], 0.0f);
  // A bed that does not change is written once; one that does, at every output time.
  create("Fixed/Bathymetry", 12);
  c = call(12, &prepare);
  c.zone_points = 12;
  of::kdwrguxf_dat_fancy(c, d);
  EXPECT_EQ(work().xmdf_dataset_flags[12], -1);
  EXPECT_EQ(cp::zone_outputs().zones[0].state.xmdf_dataset_flags[12], -1);
  of::mesh_output_settings().static_bed = false;
  create("Temporal/Bathymetry", 12);
  of::kdwrguxf_dat_fancy(c, d);
  EXPECT_EQ(work().xmdf_dataset_flags[12], 2);
  // A statistics pass of type 5 writes nothing; of a hazard only with the hazard switch.
  create("Maximums/n", 105);
  c = call(5, &prepare);
  c.zone_points = 12, c.statistics_pass = true, c.statistic_kind = 1;
  work().xmdf_dataset_flags[5] = 9;
  const int open = xmdf::xmdf_open_group_count();
  of::kdwrguxf_dat_fancy(c, d);
  EXPECT_EQ(xmdf::xmdf_open_group_count(), open);  // its group not written, still open
  ASSERT_EQ(xmdf::xfclosefile_f(file), 0);
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  EXPECT_EQ(dumped(xmdf, "/Datasets/Maximums/Water Level/Times"), "0.25");
  EXPECT_EQ(dumped(xmdf, "/Datasets/Temporal/Depth/Times"), "1.5");
  EXPECT_EQ(dumped(xmdf, "/Datasets/Fixed/Bathymetry/Values"), "-2,-2,-2,-2,-2,-2,-2,-2,-2,-2,-2,-2");
}

TEST_F(MeshMapWriter, CornersOnlyWritesTheCornerPointsAndTheNextPortionFollows) {
  MeshDomainFixture d1, d2;
  d1.list_points(40), d2.list_points(20);  // 10 and 5 corners
  bool p1 = true, p2 = true;
  int unit = open_dat("c_ZH.dat", 12);
  mo::MeshPointCall c = call(12, &p1);
  c.corners_only = true;
  c.xmdf_on = false;
  mo::MeshPointDomain a = d1.domain(1, false), b = d2.domain(2, true);
  of::kdwrguxf_dat_fancy(c, a);
  EXPECT_EQ(of::mesh_output_tables().portion_count, 0);  // no XMDF: nothing counted
  c.prepare_flag = &p2;
  work().xmdf_dataset_flags[12] = -1;
  of::kdwrguxf_dat_fancy(c, b);
  core::close_unit(unit);
  EXPECT_EQ(std::filesystem::file_size(path("c_ZH.dat")), 4u * 15);
}

// Values of single types at chosen points.
TEST_F(MeshMapWriter, ValuesOfTheOutputTypes) {
  of::MeshOutputSettings& s = of::mesh_output_settings();
  {  // Bed shear stress at a depth of 0.0005: d = 0.001 and the factor 0.01 of a 0.1 m cut-off.
    MeshDomainFixture f;
    for (int j = 2; j <= 4; ++j) f.g.wet(3, j, 0.0005);
    f.g.wet_u[G::at(3, 2)] = f.g.wet_u[G::at(3, 3)] = -1;
    f.g.vel_u[G::at(3, 2)] = f.g.vel_u[G::at(3, 3)] = real(1);
    f.add_point(3, 3, of::kCentre);
    s.water_density = 1000.0;
    const double want = 0.02 * 0.02 * 1000.0 / std::pow(0.001, 0.333333) * 9.81 * 0.01;
    EXPECT_NEAR(values_of(23, f)[0], want, want * 1e-5);
    EXPECT_NEAR(values_of(24, f)[0], want, want * 1e-5);  // speed 1
  }
  {  // Route category: halves away from zero at face points; corners-only keeps the corner.
    MeshDomainFixture f;
    f.route[G::at(2, 3)] = real(2), f.route[G::at(3, 3)] = real(3), f.route[G::at(3, 2)] = real(-8);
    f.add_point(3, 3, of::kUFace), f.add_point(3, 3, of::kVFace);
    EXPECT_EQ(values_of(21, f), (std::vector<float>{3.0f, -3.0f}));
    MeshDomainFixture k;
    k.route[G::at(3, 3)] = real(2.5);
    k.add_point(3, 3, of::kCorner), k.add_point(3, 3, of::kCentre);
    EXPECT_EQ(values_of(21, k, true), (std::vector<float>{2.5f}));
  }
  {  // Infiltration rate of 1e-6 m/s is 3.6 mm/h; 0 while soils are off.
    MeshDomainFixture f;
    f.infil[2][G::at(4, 3)] = real(1e-6);
    f.add_point(4, 3, of::kCentre);
    EXPECT_EQ(values_of(28, f)[0], 0.0f);
    s.soils_on = true;
    EXPECT_NEAR(values_of(28, f)[0], 3.6, 1e-5);
    s.soils_on = false;
  }
  {  // A dry point: Froude and Courant 0, no direction, its energy the ground.
    MeshDomainFixture f;
    f.g.bed_cell[G::at(5, 2)] = real(-4.0);
    f.add_point(5, 2, of::kCentre);
    EXPECT_EQ(values_of(10, f)[0], 0.0f);
    EXPECT_EQ(values_of(20, f)[0], 0.0f);
    EXPECT_EQ(values_of(54, f)[0], 0.0f);
    EXPECT_EQ(values_of(9, f)[0], 4.0f);
  }
  {  // The weir face's level at a u-face point.
    MeshDomainFixture f;
    f.g.wet(5, 2, 10.0, 3.0), f.g.wet(5, 3, 9.0, 3.0);
    f.g.code_u[G::at(5, 2)] = -2, f.g.bed_u[G::at(5, 2)] = real(-8.5);
    f.add_point(5, 2, of::kUFace);
    EXPECT_NEAR(values_of(1, f)[0], 9.5, kTol);
  }
}

// The wind's direction from its cosine and sine together: on a grid turned by 30 degrees, a
// wind from 120 degrees points at 150 (the sine alone would give 90).
TEST_F(MeshMapWriter, WindOnARotatedGrid) {
  MeshDomainFixture f;
  const double pi = std::numbers::pi, phi = 120.0 * pi / 180.0;
  std::fill(f.wind_speed.begin(), f.wind_speed.end(), real(2));
  std::fill(f.wind_cos.begin(), f.wind_cos.end(), static_cast<real>(std::cos(phi)));
  std::fill(f.wind_sin.begin(), f.wind_sin.end(), static_cast<real>(std::sin(phi)));
  f.add_point(4, 3, of::kCorner);
  int unit = open_dat("w.dat", 16);
  bool prepare = true;
  mo::MeshPointCall c = call(16, &prepare);
  mo::MeshPointDomain d = f.domain();
  d.angle = 30.0 * pi / 180.0;
  of::kdwrguxf_dat_fancy(c, d);
  core::close_unit(unit);
  const std::vector<float> v = floats_at(read_text(path("w.dat")), 0, 2);
  EXPECT_NEAR(v[0], 2 * std::cos(150.0 * pi / 180.0), 1e-5);
  EXPECT_NEAR(v[1], 2 * std::sin(150.0 * pi / 180.0), 1e-5);
}

// MB1 reports what accumulated since the previous output time, in every zone that writes it.
TEST_F(MeshMapWriter, MassBalanceLayerClearedOnceEveryZoneHasWrittenIt) {
  MeshDomainFixture f;
  f.add_point(3, 3, of::kCentre);
  f.mb1[G::at(3, 3)] = real(4);
  EXPECT_EQ(values_of(25, f)[0], 4.0f);  // zone 1
  EXPECT_EQ(values_of(25, f)[0], 4.0f);  // zone 2, the same output time
  mo::MeshPointDomain d = f.domain();
  of::mesh_output_time_done(d);
  EXPECT_EQ(f.mb1[G::at(3, 3)], real(0));
  f.mb1[G::at(3, 3)] += real(1);
  EXPECT_EQ(values_of(25, f, false, 2.0)[0], 1.0f);
}

// Times above a threshold add the hours between preparations, whatever the steps.
TEST_F(MeshMapWriter, DurationsAddHoursUnderUnevenSteps) {
  MeshDomainFixture f;
  f.g.wet(3, 3, 0.5);
  of::mesh_output_settings().thresholds = {0.1, 1.0};
  const std::size_t p = f.g.context().layer(of::kCentre) + G::at(3, 3);
  for (double t : {0.0, 0.25, 1.0}) {
    bool prepare = true;
    mo::MeshPointCall c = call(1, &prepare, t);
    c.write_now = false;
    c.times_of_maximum = true;
    mo::MeshPointDomain d = f.domain();
    of::kdwrguxf_dat_fancy(c, d);
  }
  const std::size_t block = MeshDomainFixture::kBlock;
  EXPECT_EQ(f.time_store[0 * block + p], 0.0);    // first above 0.1 at 0 h
  EXPECT_NEAR(f.time_store[1 * block + p], 1.0, 1e-12);  // above 0.1 for 1 h
  EXPECT_EQ(f.time_store[2 * block + p], of::kUnsetTime);  // never above 1.0
  EXPECT_EQ(f.time_store[3 * block + p], 0.0);
  EXPECT_EQ(f.time_store[4 * block + p], 0.0);  // the time of the maximum level
  EXPECT_EQ(f.stores[0][p], 0.5);
}

TEST_F(MeshMapWriter, TypesItCannotWriteAreRefusedAtSetUp) {
  cp::ZoneOutputRecord& zone = cp::zone_outputs().zones[0];
  zone.settings.gux_resolution = cp::kGuxHighRes;
  zone.settings.format[cp::kSlotDat] = true;
  zone.state.dat_units.fill(-1);
  zone.state.xmdf_dataset_flags.fill(-1);
  zone.state.dat_units[1] = 12;
  of::check_mesh_point_types();  // water level: fine
  for (int t : {11, 13, 14, 30, 55, 61}) {
    zone.state.dat_units[static_cast<std::size_t>(t)] = 12;
    const std::string text = fatal_console_text(out_, [] { of::check_mesh_point_types(); });
    EXPECT_NE(text.find("ERROR 0113 - Map output type " + std::to_string(t) + " ("), std::string::npos) << text;
    zone.state.dat_units[static_cast<std::size_t>(t)] = -1;
    gis::reset_gis_exits_guard();
  }
  // Mid-run, such a type still stops with its own text.
  MeshDomainFixture f;
  f.add_point(3, 3, of::kCentre);
  work().dat_units[14] = 5;
  bool prepare = false;
  const std::string text = fatal_console_text(out_, [&] {
    mo::MeshPointDomain d = f.domain();
    of::kdwrguxf_dat_fancy(call(14, &prepare), d);
  });
  EXPECT_NE(text.find("Should not be here - MB1 E9Q - contact"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

std::int32_t g_multi = 0;
int g_waits = 0;
// The wait of the retry: the dataset group comes back (taking the id it had) after one wait.
void reopen_after_wait(int seconds) {
  g_waits += seconds;
  std::int32_t id = 0;
  xmdf::xfopengroup_f(g_multi, "Temporal/Depth", id);
}

// A step that cannot be initialised is reported, waited for and tried again until it works.
TEST_F(MeshMapWriter, FailedXmdfCallsAreRetriedUntilTheyWork) {
  MeshDomainFixture f;
  f.list_points(4);
  std::int32_t file = 0, group = 0;
  const std::string xmdf = path("retry.xmdf");
  ASSERT_EQ(xmdf::xfcreatefile_f(xmdf.c_str(), xmdf.size(), file, true), 0);
  ASSERT_EQ(xmdf::xfopenmultidatasetsgroup_f(file, "Datasets", g_multi), 0);
  ASSERT_EQ(xmdf::xfcreatescalardataset_f(g_multi, "Temporal/Depth", "", "Hours", -1, group), 0);
  ASSERT_EQ(xmdf::xfclosegroup_f(group), 0);  // the id is free: the first call fails
  work().xmdf_dataset_flags[2] = group;
  g_waits = 0;
  of::set_xmdf_retry_sleep(&reopen_after_wait);
  bool prepare = true;
  mo::MeshPointCall c = call(2, &prepare);
  c.zone_points = 4;
  mo::MeshPointDomain d = f.domain();
  of::kdwrguxf_dat_fancy(c, d);
  EXPECT_EQ(g_waits, 1);
  EXPECT_EQ(of::xmdf_retry_state().attempts, 0);  // reset after the success
  const std::string text = out();
  EXPECT_NE(text.find("ERROR 2428 - Could not initialise XMDF scalar data."), std::string::npos) << text;
  EXPECT_NE(text.find("XMDF Error = -1.  Check disk space, file access or locked by another application."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Retry XMDF file operation in 1 seconds (Attempt 1)..."), std::string::npos) << text;
  EXPECT_EQ(work().xmdf_dataset_flags[2], 2);
  ASSERT_EQ(xmdf::xfclosefile_f(file), 0);
}

}  // namespace
}  // namespace kivran::testing
