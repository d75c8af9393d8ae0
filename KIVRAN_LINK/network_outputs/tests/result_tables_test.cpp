// The end-of-run 1D text tables of the results file and the numeric dump, written for a small
// network and compared with golden files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exit_state.h"
#include "core/text.h"
#include "core/units.h"
#include "core_services_test.h"
#include "geometry_control/report_lines.h"
#include "golden.h"
#include "kivran/real.h"
#include "network_outputs/result_tables.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;

// The report tables by time belong to their own writer: here each call leaves a line naming it.
int g_jof = 0;
void marker_table(const no::ReportTableCall& c) {
  // g_jof must be the open results unit by now; run() sets it before the tables are written. A
  // line reads, for example, "[table] title|label| 3 channels".
  core::write_unit_line(g_jof, "[table] " + std::string(c.title) + "|" + std::string(c.label) + "| " +
                                   std::to_string(c.list.n) + (c.channels ? " channels" : " nodes"));
}

// Channels c1 (n1 -> n2), channel_b (n2 -> n3), c3 (n2 -> n3) over two output times.
struct Network {
  std::vector<std::string> channel_ids{"c1", "channel_b", "c3"}, node_ids{"n1", "n2", "n3"};
  std::vector<std::int32_t> us{1, 2, 2}, ds{2, 3, 3};
  std::vector<double> times{0, 5400};
  // Each row of three holds one output time, so v gives channel_b 1.25 at 0 s and 1.5 at 5400 s;
  // the 3 passed with each series below is that row width.
  std::vector<real> v{0.5f, 1.25f, 2, 0.75f, 1.5f, 2.5f}, q{3.5f, 3.5f, 3.5f, 4, 4, 4}, iq{0, 0, 0, 100, 100, 100},
      h{1, 2, 3, 1.5f, 2.5f, 3.5f}, mb{0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f};
  std::vector<real> xv{0.1f, 0.2f, 0.3f, 1.1f, 2.2f, 3.3f};
  std::vector<double> xt{0, 0, 0, 5400, 3600, 5400};
  std::vector<std::string> xm{"A ", "B ", "  ", "C ", "D ", "E "};
  // The node list names only n3 and n1, in that order, so the node tables are asked for a choice
  // of nodes and not the whole network.
  std::vector<std::int32_t> channels{1, 2, 3}, positions{1, 2, 3}, nodes{3, 1}, node_pos{3, 1};
  std::vector<std::uint8_t> flag{1, 0, 1};
  std::vector<std::int32_t> group{1, 0, 3};
  // Again one row per output time, with a column per group. Group 2's column (11 and 11.5) belongs
  // to no channel, because channel_b has flag 0 and group 0.
  std::vector<real> level{10, 11, 12, 10.5f, 11.5f, 12.5f}, width{1, 2, 3, 1.5f, 2.5f, 3.5f};
  std::vector<std::int32_t> at_node{1, 0, 1, 2, 2, 3};
  std::vector<double> cval{1, 2, 3}, nser{1, 2, 3, 4, 5, 6}, cser{-1, -2, -3, -4, -5, -6};
  no::Results1d r;
  Network() {
    r.n_channels = 3;
    r.n_nodes = 3;
    r.n_times = 2;
    r.times = times;
    r.channel_ids = channel_ids;
    r.node_ids = node_ids;
    r.us_node = us;
    r.ds_node = ds;
    r.velocity = {v, 3};
    r.flow = {q, 3};
    r.integral = {iq, 3};
    r.head = {h, 3};
    r.mass_error = {mb, 3};
    r.velocity_x = r.flow_x = r.integral_x = r.head_x = {xv, xt, xm, 3};
    r.channel_list = {channels, positions, 3};
    r.node_list = {nodes, node_pos, 2};
    // The 2 counts the flagged channels, c1 and c3; the 3 is the row width, which has to reach the
    // highest group number.
    r.varying = {flag, group, level, width, 2, 3};
    r.dump = {300, 2, 2, at_node, cval, nser, cser};
    r.run_title = "Small network";
  }
};

class ResultTables : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    geometry_control::report_lines().reset();
    // The writer hook outlives the test, so the one in place is kept and TearDown puts it back,
    // also after a test that sets its own.
    previous_ = no::set_report_table_writer(&marker_table);
  }
  void TearDown() override {
    no::set_report_table_writer(previous_);
    CoreServicesTest::TearDown();
  }
  // Opens the units named in r, writes the tables and closes the units before returning the path,
  // so that callers read finished files. The dump gets the same path with ".dump" added, and only
  // when dump_on is set.
  std::string run(no::Results1d& r, const std::string& name) {
    core::open_unit(r.results_unit, "O ", path(name), 0);
    g_jof = r.results_unit;
    if (r.dump_on) core::open_unit(r.dump_unit, "O ", path(name + ".dump"), 0);
    no::write_1d_result_tables(r);
    core::close_unit(r.results_unit);
    if (r.dump_on) core::close_unit(r.dump_unit);
    return path(name);
  }
  no::ReportTableWriter previous_ = nullptr;
};

TEST_F(ResultTables, MetricTablesWithIntegralsAndDump) {
  Network n;
  n.r.integral_on = true;
  n.r.dump_on = true;
  const std::string jof = run(n.r, "metric.jof");
  expect_golden(jof, "metric.jof");
  expect_golden(jof + ".dump", "metric.jof.dump");
}

TEST_F(ResultTables, UsUnitsWithoutIntegrals) {
  Network n;
  n.r.us_units = true;
  const std::string text = read_text(run(n.r, "us.jof"));
  EXPECT_NE(text.find("[table] VELOCITIES IN CHANNELS (ft/s)   | more   | 3 channels"), std::string::npos);
  EXPECT_NE(text.find(" MAXIMUM AND MINIMUM VOLUME FLOWS,   CUSECS       Small network"), std::string::npos);
  EXPECT_NE(text.find("VARYING CHANNEL GEOMETRY ( FEET )"), std::string::npos);
  // integral_on is left unset here. The marker lines carry the titles too, so this also covers the
  // tables by time.
  EXPECT_EQ(text.find("INTEGRAL"), std::string::npos);
}

TEST_F(ResultTables, PagesAndBlocks) {
  // Five flagged groups: groups 1 to 4 on one page, then group 5.
  Network n;
  std::vector<std::string> ids;
  std::vector<std::uint8_t> flag(300, 0);
  // Each channel gets position 1, while the series and extremes taken over from Network still have
  // only three columns.
  std::vector<std::int32_t> group(300, 0), list(300), pos(300, 1);
  for (int c = 0; c < 300; ++c) {
    ids.push_back("ch" + std::to_string(c + 1));
    list[static_cast<std::size_t>(c)] = c + 1;
  }
  for (int g = 1; g <= 5; ++g) {
    // Index g is channel g + 1, so ch2 to ch6 are flagged and the rest stay at group 0.
    flag[static_cast<std::size_t>(g)] = 1;
    group[static_cast<std::size_t>(g)] = g;
  }
  // Two output times by five groups make the 10 values.
  std::vector<real> level(10, 1), width(10, 2);
  n.r.n_channels = 300;
  n.r.channel_ids = ids;
  n.r.channel_list = {list, pos, 300};
  n.r.varying = {flag, group, level, width, 5, 5};
  std::vector<std::int32_t> us(300, 1), ds(300, 2);
  n.r.us_node = us;
  n.r.ds_node = ds;
  const std::string text = read_text(run(n.r, "pages.jof"));
  std::size_t pages = 0, blocks = 0;
  for (std::size_t at = text.find("VARYING CHANNEL GEOMETRY"); at != std::string::npos;
       at = text.find("VARYING CHANNEL GEOMETRY", at + 1))
    ++pages;
  // The line break and single blank in the search text keep the "VARYING CHANNEL GEOMETRY"
  // headings out of this count.
  for (std::size_t at = text.find("\n CHANNEL "); at != std::string::npos; at = text.find("\n CHANNEL ", at + 1)) ++blocks;
  EXPECT_EQ(pages, 2u);
  EXPECT_EQ(blocks, 4u);  // 250 and 50 columns in each of the two channel extremes tables
  // Columns are 13 wide for ids of up to 12 characters.
  EXPECT_NE(text.find("\n CHANNEL " + std::string(9, ' ') + "ch1 " + std::string(9, ' ') + "ch2 "), std::string::npos);
}

// Without a writer of its own the tables go to the results file's report table by time.
TEST_F(ResultTables, ReportTablesByTimeInTheResultsFile) {
  // Takes out the marker that SetUp put in; the last check below confirms that no marker line was
  // written.
  no::set_report_table_writer(nullptr);
  Network n;
  const std::string text = read_text(run(n.r, "tables.jof"));
  EXPECT_NE(text.find("VELOCITIES IN CHANNELS (m/s)"), std::string::npos) << text;
  EXPECT_NE(text.find("channel_b"), std::string::npos);
  EXPECT_NE(text.find("HEADS AT NODES (m)"), std::string::npos);
  EXPECT_EQ(text.find("[table]"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
