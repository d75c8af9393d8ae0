// Domain selection through the stage's table entries: the control files' per-domain values
// and set-up stage s2's counts reach the working domain, with the selection rules applied.

#include "domain_binding/domain_tables.h"

#include <gtest/gtest.h>

#include "commands/control_settings.h"
#include "commands/pass2_records.h"
#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "gis_objects/domain_2d.h"
#include "run_state/setup_s2_state.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

// The fixture gives each test fresh process-wide state: the settings, set-up counts and domains
// live in shared objects, so values left by another test would otherwise reach the selection.
class DomainTables : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    commands::reset_control_settings();
    commands::gauge_display().reset();
    run_state::setup_s2_state().reset();
    gc::domains_2d().reset();
    // Domain selection reaches the stage's tables through this hook. It must be set before the
    // first kdinit_2d_domain call for the copy under test to take part.
    gis_objects::domain_selection_services().copy_entry = &domain_binding::copy_domain_entry;
  }
  void TearDown() override {
    gc::domains_2d().reset();
    run_state::setup_s2_state().reset();
    CoreServicesTest::TearDown();
  }
};

// The per-domain arrays count from 0, so index 1 holds the values of domain 2, while
// kdinit_2d_domain and the display setting take the domain's number from 1.
TEST_F(DomainTables, ControlValuesAndCountsReachTheWorkingDomain) {
  commands::ControlSettings& cs = commands::control_settings();
  cs.domains.two_d_domain_count = 2;
  cs.times.domain_timestep[1] = real(2);
  cs.hydraulics.wetting.cell_wet_dry_depth[1] = real(0.002);
  cs.hydraulics.wetting.sx_flow_distribution_auto = true;
  cs.hydraulics.wetting.sx_head_distribution_auto = false;
  cs.hydraulics.wetting.sx_head_distribution_cutoff_depth = real(0.25);
  cs.interface.check_inside_grid_error = false;  // WARNING
  cs.domains.domain_parent[1] = 1;
  cs.modules.ad_domain[1] = true;
  cs.series_display.display_water_level = true;
  cs.series_display.display_water_level_domain = 2;
  run_state::SetupS2State& s2 = run_state::setup_s2_state();
  s2.counts.resize(2);
  s2.counts[1].po_location_count = 4;
  s2.counts[1].bc.nwp = 1;
  s2.counts[1].bc.wp_table_length = 20;
  s2.counts[1].bc.nht = 3;
  s2.counts[1].stream = true;

  gc::kdinit_2d_domain(2);
  const gc::Domain2D& d = gc::domain_2d();
  EXPECT_EQ(d.half_step, 1.0);
  // With the automatic setting on, the flow cutoff follows the wet/dry depth: 1.5 times 0.002 is
  // 0.003. The head cutoff has its automatic setting off and keeps the 0.25 given.
  EXPECT_NEAR(d.sx_flow_cutoff_depth, 0.003, 1e-9);
  EXPECT_NEAR(d.sx_head_cutoff_depth, 0.25, 1e-9);
  EXPECT_TRUE(d.is_subdomain);
  EXPECT_TRUE(d.ad_on);
  EXPECT_TRUE(d.is_display_domain);
  EXPECT_EQ(d.po_count, 4);
  EXPECT_EQ(d.bc.n_ht, 3);
  EXPECT_EQ(d.wt_size, 5);
  EXPECT_EQ(d.bc.wt_block, 20);
  EXPECT_TRUE(d.bc_stream);
  EXPECT_EQ(gc::domains_2d().selection.outside_cells, gc::OutsideCellReport::kWarning);
  // Domain 1 has default counts and is not the displayed domain, so nothing of domain 2 may remain
  // after the switch.
  gc::kdinit_2d_domain(1);
  EXPECT_FALSE(gc::domain_2d().is_display_domain);
  EXPECT_EQ(gc::domain_2d().wt_size, 0);
  // The settings are read again at each selection. Turning the check off outranks the
  // error-or-warning choice, which still stands at warning.
  cs.interface.check_inside_grid = false;
  gc::kdinit_2d_domain(1);
  EXPECT_EQ(gc::domains_2d().selection.outside_cells, gc::OutsideCellReport::kOff);
}

}  // namespace
}  // namespace kivran::testing
