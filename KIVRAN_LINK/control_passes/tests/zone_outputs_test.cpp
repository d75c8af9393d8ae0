// The output-zone loop: data-type lists, file names and supplementary files of every zone,
// the run-wide type table and the solver-tracked maxima. The netCDF and XMDF files are
// stood in for by empty files here; the output-format tests create the real ones.

#include <set>

#include "control_passes/zone_outputs.h"
#include "passes_test_support.h"

namespace kivran::testing {
namespace {

using namespace control_passes;

// The id 7 is what the zone test later expects in the netCDF record, and the empty file lets
// checks on the disk succeed. An id above 0 also matters to note_netcdf_kept, which matches
// positive ids.
std::int32_t fake_netcdf(const std::string& path, bool) {
  write_text(path, "");
  return 7;
}
// Leaves an empty file as well, so a test can tell from the disk whether the XMDF service was
// called; the copy-mode test expects that it was not.
void fake_xmdf(const std::string& path, int, std::int32_t& id) {
  write_text(path, "");
  id = 0;
}

class ZoneOutputsTest : public PassesTest {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    // Zone state and services are process-wide. Without a reset on both sides of a test, zones,
    // hazards and fakes would leak into the next one.
    zone_outputs().reset();
    zone_output_services() = ZoneOutputServices{};
    zone_output_services().create_netcdf_map_file = &fake_netcdf;
    zone_output_services().create_xmdf_file = &fake_xmdf;
    ZoneRunSettings& run = zone_outputs().run;
    run.domain_names = {"Domain_One"};
    run.build_text = "Build: 2020-10-AC-iDP-w64";
    // A known "no" lets wind output be judged while the list is read. The wind test empties this
    // value to reach the "not known yet" path.
    run.wind_boundary = false;
    // Tests that call read_data_types directly bypass prepare_output_zones, which otherwise does
    // this fill. Code 0 is a real hazard, Z0, so a free entry has to hold -1.
    zone_outputs().hazards.code.fill(-1);
  }
  void TearDown() override {
    zone_outputs().reset();
    zone_output_services() = ZoneOutputServices{};
    PassesTest::TearDown();
  }

  // A zone writing the given formats with one data-type list for all of them.
  ZoneOutputRecord& add_zone(const std::string& name, std::initializer_list<int> formats, const std::string& types = "") {
    ZoneOutputRecord& z = zone_outputs().zones.emplace_back();
    z.settings.name = name;
    // An empty name gives "results/M01_v1.2" and "North" gives "results/M01_v1.2_{North}". The dot
    // in "v1.2" is deliberate test data: taking the stem of the prefix must not cut the name
    // there.
    z.settings.output_prefix = path("results/M01_v1.2") + (name.empty() ? "" : "_{" + name + "}");
    for (int f : formats) z.settings.format[static_cast<std::size_t>(f)] = true;
    // Each slot is parsed on its own, so the list is copied to every slot, including those whose
    // format stays off.
    for (std::string& t : z.settings.data_types) t = types;
    return z;
  }

  static std::set<int> requested(std::string_view list, bool maxima = false) {
    // Parsing replaces the shared request, and the set is then rebuilt from that request. Hazards
    // and constituents are not part of the result; tests read those from the hazard list and the
    // ad flags.
    read_data_types(list, maxima);
    std::set<int> types;
    for (int t = 1; t <= kMapOutputTypes; ++t) {
      if (zone_outputs().request.wants(t)) types.insert(t);
    }
    for (int k = 1; k <= kUdOutputs; ++k) {
      if (zone_outputs().request.ud[static_cast<std::size_t>(k)]) types.insert(30 + k);
    }
    return types;
  }
  std::string results(const std::string& name) const { return path("results/" + name); }
};

struct ListCase {
  const char* name;
  const char* list;
  // 1 is the classic scheme and 2 the grid scheme. The same text can mean different things under
  // them: "dt" is refused under 1 and requests type 30 under 2.
  int solver;
  bool gpu;
  std::set<int> types;  // requested types, UD k as 30 + k
  std::vector<int> hazards;  // code numbers registered, in entry order
  const char* message;       // expected on the console, or ""
};
// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class DataTypeList : public ZoneOutputsTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(DataTypeList, RequestsTypesAndHazards) {
  const ListCase& c = GetParam();
  // Scheme and engine have to be set before the list is read, because the parser decides by them
  // which types to keep.
  zone_outputs().run.solver_select = c.solver;
  zone_outputs().run.gpu_solver = c.gpu;
  EXPECT_EQ(requested(c.list), c.types) << c.list;
  const HazardOutputList& h = zone_outputs().hazards;
  // An assertion, not an expectation: the loop below indexes the expected hazards by the
  // registered count, and a larger count would run past their end. Entries start at 1, the
  // expected vector at 0.
  ASSERT_EQ(h.count, static_cast<int>(c.hazards.size()));
  for (int i = 1; i <= h.count; ++i) EXPECT_EQ(h.code[static_cast<std::size_t>(i)], c.hazards[static_cast<std::size_t>(i - 1)]);
  // With an empty message nothing is checked, so such a case does not prove that the console
  // stayed silent.
  if (*c.message) {
    EXPECT_NE(out().find(c.message), std::string::npos) << out();
  }
}

// Most cases pin down tokens that contain one another: "UD10" must give 40 and not also 31 for
// UD1, and the H in "ZPMH" must not request the level. The last argument turns each case name into
// part of the test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lists, DataTypeList,
    ::testing::Values(
        ListCase{"BlankIsHV", "  ", 1, false, {1, 3}, {}, ""},
        ListCase{"HazardEndingInHIsNotLevel", "ZPMH", 2, false, {}, {45}, ""},
        ListCase{"BathymetryIsNotLevel", "ZH", 2, false, {12}, {}, ""},
        ListCase{"MinimumStepIsNotDepth", "dt", 2, false, {30}, {}, ""},
        ListCase{"StepNotForClassic", "h dt", 1, false, {1}, {},
                 "WARNING 2386 - Output data type \"dt\" not valid for Classic solution scheme."},
        ListCase{"ShearIsNotViscosity", "tau", 2, false, {56}, {}, ""},
        ListCase{"N2ClassicAlsoN", "n2", 1, false, {5, 6}, {}, ""},
        ListCase{"N2GridOnlyN", "n2", 2, false, {5}, {}, ""},
        ListCase{"MassBalanceDroppedOnGrid", "MB1", 2, false, {}, {}, ""},
        ListCase{"UD10BeforeUD1", "UD10", 1, false, {40}, {}, ""},
        ListCase{"UDOnlyClassic", "UD3", 2, false, {}, {}, ""},
        ListCase{"NoLevelInsideHazards", "ZUK2 Z0 ZUD3 ZMW1 ZAEM1", 2, false, {}, {63, 0, 12, 21, 24}, ""},
        ListCase{"RainAndDirection", "h V RFR VA", 2, false, {1, 3, 11, 54}, {}, ""},
        ListCase{"FastEngineDropsNTSS", "d SS n t", 2, true, {2}, {}, ""},
        ListCase{"SeveralKept", "h V d q E F BSS SP Cr CI IR dGW FLC CWF", 2, false,
                 {1, 2, 3, 4, 9, 10, 18, 19, 20, 23, 24, 27, 28, 29}, {}, ""}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(ZoneOutputsTest, HazardsAreRunWideAndLimitedToTen) {
  zone_outputs().run.solver_select = 2;
  requested("ZUK1 Z3");  // Z + n is looked for before ZUK + n
  EXPECT_EQ(zone_outputs().hazards.code[1], 3);
  EXPECT_EQ(zone_outputs().hazards.code[2], 11);
  requested("ZUK1");  // a later slot or zone naming the same hazard shares its entry
  EXPECT_EQ(zone_outputs().hazards.count, 2);
  EXPECT_EQ(zone_outputs().hazards.mark[1], 0);  // Z3 is not written by this slot
  EXPECT_EQ(zone_outputs().hazards.mark[2], 1);
  // Two hazards are registered already, and these eight new ones fill the list to exactly ten
  // without an error.
  requested("Z0 Z1 Z2 Z4 Z5 Z6 Z7 Z8");
  EXPECT_EQ(zone_outputs().hazards.count, 10);
  // Z9 would be the eleventh entry. The run stops here, which is why the call goes through fatal,
  // which hands back the message text.
  const std::string text = fatal([] { read_data_types("Z9", false); });
  EXPECT_NE(text.find("ERROR 2381 - Exceeded the limit of hazard outputs per simulation."), std::string::npos) << text;
  EXPECT_NE(text.find("Limit = 10"), std::string::npos) << text;
}

TEST_F(ZoneOutputsTest, ConstituentAndTimeFlagsDescribeOneSlotOnly) {
  ZoneRunSettings& run = zone_outputs().run;
  run.ad_module = true;
  run.ad_constituents = 2;
  // The second argument is the zone's maxima switch. With it on, the times are requested although
  // the list names just "h", and both constituents come along because the module is active.
  read_data_types("h", true);
  EXPECT_TRUE(zone_outputs().request.ad[1]);
  EXPECT_TRUE(zone_outputs().request.ad[2]);
  EXPECT_TRUE(zone_outputs().request.wants(kTypeTimes));
  // "AD OFF" keeps this slot from writing constituents, whatever the slot before wrote.
  read_data_types("h AD OFF", false);
  EXPECT_FALSE(zone_outputs().request.ad[1]);
  EXPECT_FALSE(zone_outputs().request.ad[2]);
  EXPECT_TRUE(zone_outputs().request.wants(kTypeH));
  // The time outputs stay on only because the run-wide switch was turned on.
  EXPECT_TRUE(zone_outputs().request.wants(kTypeTimes));
  // With the run-wide switch cleared, the same list no longer brings the times in, which shows
  // that nothing was carried over in the request itself.
  run.time_output = false;
  read_data_types("h AD OFF", false);
  EXPECT_FALSE(zone_outputs().request.wants(kTypeTimes));
}

TEST_F(ZoneOutputsTest, WindOutputIsCheckedOnceTheWindBoundaryIsKnown) {
  ZoneRunSettings& run = zone_outputs().run;
  // External stress adds the second line of the message, the hint to use "tau" instead.
  run.external_stress = true;
  // The boundary is known to be missing, so the wind is dropped during parsing and h, type 1, is
  // left.
  EXPECT_EQ(requested("h WI10"), (std::set<int>{1}));
  EXPECT_NE(out().find("CHECK 2387 - Wind output specified with no wind boundary.\n"
                       "For external wind stress please use output type \"tau\"."),
            std::string::npos)
      << out();

  // Not known yet: the wind stays requested and is written into the zone's tables.
  for (bool boundary : {true, false}) {
    zone_outputs().reset();
    // An empty value means that the boundary data has not been read yet, so the check has to be
    // put off until resolve_wind_output.
    zone_outputs().run.wind_boundary.reset();
    core::close_all_units();  // the first round's files
    add_zone("", {kSlotAsc, kSlotXmdf}, "h WI10");
    prepare_output_zones(false);
    EXPECT_EQ(zone_outputs().zones[0].format_type_table[kSlotAsc][kTypeWind], 1);
    // Exactly 1, because ASC and XMDF both record plain switches. A DAT file would raise the entry
    // to its unit number.
    EXPECT_EQ(zone_outputs().type_statistic[kTypeWind], 1);
    // Discards what the preparation printed, so that the message looked for next can come just
    // from resolve_wind_output.
    clear_output();
    resolve_wind_output(boundary);
    const bool kept = boundary;
    EXPECT_EQ(out().find("CHECK 2387") != std::string::npos, !kept) << out();
    EXPECT_EQ(zone_outputs().zones[0].format_type_table[kSlotAsc][kTypeWind], kept ? 1 : -1);
    // XMDF keeps its switches in the zone state and not in the format table, so both places have
    // to be withdrawn.
    EXPECT_EQ(zone_outputs().zones[0].state.xmdf_dataset_flags[kTypeWindMag], kept ? 1 : -1);
    EXPECT_EQ(zone_outputs().type_statistic[kTypeWind], kept ? 1 : -1);
  }
}

TEST_F(ZoneOutputsTest, TwoZonesGetTheirFilesAndSupplementaryFiles) {
  // No list is given here, and a blank list stands for h and V. That explains the _h, _Vm and _Va
  // files expected below.
  add_zone("", {kSlotDat, kSlotXmdf, kSlotKgo, kSlotAsc, kSlotNc, kSlotT3, kSlotWrb});
  add_zone("North", {kSlotXmdf, kSlotKgo, kSlotCc, kSlotTmo}, "h d");
  // A blank projection writes no .prj file. The netCDF slot of the first zone is what triggers the
  // writing.
  zone_outputs().run.shp_projection = "PROJCS[\"test\"]";
  prepare_output_zones(false);

  const std::vector<std::string> zone0 = {
      "M01_v1.2.2dm", "M01_v1.2.2dm.info", "M01_v1.2.mat", "M01_v1.2_h.dat", "M01_v1.2_V.dat", "M01_v1.2.xmdf",
      "M01_v1.2_wd.kgo", "M01_v1.2_h.kgo", "M01_v1.2_Vm.kgo", "M01_v1.2_Va.kgo", "M01_v1.2.nc", "M01_v1.2.prj",
      "M01_v1.2.Z.t3s", "M01_v1.2.T.t3s", "M01_v1.2.T.t3v", "M01_v1.2.M.t3s", "M01_v1.2.M.t3v", "M01_v1.2.wrb"};
  for (const std::string& f : zone0) EXPECT_TRUE(fs::exists(results(f))) << f;
  const std::vector<std::string> zone1 = {"M01_v1.2_{North}.2dm", "M01_v1.2_{North}.xmdf", "M01_v1.2_{North}_wd.kgo",
                                          "M01_v1.2_{North}_h.kgo", "M01_v1.2_{North}_d.kgo"};
  for (const std::string& f : zone1) EXPECT_TRUE(fs::exists(results(f))) << f;
  // TMO is written for the whole model only; the cell-centred file too.
  EXPECT_FALSE(fs::exists(results("M01_v1.2_{North}_wd.tmo")));
  EXPECT_FALSE(fs::exists(results("M01_v1.2_{North}_CC.nc")));
  EXPECT_NE(out().find("WARNING 2723 - Cell Centred NetCDF not currently available in output zone."), std::string::npos);
  const ZoneOutputRecord& north = zone_outputs().zones[1];
  EXPECT_FALSE(north.settings.format[kSlotCc]);
  // The row is filled although no TMO file is opened: types are recorded before the check for the
  // whole-model zone.
  EXPECT_EQ(north.format_type_table[kSlotTmo][kTypeH], 1);
  EXPECT_EQ(north.format_type_table[kSlotTmo][kTypeD], 1);

  // The dot of the simulation name survives in the name part.
  EXPECT_EQ(zone_outputs().zones[0].name_part, "M01_v1.2");
  EXPECT_EQ(north.name_part, "M01_v1.2_{North}");
  // The files were opened with h first, but the super file lists V before h, so this order is
  // checked separately.
  EXPECT_EQ(read_lines(results("M01_v1.2.hV.sup")),
            (std::vector<std::string>{"SUPER", "KIVRAN_Build: 2020-10-AC-iDP-w64", "MESH2D \"M01_v1.2.2dm\"",
                                      "DATA \"M01_v1.2_V.dat\"", "DATA \"M01_v1.2_h.dat\""}));
  EXPECT_EQ(read_lines(results("M01_v1.2.ALL.sup")),
            (std::vector<std::string>{"SUPER", "KIVRAN_Build: 2020-10-AC-iDP-w64", "MESH2D \"M01_v1.2.2dm\"",
                                      "DATA \"M01_v1.2_V.dat\"", "DATA \"M01_v1.2_h.dat\""}));
  EXPECT_EQ(read_lines(results("M01_v1.2_{North}.xmdf.sup")),
            (std::vector<std::string>{"SUPER", "KIVRAN_Build: 2020-10-AC-iDP-w64", "MESH2D \"M01_v1.2_{North}.2dm\"",
                                      "DATA \"M01_v1.2_{North}.xmdf\""}));
  // North has no DAT slot, and this super file belongs to the DAT results.
  EXPECT_FALSE(fs::exists(results("M01_v1.2_{North}.hV.sup")));
  EXPECT_EQ(read_lines(results("M01_v1.2.prj")), (std::vector<std::string>{"PROJCS[\"test\"]"}));

  // Zone 0's tables: KGO records V's magnitude and direction as not written; the raster
  // netCDF file wants h and both switches of V, with maxima (the zone's switch is on).
  const ZoneOutputRecord& whole = zone_outputs().zones[0];
  // First set to 1 with the other types and then overwritten when the KGO files are opened, while
  // the ASC row keeps its 1.
  EXPECT_EQ(whole.format_type_table[kSlotKgo][kTypeVMag], -1);
  EXPECT_EQ(whole.format_type_table[kSlotAsc][kTypeVMag], 1);
  EXPECT_EQ(whole.state.nc.ncid, 7);
  EXPECT_EQ(whole.state.nc.version, 2);
  EXPECT_EQ(whole.state.nc.deflate_level, 1);
  EXPECT_EQ(whole.state.nc.value[kTypeV], (SwitchPair{1, 1}));
  // The second switch of a pair serves the vector types. A level has no direction, so it stays -1.
  EXPECT_EQ(whole.state.nc.maximum[kTypeH], (SwitchPair{1, -1}));
  EXPECT_EQ(whole.state.nc.time[1], (SwitchPair{1, 1}));  // classic: time of peak velocity too
  EXPECT_EQ(whole.state.xmdf_dataset_flags[kTypeVMag], 1);
  EXPECT_EQ(whole.state.wrb.item_codes, (std::vector<std::int32_t>{0, -3, -1, -2, -7, -6}));
  EXPECT_TRUE(whole.settings.mesh);
  // The count comes from the fixed six item codes of the WRB file, not from the data types
  // requested.
  EXPECT_EQ(zone_outputs().maxima.largest_wrb_items, 6);
  // The run-wide table: h and V everywhere, d from zone 1, Times from the maxima.
  EXPECT_GT(zone_outputs().type_statistic[kTypeH], 0);
  EXPECT_GT(zone_outputs().type_statistic[kTypeD], 0);
  // These checks ask for more than 0 and not for 1, since an entry may hold the unit number of a
  // DAT file.
  EXPECT_GT(zone_outputs().type_statistic[kTypeTimes], 0);
  EXPECT_EQ(zone_outputs().type_statistic[kTypeE], -1);
  // Preparation ends with the first zone selected again, whichever zone was handled last.
  EXPECT_EQ(zone_outputs().current_zone, 0);
  EXPECT_NE(out().find("\nFound a total of 0 hazard map outputs."), std::string::npos);
}

TEST_F(ZoneOutputsTest, MeshResolutionKeepsOnlyPlainTypesInDat) {
  // The resolution setting is left at its default, which is neither the high nor the low one, so
  // n2 and FLC are removed from the request.
  add_zone("", {kSlotDat}, "h n2 FLC");
  prepare_output_zones(false);
  EXPECT_TRUE(fs::exists(results("M01_v1.2_h.dat")));
  EXPECT_TRUE(fs::exists(results("M01_v1.2_n.dat")));  // "n2" also names n
  EXPECT_FALSE(fs::exists(results("M01_v1.2_n2.dat")));
  EXPECT_FALSE(fs::exists(results("M01_v1.2_FLC.dat")));
  EXPECT_EQ(read_lines(results("M01_v1.2.ALL.sup")).back(), "DATA \"M01_v1.2_h.dat\"");
}

TEST_F(ZoneOutputsTest, OutputDriveOnlyForNetcdfAndXmdf) {
  std::vector<std::string> created;
  // The services are plain function pointers, so the lambdas cannot capture. A static pointer can
  // be used without capture and leads them to this test's vector.
  static std::vector<std::string>* seen = nullptr;
  seen = &created;
  zone_output_services().create_netcdf_map_file = [](const std::string& p, bool) -> std::int32_t {
    seen->push_back(p);
    return 3;
  };
  zone_output_services().create_xmdf_file = [](const std::string& p, int, std::int32_t&) { seen->push_back(p); };
  ZoneOutputRecord& z = add_zone("", {kSlotNc, kSlotXmdf, kSlotKgo}, "h");
  // The prefix needs a drive letter of its own, so that the test can see "C:" become "Q:".
  z.settings.output_prefix = "C:" + path("results/M01");
  zone_outputs().run.output_drive = "Q";
  prepare_output_zones(false);
  ASSERT_EQ(created.size(), 2u);
  // XMDF comes first because its slot runs before the netCDF slot; the order in add_zone has no
  // influence.
  EXPECT_EQ(created[0], "Q:" + path("results/M01") + ".xmdf");
  EXPECT_EQ(created[1], "Q:" + path("results/M01") + ".nc");
  EXPECT_TRUE(fs::exists(results("M01_h.kgo")));  // the KGO name keeps the prefix's drive
}

TEST_F(ZoneOutputsTest, CellCentredNeedsOneDomain) {
  zone_outputs().run.domain_names = {"A", "B"};
  zone_outputs().run.shp_projection = "PROJCS[]";
  add_zone("", {kSlotCc}, "h");
  const std::string text = fatal([] { prepare_output_zones(false); });
  EXPECT_NE(text.find("ERROR 2722 - Cell Centred output not yet available for M2D models."), std::string::npos) << text;
  // The projection file is written before the domain count is checked, so it exists although the
  // run stopped, while the netCDF file was not reached.
  EXPECT_TRUE(fs::exists(results("M01_v1.2.prj")));
  EXPECT_FALSE(fs::exists(results("M01_v1.2_CC.nc")));
}

TEST_F(ZoneOutputsTest, CopyModeWritesTheDataLineWithoutAnXmdfFile) {
  zone_outputs().run.copy_mode = true;
  add_zone("", {kSlotXmdf}, "h");
  prepare_output_zones(false);
  EXPECT_FALSE(fs::exists(results("M01_v1.2.xmdf")));
  // The super file still has to name the results, even though this run creates no XMDF file and
  // sets no dataset flags.
  EXPECT_EQ(read_lines(results("M01_v1.2.xmdf.sup")).back(), "DATA \"M01_v1.2.xmdf\"");
}

struct MaximaCase {
  const char* name;
  int solver;
  bool gpu;
  const char* types;
  // Pairs of solver code and map type. Level is {0, 1}, and energy uses its type number for both:
  // {9, 9}.
  std::vector<TrackedMaximum> tracked;
  std::vector<TrackedMaximum> vectors;
  // Map types in index order; the first one has index 1.
  std::vector<int> indexed;
};
void PrintTo(const MaximaCase& c, std::ostream* os) { *os << c.name; }

class TrackedMaxima : public ZoneOutputsTest, public ::testing::WithParamInterface<MaximaCase> {};

TEST_P(TrackedMaxima, FollowTheTypesWritten) {
  const MaximaCase& c = GetParam();
  zone_outputs().run.solver_select = c.solver;
  zone_outputs().run.gpu_solver = c.gpu;
  zone_outputs().run.maximum_tracking = true;
  zone_outputs().run.maximums_track_time = 2;
  // One ASC slot means that the run-wide table, from which the lists are built, holds just the
  // types of this case.
  add_zone("", {kSlotAsc}, c.types);
  prepare_output_zones(false);
  const MaximumLists& l = zone_outputs().maxima;
  EXPECT_EQ(l.tracked, c.tracked);
  EXPECT_EQ(l.vectors, c.vectors);
  EXPECT_EQ(l.type_of_index, c.indexed);
  // With the times of maxima on, each index gets a time switch from entry 52 on.
  const auto& time = zone_outputs().work.nc.time;
  EXPECT_EQ(time[52][0], c.indexed.empty() ? -1 : 1);
  // Two indices share one entry: index 1 takes the first switch of entry 52 and index 2 the
  // second.
  EXPECT_EQ(time[52][1], c.indexed.size() > 1 ? 1 : -1);
}

// ZUK2 is the first hazard entry and so becomes type 41, with solver code 112. ZUD3 has no solver
// code and is left out without an error, so just E remains. The classic scheme fills the index
// list alone, and the fast engine fills none of the lists.
INSTANTIATE_TEST_SUITE_P(
    Schemes, TrackedMaxima,
    ::testing::Values(MaximaCase{"GridLevelVelocityHazard", 2, false, "h V ZUK2", {{0, 1}, {112, 41}}, {{0, 3}}, {1}},
                      MaximaCase{"GridHazardWithoutCode", 2, false, "ZUD3 E", {{9, 9}}, {}, {9}},
                      MaximaCase{"ClassicEnergy", 1, false, "h E BSS", {}, {}, {9, 23}},
                      MaximaCase{"FastEngine", 2, true, "h V E", {}, {}, {}}),
    [](const ::testing::TestParamInfo<MaximaCase>& info) { return std::string(info.param.name); });

TEST(SolverCodes, OfEveryHazardNumber) {
  // Hazard 0 maps to 3, the other supported numbers listed here to 100 plus the number, and the
  // gaps in the numbering to -1.
  const std::vector<std::pair<int, int>> cases = {{0, 3},    {1, 101},  {13, 113}, {14, -1},  {21, 121}, {24, 124},
                                                  {25, -1},  {27, 127}, {29, 129}, {31, 131}, {33, 133}, {41, 141},
                                                  {42, 142}, {45, 145}, {51, 151}, {61, 161}, {62, -1},  {65, -1}};
  for (const auto& [n, code] : cases) EXPECT_EQ(map_type_solver_code(n), code) << n;
}

}  // namespace
}  // namespace kivran::testing
