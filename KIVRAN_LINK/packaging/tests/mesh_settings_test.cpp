// The mesh each output zone asks for, from its map output formats.

#include "packaging/mesh_settings.h"

#include <gtest/gtest.h>

#include "commands/control_settings.h"
#include "control_passes/zone_outputs.h"

namespace kivran::testing {
namespace {

TEST(MeshSettings, ZoneStylesAndTriangleStores) {
  commands::reset_control_settings();
  control_passes::zone_outputs().reset();
  commands::ControlSettings& cs = commands::control_settings();
  cs.zones.resize(3);
  cs.zones[1].zone_name = "North  ";
  cs.zones[1].map.formats.gux_medium_res = true;
  cs.zones[2].map.formats.map_output_wrb = true;
  cs.caches.meshparts = true;
  cs.interface.wll_present = true;
  const packaging::MeshRunSettings run = packaging::mesh_run_settings_from_model();
  ASSERT_EQ(run.zones.size(), 3u);
  EXPECT_EQ(run.zones[1].name, "North");
  EXPECT_TRUE(run.zones[1].triangles);
  EXPECT_FALSE(run.zones[1].store);
  EXPECT_TRUE(run.zones[2].store);
  EXPECT_TRUE(run.zones[2].wrb);
  // A zone's triangles are numbered through the whole model's, so the whole model keeps them.
  EXPECT_TRUE(run.zones[0].store);
  EXPECT_FALSE(run.zones[0].wrb);
  EXPECT_TRUE(run.meshpart_on);
  EXPECT_TRUE(run.external_wll_present);
  commands::reset_control_settings();
}

}  // namespace
}  // namespace kivran::testing
