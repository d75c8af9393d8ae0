// The source-area inflow stage on a domain of 6 rows by 5 columns of 10 m cells: which cells
// each kind of region keeps or selects, the plot-output links, the faults collected before
// the stop, and the SA check layer read back with ogrinfo in both layer formats.

#include "boundaries_2d/sa_regions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/exit_state.h"
#include "core/terminator.h"
#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace gc = kivran::geometry_control;

constexpr int kRows = 6, kCols = 5, kNx = kRows + 4, kNy = kCols + 4;

struct Region {
  Region(std::string n, int o, int k, std::vector<std::pair<int, int>> c, std::string label = {}, int type = 0)
      : name(std::move(n)), option(o), kind(k), cells(std::move(c)), po_label(std::move(label)), po_type(type) {}
  std::string name;
  int option = 0, kind = -11;
  std::vector<std::pair<int, int>> cells;  // padded
  std::string po_label;
  int po_type = 0;
};

class SaRegions : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::gis_layer_table().reset();
    gis::reset_gis_exits_guard();
    b2::sa_stage_state().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(500, 700, 0, 10, kRows, kCols);
    const std::size_t n = static_cast<std::size_t>(kNx) * kNy;
    active_.assign(n, 0);
    boundary_.assign(n, 0);
    pit_.assign(n, 0);
    zc_.assign(n, real(0));
    for (int i = 3; i <= kRows + 2; ++i)
      for (int j = 3; j <= kCols + 2; ++j) active_[at(i, j)] = 1;
    call_.grids = {kNx, kNy, active_.data(), boundary_.data(), zc_.data(), pit_.data()};
  }
  static std::size_t at(int i, int j) { return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * kNx; }
  b2::SaRegionTable table(const std::vector<Region>& regions, bool streamlines = false) const {
    std::size_t most = 1;
    for (const Region& r : regions) most = std::max(most, r.cells.size());
    b2::SaRegionTable t;
    boundary_database::SizingCounts n;
    n.sa_name_count = static_cast<int>(regions.size());
    n.sa_cells_max = static_cast<int>(most) + 1;
    t.size(n, kNx, kNy, true);
    t.streamlines = streamlines;
    t.t.nreg = static_cast<int>(regions.size());
    for (std::size_t k = 0; k < regions.size(); ++k) {
      const Region& r = regions[k];
      t.t.names[k] = r.name;
      t.t.cell_count[k] = static_cast<int>(r.cells.size());
      for (std::size_t m = 0; m < r.cells.size(); ++m) {
        t.t.cell_i[k][m] = r.cells[m].first;
        t.t.cell_j[k][m] = r.cells[m].second;
      }
      t.t.cell_i[k][most] = r.option;
      t.boundary_kind[k] = r.kind;
      t.t.triggers[k].location = r.po_label;
      t.t.triggers[k].type_code = r.po_type;
    }
    return t;
  }
  static std::pair<int, int> selected(const b2::SaRegionTable& t, std::size_t k) {
    const auto last = static_cast<std::size_t>(t.t.ncap - 1);
    return {t.t.cell_i[k][last], t.t.cell_j[k][last]};
  }
  std::string fatal(const std::function<void()>& fn) {
    return fatal_console_text(out_, fn);
  }
  static std::string ogrinfo(const std::string& file) {
    const std::string cmd = "ogrinfo -ro -al " + file + " 2>&1";
    std::string info;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[512];
      while (fgets(buf, sizeof buf, p)) info += buf;
      pclose(p);
    }
    return info;
  }
  std::vector<std::int32_t> active_;  // the cells' codes: 1 a cell the solve takes, 0 none
  std::vector<std::int32_t> boundary_, pit_;
  std::vector<real> zc_;
  b2::SaStageCall call_;
};

class SaRegionFormats : public SaRegions, public ::testing::WithParamInterface<const char*> {};

// Every kind of region on one domain of two, then an empty second domain: the cells chosen,
// the check layer (open until the last domain) and its objects.
TEST_P(SaRegionFormats, CellsOfEachKindAndTheCheckLayer) {
  {
    const char* ext = GetParam();
    const bool shp = std::string(ext) == ".shp";
    for (auto [i, j, d] : {std::tuple{3, 3, 1.0}, {4, 3, 2.5}, {5, 3, 2.5}, {6, 3, 9.0}, {7, 3, 9.0}, {8, 7, 3.0}})
      zc_[at(i, j)] = static_cast<real>(d);
    boundary_[at(6, 3)] = 1;
    active_[at(7, 3)] = 0;
    pit_[at(3, 5)] = 1;
    active_[at(3, 5)] = 0;  // inactive pit cells stay
    pit_[at(4, 5)] = 1;
    boundary_[at(4, 5)] = 1;  // pit cells on another boundary go
    pit_[at(6, 5)] = 2;
    const std::vector<Region> regions = {
        {"Plain|Group1", 0, -11, {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
        {"Pits", -2, -13, {{3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        {"Stream", -17, -17, {{3, 7}, {4, 7}, {5, 7}}},
        {"Rain", -1, -4, {{7, 3}, {3, 3}}},
        {"Link", -95, -15, {{3, 3}, {4, 3}}, " \"bridge\" ", 30},
        {"Kind12", -16, -12, {{3, 7}, {8, 7}}},
    };
    b2::SaRegionTable t = table(regions, true);
    t.stream_order[at(3, 7)] = 1;
    t.stream_order[at(4, 7)] = 2;
    t.stream_order[at(5, 7)] = 1;
    boundary_[at(5, 7)] = 1;
    std::filesystem::create_directories(dir_ / "checks");
    call_.check_prefix = path("checks/run");
    call_.gis_ext = ext;
    call_.n_domains = 2;
    call_.info_messages = true;
    call_.po = {{"BRIDGE", 10}, {"Bridge", 30}};
    b2::sa_inflow_regions(call_, t);

    EXPECT_EQ(selected(t, 0), std::make_pair(4, 3));  // the first of two equal depths
    ASSERT_EQ(t.t.cell_count[1], 2);
    EXPECT_EQ(std::make_pair(t.t.cell_i[1][0], t.t.cell_j[1][0]), std::make_pair(3, 5));
    EXPECT_EQ(std::make_pair(t.t.cell_i[1][1], t.t.cell_j[1][1]), std::make_pair(6, 5));
    EXPECT_EQ(selected(t, 1).first, -2);
    EXPECT_EQ(selected(t, 2).first, -17);  // stream cells take the water
    EXPECT_EQ(selected(t, 3).first, -1);
    EXPECT_EQ(t.t.cell_count[3], 2);
    EXPECT_EQ(t.po_index[4], 2);
    EXPECT_EQ(selected(t, 4), std::make_pair(4, 3));
    EXPECT_EQ(selected(t, 5), std::make_pair(8, 7));  // kind -12 never looks at the streams
    EXPECT_NE(out().find("Pre-processing any SA regions..."), std::string::npos);
    EXPECT_NE(out().find("Lowest cell for SA input \"Plain|Group1\" when dry is at [2;1].  ZC = -2.5"),
              std::string::npos)
        << out();

    EXPECT_GT(b2::sa_stage_state().check_layer, 0);  // one more domain to come
    call_.domain = 2;
    b2::SaRegionTable empty = table({});
    b2::sa_inflow_regions(call_, empty);
    EXPECT_EQ(b2::sa_stage_state().check_layer, 0);

    const std::string info = ogrinfo(path(shp ? "checks/run_sac_check_R.shp" : "checks/run_sac_check.mif"));
    EXPECT_NE(info.find(shp ? "Feature Count: 7" : "Feature Count: 6"), std::string::npos) << info;
    for (const std::string s :
         {"BC_Desc (String) = Lowest 2D cell for Inflow 'Plain|Group1' (ZC = -2.5", "No. Cells = 3)",
          "BC_Name (String) = Plain", "BC_Group (String) = Group1", "BC_Name (String) = Stream",
          "2D stream cell for SA Inflow 'Stream' (Cell 2 of 2)",
          "POLYGON ((510 720,510 710,500 710,500 720,510 720))"})
      EXPECT_NE(info.find(s), std::string::npos) << s << "\n" << info;
    if (shp)
      EXPECT_NE(info.find("2D SA Pit cell for Inflow 'Pits' (No. 2 of 2 cells)"), std::string::npos) << info;
    else
      EXPECT_NE(info.find("2D SA Pit cells for Inflow 'Pits' (No of Cells = 2)"), std::string::npos) << info;
  }
}
INSTANTIATE_TEST_SUITE_P(Layers, SaRegionFormats, ::testing::Values(".mif", ".shp"));

// Every fault is reported before the stop; a PO region without its location still gets its
// lowest cell.
TEST_F(SaRegions, FaultsAreCollectedBeforeTheStop) {
  boundary_[at(3, 3)] = boundary_[at(4, 3)] = 1;
  active_[at(5, 5)] = 0;
  zc_[at(6, 6)] = real(4);
  const std::vector<Region> regions = {
      {"OnBoundaries", 0, -11, {{3, 3}, {4, 3}}},
      {"DryRain", -1, -4, {{5, 5}, {3, 3}}},
      {"NoPits", -2, -13, {{6, 6}}},
      {"WrongType", -94, -94, {{5, 6}, {6, 6}}, "Bridge", 10},
      {"NoStreams", -16, -16, {{5, 6}}},
  };
  b2::SaRegionTable t = table(regions);
  call_.po = {{"Bridge", 30}};
  const std::string text = fatal([&] { b2::sa_inflow_regions(call_, t); });
  std::size_t from = 0;
  for (const char* s : {"ERROR 2014 - No active cells within SA inflow polygon.", "SA polygon Name = OnBoundaries",
                        "ERROR 2211 - No active, non-BC, 2D cells within direct rainfall polygon.",
                        "RF polygon Name = DryRain", "ERROR 2212 - No 2D SX pit cells within SA PIT inflow polygon.",
                        "ERROR 2361 - Could not find a PO Label and Type the same as the SA PO or Trigger Location and "
                        "Type.",
                        "SA PO or Trigger Location = Bridge", "SA PO or Trigger Type = Level (or H_)",
                        "ERROR 2209 - No streamlines anywhere within model to apply to SA inflow NoStreams.",
                        "ERRORS Found - Search .klf file and/or _messages layer."}) {
    const std::size_t p = text.find(s, from);
    EXPECT_NE(p, std::string::npos) << s << "\n" << text;
    if (p != std::string::npos) from = p;
  }
  EXPECT_EQ(t.t.cell_count[2], 0);
  EXPECT_EQ(t.po_index[3], 0);
  EXPECT_EQ(selected(t, 3), std::make_pair(6, 6));
  EXPECT_EQ(selected(t, 4), std::make_pair(5, 6));
}

// No stream cell under a stream region: the lowest cell, a warning for STREAM ONLY (whose kind
// becomes -11 under the grid solver) and a check for the default.
TEST_F(SaRegions, StreamRegionsWithoutStreamCells) {
  struct Case {
    int option;
    bool grid_solver;
    const char* message;
    int kind;
  };
  const Case cases[] = {{-17, true, "WARNING 2208 - No active cells along streams within SA inflow S.  Will use lowest cell.", -11},
                        {-17, false, "WARNING 2208", -17},
                        {-16, true, "CHECK 2208 - No active cells along streams within SA inflow S.  Will use lowest cell.", -16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    zc_[at(4, 4)] = real(2);
    b2::SaRegionTable t = table({Region("S", c.option, c.option, {{3, 4}, {4, 4}})}, true);
    t.stream_order[at(3, 4)] = 1;
    active_[at(3, 4)] = 0;  // a stream cell that cannot take water
    call_.grid_solver = c.grid_solver;
    const std::size_t before = out().size();
    b2::sa_inflow_regions(call_, t);
    EXPECT_NE(out().find(c.message, before), std::string::npos) << out().substr(before);
    EXPECT_EQ(t.boundary_kind[0], c.kind);
    EXPECT_EQ(selected(t, 0), std::make_pair(4, 4));
  }
}

}  // namespace
}  // namespace kivran::testing
