// What set-up stage s2 hands on: the check-file selection of the control file decides the
// domains check layer, and the geometry layers it counted cap what reading the geometry may
// store (a layer that grew after the count is a numbered error, never a store past the space).

#include <fstream>
#include <functional>

#include "control_passes/output_selection.h"
#include "core/terminator.h"

#include "elevation/element_stores.h"
#include "elevation/geometry_layer_reader.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/kgc_state.h"
#include "setup_s2_test_support.h"
#include "run_wiring.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

// 8 cells along x and 5 along y, unturned, origin (1000, 2000).
constexpr const char* kDims = "Origin == 1000 2000\nOrientation Angle == 0\nCell Size == 10\nGrid Size (X,Y) == 80, 50\n";

// ---- check-file selection ----------------------------------------------------------------------

struct SelectionCase {
  const char* name;
  const char* lines;  // after "Write Check Files == check\"
  bool written;
};
class CheckFileSelection : public SetupS2Test, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(CheckFileSelection, DecidesTheDomainsCheckLayer) {
  model_file("model.kgc", kDims);
  size_model(std::string("Write Check Files == check\\\n") + GetParam().lines +
             "Geometry Control File == model.kgc\nStart Time == 0\nEnd Time == 1\nTimestep == 5\n"
             "Map Output Interval == 300\n");
  core::close_all_units();
  EXPECT_EQ(fs::exists(dir_ / "model" / "check" / "M01_dom_check.mif"), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Stage, CheckFileSelection,
    ::testing::Values(SelectionCase{"all", "", true},
                      SelectionCase{"excluded", "Write Check Files Exclude == DOM\n", false},
                      SelectionCase{"excluded_in_a_list", "Write Check Files Exclude == ZPT, DOM PO\n", false},
                      SelectionCase{"other_name_sharing_letters", "Write Check Files Exclude == DOMAIN\n", true},
                      SelectionCase{"not_included", "Write Check Files Include == PO\n", false},
                      SelectionCase{"included", "Write Check Files Include == PO DOM\n", true},
                      SelectionCase{"included_and_excluded",
                                    "Write Check Files Include == DOM\nWrite Check Files Exclude == DOM\n", false}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// The output-file selection reaches the time-series writers' filter the same way.
TEST_F(SetupS2Test, OutputFileSelectionReachesTheFilter) {
  model_file("model.kgc", kDims);
  size_model("Output Files Exclude == EOF TSL\nGeometry Control File == model.kgc\nStart Time == 0\n"
             "End Time == 1\nTimestep == 5\nMap Output Interval == 300\n");
  EXPECT_FALSE(control_passes::ts_output_wanted("<EOF>"));
  EXPECT_FALSE(control_passes::ts_output_wanted("<TSL>"));
  EXPECT_TRUE(control_passes::ts_output_wanted("<TS>"));
}

// ---- geometry counts as read limits --------------------------------------------------------------

const char* const kVzHead =
    "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 10\n  Z Float\n  dZ Float\n"
    "  Shape_Width_or_dMax Float\n  Shape_Options Char(100)\n  Trigger_1 Char(100)\n  Trigger_2 Char(100)\n"
    "  Trigger_Value Float\n  Period Float\n  Restore_Interval Float\n  Restore_Period Float\nData\n\n";
const char* const kFcHead =
    "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 10\n  Invert Float\n"
    "  Obvert_or_BC_Height Float\n  Shape_Width_or_dMax Float\n  Shape_Options Char(100)\n  FC_Type Char(8)\n"
    "  pBlockage Float\n  FLC_below_Obvert Float\n  FLC_above_Obvert Float\n  Mannings_n Float\n"
    "  BC_Width Float\nData\n\n";
const char* const kRouteHead =
    "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 7\n  Z Float\n  dZ Float\n"
    "  Shape_Width_or_dMax Float\n  Shape_Options Char(100)\n  Route_Name Char(40)\n  Cut_Off_Type Char(40)\n"
    "  Cut_Off_Values Char(120)\nData\n\n";

std::string pline(double x1, double y1, double x2, double y2) {
  return "Pline 2\n" + std::to_string(x1) + " " + std::to_string(y1) + "\n" + std::to_string(x2) + " " +
         std::to_string(y2) + "\n";
}

class GeometryReadLimits : public SetupS2Test {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    reset_geometry_records();
    install_run_services_on_console();
    // A thin variable Z line across the grid, a thin FC line along four cell sides, and two
    // routes that carry their own three cut-off values (no "Set Route Cut Off Value" line).
    layer("vz", kVzHead, {{pline(1005, 2035, 1075, 2035), "3,0,0,\"\",\"\",\"\",0,1,0,0"}});
    layer("fc", kFcHead, {{pline(1005, 2030, 1045, 2030), "2,4,0,\"\",\"BD\",20,0.5,1,0.03,0"}});
    layer("rt", kRouteHead,
          {{pline(1005, 2015, 1075, 2015), "7,0,0,\"\",\"North\",\"Depth\",\"0.3 0.6 0.9\""},
           {pline(1015, 2005, 1015, 2045), "7,0,0,\"\",\"East\",\"Depth\",\"0.3\""}});
    model_file("model.kgc", std::string(kDims) +
                                "Read GIS Variable Z Shape == vz.mif\nRead GIS FC Shape == fc.mif\n"
                                "Read GIS Z Shape Route == rt.mif\n");
    // No check files: the counts must not depend on the domains check layer being written.
    const std::string o = fatal_or_none([&] {
      size_model(
          "Geometry Control File == model.kgc\n"
          "Start Time == 0\nEnd Time == 1\nTimestep == 5\nMap Output Interval == 300\n");
    });
    ASSERT_TRUE(o.empty()) << o;
  }
  void TearDown() override {
    elevation::element_store_limits().reset();
    geometry_control::kgc_layer_state().reset();
    SetupS2Test::TearDown();
  }
  void layer(const std::string& name, const char* head,
             const std::vector<std::pair<std::string, std::string>>& objects) {
    std::ofstream mif(dir_ / "model" / (name + ".mif")), mid(dir_ / "model" / (name + ".mid"));
    mif << head;
    for (const auto& [object, record] : objects) {
      mif << object;
      mid << record << "\n";
    }
  }
  // Stage 3's read of domain 1's geometry, after the limits are set from the counts.
  void read_geometry() {
    stages::set_geometry_read_limits(1);
    geometry_control::kdinit_2d_domain(1);
    const rs::DomainGrid& gr = grid(1);
    geometry_control::domain_2d().set_grid(gr.x0, gr.y0, 0.0, gr.cell_x, gr.n, gr.m);
    geometry_control::KgcGridStore store(geometry_control::domain_2d().nx, geometry_control::domain_2d().ny);
    geometry_control::kdrdgcf(store.grids(), 0);
  }
  static const rs::DomainCounts& counts() { return rs::setup_s2_state().counts.at(0); }
};

TEST_F(GeometryReadLimits, ReadingStoresWhatStageTwoCounted) {
  const rs::ScanRunState& scan = rs::scan_run_state();
  ASSERT_GT(counts().variable_z_zpt_count, 0) << out();
  ASSERT_GT(counts().fc_side_count, 0) << out();
  EXPECT_EQ(scan.route_count, 2);
  // The slots of the route with three values of its own, though no command gave any.
  EXPECT_EQ(scan.max_route_cutoff_values, 3);

  read_geometry();
  const elevation::ElementStoreLimits& l = elevation::element_store_limits();
  EXPECT_EQ(l.variable_z, counts().variable_z_zpt_count);
  EXPECT_EQ(l.fc, counts().fc_side_count);
  EXPECT_EQ(l.layered_fc, 0);
  EXPECT_EQ(l.sgs, -1);
  const geometry_control::KgcLayerState& ls = geometry_control::kgc_layer_state();
  EXPECT_EQ(static_cast<std::int64_t>(ls.varz_table.size()), counts().variable_z_zpt_count);
  EXPECT_EQ(static_cast<std::int64_t>(ls.fc_table.size()), counts().fc_side_count);
  const geometry_control::RouteTable& rt = ls.route_table;
  EXPECT_EQ(rt.max_routes, 2);
  EXPECT_EQ(rt.max_cut_offs, 3);
  EXPECT_EQ(rt.max_elements, scan.max_route_cells);
  ASSERT_EQ(rt.count(), 2);
  std::int64_t stored = 0;
  for (const auto& e : rt.elements) stored += static_cast<std::int64_t>(e.size());
  EXPECT_EQ(stored, scan.route_cell_total);
}

// The layers changed between the count and the read: one more variable Z line, or a third
// route, stop the run with their numbered messages.
TEST_F(GeometryReadLimits, LayersGrownAfterTheCountStopTheRead) {
  layer("vz", kVzHead,
        {{pline(1005, 2035, 1075, 2035), "3,0,0,\"\",\"\",\"\",0,1,0,0"},
         {pline(1045, 2005, 1045, 2045), "3,0,0,\"\",\"\",\"\",0,1,0,0"}});
  std::string o = fatal([&] { read_geometry(); });
  EXPECT_NE(o.find("ERROR 2225 - Exceeded the number of Variable Z Shape elements counted at set-up."),
            std::string::npos)
      << o;
  EXPECT_EQ(static_cast<std::int64_t>(geometry_control::kgc_layer_state().varz_table.size()),
            counts().variable_z_zpt_count);

  layer("vz", kVzHead, {{pline(1005, 2035, 1075, 2035), "3,0,0,\"\",\"\",\"\",0,1,0,0"}});
  layer("rt", kRouteHead,
        {{pline(1005, 2015, 1075, 2015), "7,0,0,\"\",\"North\",\"Depth\",\"0.3 0.6 0.9\""},
         {pline(1015, 2005, 1015, 2045), "7,0,0,\"\",\"East\",\"Depth\",\"0.3\""},
         {pline(1055, 2005, 1055, 2045), "7,0,0,\"\",\"West\",\"Depth\",\"0.3\""}});
  geometry_control::kgc_layer_state().reset();
  o = fatal([&] { read_geometry(); });
  EXPECT_NE(o.find("ERROR 2404 - Exceeded maximum allowable number of routes."), std::string::npos) << o;
}

}  // namespace
}  // namespace kivran::testing
