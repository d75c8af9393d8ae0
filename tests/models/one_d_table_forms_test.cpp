// The creek's 1D csv tables in two further forms, through a check run, read back from the
// table check file: upstream an XZ section (X 0, 5, 15, 20 m; Z 10, 8, 8, 10 m) whose two
// bank points carry a relative resistance of 2, downstream a CS table of widths 0, 10 and
// 20 m at 8, 9 and 10 m.
//
// By hand, at the top level of 10 m: each bank panel is split at its middle, the half at the
// bank (2.5 m wide, 0 to 1 m deep, 1.25 m2) taking the bank's factor and the half at the bed
// (2.5 m, 1 to 2 m deep, 3.75 m2) the bed's. The total area is 2 x 5 + 10 x 2 = 30 m2 and the
// width 20 m; the effective area, each half's area divided by its factor, is
// 2 x (1.25 / 2 + 3.75) + 20 = 28.75 m2, over an effective width of
// 2 x (2.5 / 2 + 2.5) + 10 = 17.5 m. "Flow Area == Effective" (the default) lists the
// effective width and area, "Flow Area == Total" the total area alone; the channel's table
// keeps the flow width of 17.5 m either way and takes the area chosen, 28.75 or 30 m2.
//
// The CS table's bed width of 0 is raised to 0.001 m, except under the defaults before 2011,
// which keep the widths as given.

#include <gtest/gtest.h>

#include <algorithm>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct TableCheck {
  std::vector<std::string> lines;
  // The lines after `title`, up to the next empty line.
  std::vector<std::string> block(const std::string& title) const {
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(title, 0) == 0; });
    std::vector<std::string> out;
    if (it == lines.end()) return out;
    for (++it; it != lines.end() && !it->empty(); ++it) out.push_back(*it);
    return out;
  }
};

TableCheck check_run(const std::string& name) {
  const ModelRun r = run_model("one_d_creek", "model/" + name + ".kcf");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  return {r.lines("model/check/" + name + "_1d_ta_tables_check.csv")};
}

TEST(OneDTableForms, FlowAreaChoosesTheXzSectionsEffectiveOrTotalArea) {
  struct Case {
    const char* name;
    const char* header;
    const char* top;  // the row at 10 m, after the points' columns
    const char* area;
  };
  for (const Case& c : {Case{"forms", "\"Width\",\"Eff Width\",\"Eff Area\"",
                             "  10.000,   2.000,    20.000,    17.500,       28.75,", "28.75"},
                        Case{"forms_total", "\"Width\",\"Total Area\"", "  10.000,   2.000,    20.000,       30.00,",
                             "30.00"}}) {
    const TableCheck t = check_run(c.name);
    const std::vector<std::string> xz = t.block("\"Section XS00001 [XZR from Cols 1,2,3 in tables/xs_creek_r.csv]\"");
    ASSERT_EQ(xz.size(), 22u) << c.name;  // the header and 21 levels of 0.1 m
    EXPECT_NE(xz[0].find(c.header), std::string::npos) << c.name << "\n" << xz[0];
    EXPECT_EQ(xz.back().rfind(std::string(",,,,,") + c.top, 0), 0u) << c.name << "\n" << xz.back();
    // The channel takes the section's flow area.
    const std::vector<std::string> channel = t.block("Channel C1 based on XS00001 (100%).");
    ASSERT_EQ(channel.size(), 22u) << c.name;
    EXPECT_EQ(channel.back().rfind(std::string("  10.000,   2.000,    20.000,    17.500,       ") + c.area + ",", 0), 0u)
        << c.name << "\n" << channel.back();
  }
}

TEST(OneDTableForms, ACsTablesBedWidthIsRaisedToAMillimetreFromThe2011Defaults) {
  struct Case {
    const char* name;
    const char* bed;
  };
  for (const Case& c : {Case{"forms", "   8.000,   0.000,     0.001,     0.001,        0.00,"},
                        Case{"forms_pre2011", "   8.000,   0.000,     0.000,     0.000,        0.00,"}}) {
    const TableCheck t = check_run(c.name);
    for (const std::string title : {"\"Section XS00002 [CS from Cols 1,2 in tables/cs_creek.csv]\"",
                                    "Channel C2 based on XS00002 (100%)."}) {
      const std::vector<std::string> cs = t.block(title);
      ASSERT_EQ(cs.size(), 4u) << c.name << " " << title;
      EXPECT_EQ(cs[1].rfind(c.bed, 0), 0u) << c.name << "\n" << cs[1];
      EXPECT_EQ(cs[3].rfind("  10.000,   2.000,    20.000,    20.000,       20.00,", 0), 0u) << c.name << "\n" << cs[3];
    }
  }
}

}  // namespace
}  // namespace kivran::testing
