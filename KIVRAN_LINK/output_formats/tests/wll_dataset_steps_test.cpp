// The 1D water-level lines behind two 2D domains of 100 and 60 cells in one step of the
// mesh datasets, as the driver writes it: the domains' flags and values at 1-100 and
// 101-160, the lines' two triangles and four vertices from 161, in the XMDF file (read back
// by h5dump) and in the .dat block; the step's level range takes the lines' levels. A run
// whose 1D network handed no lines ends with ERROR 0090.

#include "output_formats/wll_dataset_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "control_passes/zone_outputs.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "map_output/mesh_point_output.h"
#include "map_output/xmdf_output_file.h"
#include "output_formats/mesh_map_writer.h"
#include "output_formats/xmdf_retry.h"
#include "wll_lines_fixture.h"
#include "xmdf_layer.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;

// A domain of 10 rows by `cols` columns of wet cells, level `level`, in a padded grid.
struct Cells {
  std::int32_t dim_i = 14, dim_j, cols, number;
  std::vector<std::int32_t> codes;
  std::vector<logical4> wet, mask;
  std::vector<double> level, bed, route;
  Cells(std::int32_t c, std::int32_t d, double h) : dim_j(c + 4), cols(c), number(d) {
    const auto n = static_cast<std::size_t>(dim_i * dim_j);
    codes.assign(n, 1), wet.assign(n, kTrue4), mask.assign(n, kTrue4);
    level.assign(n, h), bed.assign(n, 0.0), route.assign(n, 0.0);
  }
  mo::DatasetDomain view() const {
    mo::DatasetDomain d;
    d.domain = number;
    d.dim_i = dim_i, d.dim_j = dim_j;
    d.i_first = 3, d.i_last = 12, d.j_first = 3, d.j_last = 2 + cols;
    d.codes = codes, d.wet = wet, d.mask = mask, d.level = level, d.bed = bed, d.route = route;
    return d;
  }
};

class WllDatasetSteps : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    mo::mesh_dataset_state().reset();
    mo::mesh_dataset_services() = {};
    mo::mesh_point_wll() = {};
    of::mesh_output_settings().reset();
    of::mesh_output_tables().reset();
    of::set_xmdf_retry_sleep([](int) {});
    map_output::mesh_dataset_services().wll_step = &of::wll_dataset_step;
    map_output::map_writers().wll_action = &of::wll_action_at;
    map_output::map_writers().wll_results = &of::wll_results_at;
    map_output::final_output_writers().xmdf_wll_action = &of::final_wll_action;
    map_output::final_output_writers().xmdf_write_wll_results = &of::final_wll_results;
    units_.assign(101, -1), slots_.assign(501, -1), record_.assign(501, -1), zone0_.assign(101, -1);
    zone_.dat_units = units_, zone_.slots = slots_, zone_.record_slots = record_;
    zone_.zone0_switch = zone0_, zone_.other_switch = zone0_, zone_.hazard_switch = zone0_;
    zone_.n_cells = 100 + 60 + 2;
    zone_.n_triangles = 4 * zone_.n_cells;
    zone_.n_values = 100 + 60 + 4;
    zone_.domain_entries = entries_;
    zone_.xmdf = zone_.dat = true;
    run_.root = "M01";
    run_.n_domains = 2;
    run_.wll_output = true;
  }
  void TearDown() override {
    mo::mesh_dataset_services() = {};
    mo::mesh_point_wll() = {};
    CoreServicesTest::TearDown();
  }
  // One output time of the water level: the flags of both domains, then their values.
  void output_time(double t) {
    mo::DatasetCall c;
    c.code = 1;
    c.time = t;
    for (const Cells* d : {&a_, &b_}) mo::map_output_dataset_step(c, zone_, run_, d->view(), {});
    std::int32_t start = 1;
    for (int d = 1; d <= 2; ++d) {
      const std::vector<float>& v = d == 1 ? values_a_ : values_b_;
      mo::mesh_time_step_open(c, zone_, run_, d);
      mo::ValueShare s;
      s.values = v;
      s.start_index = start;
      mo::mesh_domain_share(c, zone_, run_, d, s);
      if (d == 2) mo::mesh_last_domain(c, zone_, run_, s);
      start += static_cast<std::int32_t>(v.size());
    }
  }
  Cells a_{10, 1, 5.0}, b_{6, 2, 7.0};
  std::vector<float> values_a_ = std::vector<float>(100, 5.0f), values_b_ = std::vector<float>(60, 7.0f);
  std::vector<int> units_;
  std::vector<std::int32_t> slots_, record_, zone0_, entries_{0, 0};
  mo::DatasetZone zone_;
  mo::DatasetRun run_;
};

TEST_F(WllDatasetSteps, TheLinesFollowTheTwoDomainsInOneStep) {
  Lines lines(2);  // levels 6 and 8 over a ground of 5.5: both triangles wet
  mo::WllMesh wll = lines.mesh();
  mo::mesh_point_wll().own = &wll;
  zone0_[1] = 0;
  slots_[1] = 1;
  core::open_unit(units_[1], "BO", path("run_h.dat"), 0);
  of::wll_vertex_results(0, false);
  // The range of the 2D levels as the driver leaves it; the lines widen it to 8.
  mo::mesh_dataset_state().run_pair = {5.0f, 7.0f};
  const std::string file = path("run.xmdf");
  std::int32_t id = 0;
  mo::create_xmdf_output(file, 0, id);
  mo::open_xmdf_output(file, id);
  ASSERT_EQ(xmdf::xfopenmultidatasetsgroup_f(id, "Datasets", zone_.parent_group), 0);
  output_time(1.5);
  mo::close_xmdf_output(id);
  core::unit_table().reset();

  const std::string dat = read_text(path("run_h.dat"));
  ASSERT_EQ(dat.size(), 9u + 162u + 4u * 164u);
  EXPECT_EQ(dat.substr(9 + 160, 2), std::string(2, '\1'));
  std::vector<float> v(164);
  std::memcpy(v.data(), dat.data() + 9 + 162, 4 * 164);
  EXPECT_EQ(v[99], 5.0f);
  EXPECT_EQ(v[100], 7.0f);
  EXPECT_EQ(v[159], 7.0f);
  EXPECT_EQ(std::vector<float>(v.begin() + 160, v.end()), (std::vector<float>{6, 6, 8, 8}));

  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  std::vector<double> want(164, 5.0);
  std::fill(want.begin() + 100, want.begin() + 160, 7.0);
  want[160] = want[161] = 6.0, want[162] = want[163] = 8.0;
  const std::string set = "/Datasets/M01/Temporal/Water Level";
  EXPECT_EQ(h5dump_values(file, set + "/Values"), want);
  EXPECT_EQ(h5dump_values(file, set + "/Active"), std::vector<double>(162, 1.0));
  EXPECT_EQ(h5dump_values(file, set + "/Mins"), std::vector<double>{5.0});
  EXPECT_EQ(h5dump_values(file, set + "/Maxs"), std::vector<double>{8.0});
}

TEST_F(WllDatasetSteps, ARunWhoseNetworkHandedNoLinesEnds) {
  const std::string text = fatal_console_text(out_, [] { of::wll_vertex_results(0, false); });
  EXPECT_NE(text.find("ERROR 0090 - The water level lines' mesh of the 1D network is not available in this build."),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
