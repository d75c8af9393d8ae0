// The end-of-run maxima and minima calls with recording writers: the order of the stages,
// the time passes of the cut-off values, the times of maximum and their not-available lines
// for GUX zones, the solvers' type filters and the minima of the classic scheme only.

#include "map_output/final_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis_objects/domain_2d.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;
namespace go = kivran::gis_objects;

// Every call as one line: the writer, then what it was handed.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
std::string describe(const mo::FinalPass& p) {
  std::string s =
      " t" + std::to_string(p.type) + " z" + std::to_string(p.zone) + " d" + std::to_string(p.domain);
  if (!p.maxima_output) s += " min";
  if (p.time.time_output_mode) s += " tom";
  if (p.time.k > 0) s += " k" + std::to_string(p.time.k) + "v" + std::to_string(p.time.v);
  if (p.time.tmax_user) s += " tmax" + std::to_string(p.time.index);
  if (p.time.tmax_hazard) s += " tmaxhz" + std::to_string(p.time.index);
  return s;
}
void rec(const std::string& what, const mo::FinalPass& p) { calls().push_back(what + describe(p)); }

void install_recorders() {
  mo::FinalOutputWriters& w = mo::final_output_writers();
  w.select_zone = [](std::int32_t z) { calls().push_back("zone " + std::to_string(z)); };
  w.select_domain = [](std::int32_t d) {
    go::kdinit_2d_domain(d);
    go::domain_2d().set_grid(0, 0, 0, 5, 3, 2);
  };
  w.select_quadtree_level = [](std::int32_t l) { calls().push_back("level " + std::to_string(l)); };
  w.set_time_output_request = [](std::int32_t v) { calls().push_back("request22 " + std::to_string(v)); };
  w.xmdf_wll_action = [](const mo::FinalPass& p) { rec("wll", p); };
  w.xmdf_write_wll_results = [](const mo::FinalPass& p) { rec("wll_gis", p); };
  w.kdwrguxf_preprocess = [](const mo::FinalPass& p) { rec("preprocess", p); };
  w.derive_map_output_grid = [](const mo::FinalPass& p) { rec("derive", p); };
  w.kdwrtnc_cc_res = [](const mo::FinalPass& p) { rec("cc", p); };
  w.kmo_write_values = [](const mo::FinalPass& p) { rec("kmo", p); };
  w.kdwrguxf_kmo = [](const mo::FinalPass& p) { rec("kmo_min", p); };
  w.write_wrc_maxima = [](const mo::FinalPass& p) { rec("wrc", p); };
  w.map_output_dataset_step = [](const mo::FinalPass& p, std::int32_t kind,
                                 std::span<const std::int32_t> cells) {
    std::string flags;
    for (std::int32_t f : cells) flags += f == -1 ? "1" : "0";
    rec("step" + std::to_string(kind) + (cells.empty() ? std::string() : "[" + flags + "]"), p);
  };
  w.copy_dataset_state = [](std::int32_t z) { calls().push_back("copy " + std::to_string(z)); };
  w.kdwrguxf_dat_results = [](const mo::FinalPass& p, std::int32_t field) {
    rec("dat" + std::to_string(field), p);
  };
  w.write_xmdf_map_output = [](const mo::FinalPass& p) { rec("gux", p); };
  w.time_output_corners = [](std::int32_t d) { calls().push_back("corners " + std::to_string(d)); };
  // Cut-off k reached at the window's cells (3, 3) and (5, 4) (the first and the last).
  w.time_output_cell_time = [](std::int32_t, std::int32_t i, std::int32_t j, std::int32_t) {
    return (i == 3 && j == 3) || (i == 5 && j == 4) ? 1.0 : -9.0e29;
  };
}

std::size_t count(std::string_view part) {
  std::size_t n = 0;
  for (const std::string& c : calls()) n += c.find(part) != std::string::npos;
  return n;
}
std::size_t count_prefix(std::string_view prefix) {
  std::size_t n = 0;
  for (const std::string& c : calls()) n += c.rfind(prefix, 0) == 0;
  return n;
}
std::size_t count_text(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

class FinalOutputs : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    go::domains_2d().reset();
    calls().clear();
    install_recorders();
  }
  void TearDown() override {
    mo::final_output_writers().reset();
    go::domains_2d().reset();
    calls().clear();
    CoreServicesTest::TearDown();
  }
  // One zone with XMDF output; time outputs with two cut-offs.
  static mo::FinalRun run() {
    mo::FinalRun r;
    r.zones.resize(1);
    r.zones[0].xmdf = true;
    r.zones[0].peak_h = r.zones[0].peak_v = true;
    r.time_outputs = true;
    r.n_cutoffs = 2;
    return r;
  }
};

// The time passes, by their cut-off index and member, as the dataset steps of zone 0 show.
std::vector<std::string> time_passes() {
  std::vector<std::string> p;
  for (const std::string& c : calls())
    if (c.rfind("step1", 0) == 0 && c.find(" k") != std::string::npos && c.find("tmax") == std::string::npos)
      p.push_back(c.substr(c.find(" k") + 1));
  return p;
}

TEST_F(FinalOutputs, ClassicMaximaMakeTwoNPlusTwoTimePasses) {
  mo::write_final_map_output(run(), true);
  EXPECT_EQ(time_passes(), (std::vector<std::string>{"k1v1", "k2v1", "k1v2", "k2v2", "k3v1", "k3v2"}));
  // The cut-off passes hand over the cells that reached it, over the 3 x 2 window (rows
  // fastest): (3, 3) and (5, 4). The times of peak carry no flags.
  EXPECT_EQ(count("step1[100001] t22 z0 d1 tom k1v1"), 1U);
  EXPECT_EQ(count("step1 t22 z0 d1 tom k3v1"), 1U);
  // Every type has maxima under the classic scheme, each written by the per-domain writer
  // with the second corner field (METHOD B or C).
  EXPECT_EQ(count("dat2 t"), 100U + 6U);
  EXPECT_EQ(count_prefix("corners 1"), 1U);
  EXPECT_EQ(count_prefix("request22 99"), 6U);
}

TEST_F(FinalOutputs, GridSolverWithoutTrackingSkipsThePeakVelocityPass) {
  mo::FinalRun r = run();
  r.solver_select = 2;
  r.n_user_tmax = 1;
  r.hazard_slot_count = 1;
  mo::write_final_map_output(r, true);
  EXPECT_EQ(time_passes().size(), 5U);  // 2n + 1
  EXPECT_EQ(out().find("Processing time of maximum"), std::string::npos) << out();
  EXPECT_EQ(count("tmax"), 0U);
  r.track_time = true;
  calls().clear();
  mo::write_final_map_output(r, true);
  EXPECT_EQ(time_passes().size(), 6U);
}

TEST_F(FinalOutputs, TimesOfMaximumAndTheGuxZone) {
  mo::FinalRun r = run();
  r.track_time = true;
  r.n_user_tmax = 2;
  r.hazard_slot_count = 1;
  r.zones.resize(2);
  r.zones[1].xmdf = true;
  r.zones[1].gux_high_res = true;
  mo::write_final_map_output(r, true);
  const std::string text = out();
  EXPECT_EQ(count_text(text, "Processing time of maximum user selected output (E, BSS, SP)\n"), 1U);
  EXPECT_EQ(count_text(text, "Processing time of maximum hazards\n"), 1U);
  // One line per pass and GUX zone; the dataset steps still run, the domain writers do not.
  EXPECT_EQ(
      count_text(text, "Time of maximum user selected output (E, BSS, SP) not available for GUX High Res\n"),
      2U);
  EXPECT_EQ(count_text(text, "Time of maximum hazard not available for GUX High Res\n"), 1U);
  EXPECT_EQ(count("step1 t22 z1 d1 tom tmax1"), 1U);
  EXPECT_EQ(count("step1 t22 z1 d1 tom tmaxhz1"), 1U);
  EXPECT_EQ(count(" t22 z1 d1 tom tmax"), 2U + 1U);  // the steps only
  EXPECT_EQ(count("dat2 t22 z0 d1 tom tmax2"), 1U);
  // Zone 0 is made current before the derived values of every time-of-maximum pass.
  const auto& c = calls();
  for (std::size_t k = 0; k + 1 < c.size(); ++k) {
    if (c[k].rfind("request22", 0) == 0) {
      EXPECT_EQ(c[k + 1], "zone 0");
    }
  }
}

TEST_F(FinalOutputs, CellCentredAndKmoValuesOfTheRequestedTypes) {
  mo::FinalRun r = run();
  r.time_outputs = false;
  r.preprocess = true;
  r.solver_select = 2;
  r.zones[0].cc = true;
  r.zones[0].kmo = true;
  r.zones[0].kmo_statistics = 2;  // minima only: no KMO maxima
  for (int t : {1, 5, 22, 41}) r.zones[0].requests[static_cast<std::size_t>(t)] = true;
  r.hazard_slot_count = 1;
  r.hazard_ids[1] = 0;
  mo::write_final_map_output(r, true);
  EXPECT_EQ(count("derive t"), 2U);  // water level and Z0; Manning n is not tracked, 22 never
  EXPECT_EQ(count("cc t1 "), 1U);
  EXPECT_EQ(count("cc t41 "), 1U);
  EXPECT_EQ(count_prefix("kmo"), 0U);
  EXPECT_EQ(count_prefix("preprocess"), 1U);
  // The grid solver's corner field is the first.
  EXPECT_EQ(count("dat1 t1 "), 1U);
  EXPECT_EQ(count("dat2"), 0U);
}

struct FilterCase {
  const char* name;
  std::int32_t solver;
  bool fast;
  std::int32_t hazard_id;
  std::vector<int> written;  // of 1..100 in the per-type write stage
};
class FinalFilter : public FinalOutputs, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FinalFilter, TypesWithTrackedMaxima) {
  const FilterCase& c = GetParam();
  mo::FinalRun r = run();
  r.solver_select = c.solver;
  r.fast_engine = c.fast;
  r.hazard_slot_count = 2;
  r.hazard_ids = {0, c.hazard_id, 10};
  std::vector<int> written;
  for (int t = 1; t <= 100; ++t)
    if (mo::final_type_passes(t, r, true)) written.push_back(t);
  EXPECT_EQ(written, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinalFilter,
    ::testing::Values(FilterCase{"grid_negative_hazard", 2, false, -3, {1, 2, 3, 9, 12, 23, 24, 42, 51, 100}},
                      FilterCase{"quadtree_hazard_5", 3, false, 5, {1, 2, 3, 9, 12, 23, 24, 41, 42, 51, 100}},
                      FilterCase{"fast_engine_hazard_5", 2, true, 5, {1, 2, 3, 12, 42, 51, 100}},
                      FilterCase{"fast_engine_hazard_0", 2, true, 0, {1, 2, 3, 12, 41, 42, 51, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinalOutputs, MinimaWithTheClassicSchemeOnly) {
  mo::FinalRun r = run();
  r.preprocess = true;
  // The solver libraries (the grid solver, the quadtree solver and the fast engine) keep no
  // minima.
  for (std::int32_t solver : {2, 3}) {
    r.solver_select = solver;
    mo::write_final_map_output(r, false);
    EXPECT_TRUE(calls().empty()) << solver;
  }
  r.solver_select = 1;
  r.fast_engine = true;
  mo::write_final_map_output(r, false);
  EXPECT_TRUE(calls().empty());
  r.fast_engine = false;
  r.zones[0].kmo = true;
  mo::write_final_map_output(r, false);
  // Two passes: the dataset steps with the domain writers of every type and the KMO minima
  // in the first; the second preprocesses only, as it writes no values, it opens no
  // dataset step (a step head without values would corrupt the .dat files).
  EXPECT_EQ(count_prefix("step-1 "), 100U);
  EXPECT_EQ(count("step-1 t7 z0 d1 min tom"), 0U);
  EXPECT_EQ(count_prefix("dat2"), 100U);
  EXPECT_EQ(count("tom"), 1U);  // the second pass's preprocessing
  EXPECT_EQ(count_prefix("kmo_min"), 100U);
  EXPECT_EQ(count_prefix("preprocess"), 2U);
}

TEST_F(FinalOutputs, AWriterMissingFromTheBuildEndsTheRun) {
  mo::final_output_writers().kdwrguxf_dat_results = nullptr;
  const std::string text = fatal_console_text(out_, [] { mo::write_final_map_output(run(), true); });
  EXPECT_NE(text.find("ERROR 0090 - The per-domain map writer is not available in this build."),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
