// The sizing scan reserves exactly what pass 2 writes, for every kind of object, over
// generated layers: random points, lines and regions with random type texts, under both
// plot-output approaches and under the classic and the grid solver.

#include <random>

#include "pass2_test_support.h"

namespace kivran::testing {
namespace {

void region_entries(int gis_id, bool, kc::PlotOutputTables& tables, int) {
  std::vector<std::vector<int>> codes;
  kc::po_layer_regions(gis_id, &codes);
  for (const auto& list : codes)
    for (const int code : list) {
      kc::PoEntry e;
      e.type = code;
      tables.add_entry(e, true);
    }
}

struct Case {
  int approach;  // 1 METHOD A, 2 METHOD B
  int solver;
};

class Pass2Counts : public Pass2Test, public ::testing::WithParamInterface<Case> {};

TEST_P(Pass2Counts, SizingScanEqualsWhatPass2Stores) {
  const Case c = GetParam();
  cs().series_display.po_approach = c.approach;
  cs().solver_select = c.solver;
  kc::pass2_hooks().po_region_cells = region_entries;
  const std::vector<std::string> codes{"H",  "V",  "D",  "HD", "G",  "Q",  "QA", "QI", "QX", "QY", "QS",
                                       "VX", "VY", "VA", "uu", "vv", "W",  "WX", "HU", "DL", "HL", "H1",
                                       "FA", "FX", "UD01", "Q#"};
  std::mt19937 rng(1234u + static_cast<unsigned>(c.approach * 10 + c.solver));
  std::uniform_real_distribution<double> u(-15.0, 85.0), v(-15.0, 65.0);  // partly outside the grid
  std::uniform_int_distribution<int> pick(0, static_cast<int>(codes.size()) - 1), n_codes(1, 3), kind(0, 5),
      n_vertices(2, 5);
  for (int round = 0; round < 6; ++round) {
    std::vector<LayerObject> po, lp;
    for (int k = 0; k < 12; ++k) {
      std::string type;
      for (int m = n_codes(rng); m > 0; --m) {
        std::string code = codes[static_cast<std::size_t>(pick(rng))];
        if (code == "Q#" && c.approach == 1) code = "Q";  // reporting lines refuse METHOD A
        type += (type.empty() ? "" : " ") + code;
      }
      const std::string record = "\"" + type + "\",\"obj" + std::to_string(k) + "\",\"\"";
      const int shape = kind(rng);
      LayerObject o;
      if (shape <= 1) {
        o = {"Point", {{u(rng), v(rng)}}, record};
      } else if (shape <= 4) {
        o.keyword = "Pline";
        for (int m = n_vertices(rng); m > 0; --m) o.points.emplace_back(u(rng), v(rng));
        o.record = record;
      } else {
        const double u0 = u(rng), v0 = v(rng);
        o = {"Region", {{u0, v0}, {u0 + 20, v0}, {u0 + 20, v0 + 20}, {u0, v0 + 20}, {u0, v0}}, record};
      }
      // A type that gives an object nothing ends the run: points get a water level and lines
      // a flow, which every approach and solver accepts.
      if (o.keyword == "Point") o.record = "\"H " + type + "\",\"p" + std::to_string(k) + "\",\"\"";
      if (o.keyword == "Pline") o.record = "\"Q " + type + "\",\"l" + std::to_string(k) + "\",\"\"";
      po.push_back(o);
      if (o.keyword == "Pline") lp.push_back({"Pline", o.points, "\"H V\",\"lp" + std::to_string(k) + "\",\"\""});
    }
    layer("po", po_columns(), po);
    layer("lp", po_columns(), lp);
    std::vector<LayerObject> rl{{"Point", {{u(rng), v(rng)}}, "\"RL\""}};
    if (c.approach == 2) rl.push_back({"Pline", {{5, 5}, {u(rng), v(rng)}}, "\"RQ\""});  // lines need METHOD B
    layer("rl", {"Label Char(30)"}, rl);
    control_passes::first_pass_settings().ud_real_arrays = 2;
    gis::gis_layer_table().reset();
    const std::vector<kc::PlotOutputTables> t =
        read_model("Read GIS PO == po.mif\nRead GIS LP == lp.mif\nRead GIS Reporting Location == rl.mif\n", 1);
    const kc::PlotOutputCounts& reserved = kc::prescan_state().counts(1);
    ASSERT_EQ(reserved, t[0].made) << "round " << round;
    EXPECT_EQ(static_cast<int>(t[0].entries.size()), reserved.entries);
    EXPECT_EQ(static_cast<int>(t[0].type_list.size()), reserved.series);
    EXPECT_EQ(static_cast<int>(t[0].flow_lines.size()), reserved.flow_lines);
    EXPECT_EQ(static_cast<int>(t[0].profiles.size()), reserved.profile_segments);
    int longest = 0;
    for (const kc::FlowlineRecord& r : t[0].flow_lines) longest = std::max(longest, r.n_elements);
    EXPECT_EQ(longest, reserved.longest_flow_line);
    EXPECT_GT(reserved.entries, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Approaches, Pass2Counts,
                         ::testing::Values(Case{2, 1}, Case{1, 1}, Case{2, 2}, Case{1, 2}));

}  // namespace
}  // namespace kivran::testing
