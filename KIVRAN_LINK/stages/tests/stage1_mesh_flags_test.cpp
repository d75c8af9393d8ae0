// The output mesh requests that set-up stage 1 hands to stage s2, and its refusal of GUX
// high-resolution output mixed with other map formats.

#include "commands/control_settings.h"
#include "commands/tests/interpreter_test_support.h"
#include "control_passes/output_selection.h"
#include "core/console.h"
#include "stages/setup_s1.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

using commands::MapFormatFlags;

class MeshFlags : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    control_passes::reset_output_selections();
    rs::stage_one_record().reset();
  }
  void TearDown() override {
    control_passes::reset_output_selections();
    rs::stage_one_record().reset();
    InterpreterTest::TearDown();
  }
  // Zones 0..n with the given formats; every format switched off first, so that only what a
  // case names is on.
  static void zones(const std::vector<MapFormatFlags>& formats) {
    commands::ControlSettings& cs = commands::control_settings();
    cs.zones.assign(formats.size(), commands::OutputZone{});
    for (std::size_t z = 0; z < formats.size(); ++z) cs.zones[z].map.formats = formats[z];
    control_passes::size_check_file_selections(static_cast<int>(formats.size()) - 1);
  }
  static void no_check_files() {
    for (control_passes::OutputSelection& s : control_passes::check_file_selections())
      s.mode = control_passes::kSelectNone;
  }
};

MapFormatFlags none() {
  MapFormatFlags m;
  m.map_output_xmdf = false;
  m.map_output_group_1 = false;
  return m;
}
MapFormatFlags with(bool MapFormatFlags::*flag) {
  MapFormatFlags m = none();
  m.*flag = true;
  return m;
}
MapFormatFlags gux_high_res_xmdf() {
  MapFormatFlags m = with(&MapFormatFlags::gux_high_res);
  m.map_output_xmdf = true;
  return m;
}

TEST_F(MeshFlags, GuxHighResAloneAsksForTheMeshWithoutCheckDems) {
  zones({gux_high_res_xmdf(), with(&MapFormatFlags::map_output_dat)});
  no_check_files();
  stages::output_zone_mesh_flags();
  const rs::StageOneRecord& r = rs::stage_one_record();
  EXPECT_TRUE(r.mesh_output);
  EXPECT_FALSE(r.mesh_format);
  EXPECT_FALSE(r.mesh_vertex);
}

TEST_F(MeshFlags, CheckDemsAskForTheMeshOnlyWhereWanted) {
  // Nothing wanted and no GUX high resolution: no mesh.
  zones({with(&MapFormatFlags::map_output_dat), with(&MapFormatFlags::map_output_asc)});
  no_check_files();
  stages::output_zone_mesh_flags();
  EXPECT_FALSE(rs::stage_one_record().mesh_output);
  EXPECT_TRUE(rs::stage_one_record().mesh_format);

  // "<DEM_M>" wanted for zone 1 only.
  control_passes::OutputSelection& z1 = control_passes::check_file_selections().at(1);
  z1.mode = control_passes::kSelectOnly;
  z1.include_list = "<DEM_M>";
  stages::output_zone_mesh_flags();
  EXPECT_TRUE(rs::stage_one_record().mesh_output);

  // "<DEM_Z>" wanted (the default selection takes every check file).
  control_passes::reset_output_selections();
  control_passes::size_check_file_selections(1);
  stages::output_zone_mesh_flags();
  EXPECT_TRUE(rs::stage_one_record().mesh_output);

  // The flags are recomputed, not accumulated.
  zones({with(&MapFormatFlags::gux_medium_res)});
  no_check_files();
  stages::output_zone_mesh_flags();
  EXPECT_FALSE(rs::stage_one_record().mesh_output);
  EXPECT_FALSE(rs::stage_one_record().mesh_format);
  EXPECT_TRUE(rs::stage_one_record().mesh_vertex);
}

TEST_F(MeshFlags, GuxHighResMixedWithAnotherFormatInAnyZoneStops) {
  struct Case {
    bool MapFormatFlags::*flag;
    std::size_t zone;  // the zone holding the other format
  };
  const Case cases[] = {
      {&MapFormatFlags::map_output_tmo, 0},     {&MapFormatFlags::map_output_asc, 1},
      {&MapFormatFlags::map_output_flt, 2},     {&MapFormatFlags::map_output_gis, 0},
      {&MapFormatFlags::map_output_t3, 2},      {&MapFormatFlags::map_output_wrb, 1},
      {&MapFormatFlags::map_output_wrr, 0},     {&MapFormatFlags::map_output_kgo, 2},
      {&MapFormatFlags::gux_medium_res, 1},     {&MapFormatFlags::map_output_group_3, 0},
      {&MapFormatFlags::map_output_group_4, 2},
  };
  for (const Case& c : cases) {
    // GUX high resolution in zone 1; the other format in zone 0, in zone 1 itself or in zone 2.
    std::vector<MapFormatFlags> f = {none(), gux_high_res_xmdf(), none()};
    f[c.zone].*c.flag = true;
    zones(f);
    const std::string text = fatal([] { stages::output_zone_mesh_flags(); });
    EXPECT_NE(text.find("ERROR 0047 - Cannot as yet use GUX HIGH RES Map Output Format option with other output "
                        "formats."),
              std::string::npos)
        << "zone " << c.zone << ": " << text;
    EXPECT_NE(text.find("             Please contact " + std::string(core::kSupportContact)), std::string::npos)
        << text;
  }
}

TEST_F(MeshFlags, FormatsOutsideTheRefusedListMixWithGuxHighRes) {
  MapFormatFlags other = none();
  other.map_output_dat = other.map_output_xmdf = other.map_output_nc = other.map_output_cc = true;
  other.map_output_hrasc = other.map_output_wrc = true;
  zones({other, gux_high_res_xmdf()});
  no_check_files();
  stages::output_zone_mesh_flags();
  EXPECT_TRUE(rs::stage_one_record().mesh_output);
  EXPECT_TRUE(rs::stage_one_record().mesh_format);
}

}  // namespace
}  // namespace kivran::testing
