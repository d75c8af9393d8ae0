// A creek in its floodplain run as a check: two open channels whose sections come from
// table-link lines, a box culvert between them and a broad-crested weir at the outlet, both banks linked to
// the floodplain by HX lines with CN connections at their ends. The 1D network is counted
// and sized from the layers, with an inflow and a tail level from the boundary database,
// then read by the set-up into tables of those sizes and taken through its checks: the
// nodes' storage from the channels' sections, and the boundaries read from the database.

#include <gtest/gtest.h>

#include "model_run.h"

namespace kivran::testing {
namespace {

TEST(OneDCreek, TheNetworkItsSectionsAndItsBankLinksAreFoundAndSized) {
  const ModelRun r = run_model("one_d_creek", "model/creek.kcf", "-b -nmb -t");
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_NE(r.status, 0);
  for (const char* line : {
           "Trying to read XZ data from columns: 1,2 in tables/xs_creek.csv",
           "Found     2 new cross-section, nodal area and/or bridge objects.  Total found:     2",
           "Allocating temporary memory for a total of 2 table link objects.  Maximum number of line vertices is 2",
           " Found 4 new JOLDA channels.  Maximum cross-section table size thus far: 21",
           " Found 5 JOLDA nodes to be created.",
           "Allocating space for a total of 5 nodes, 4 channels and 0 connectors.",
           " HX boundaries automatically detected from KIVRAN",
           "     1 HT boundaries with a maximum table size of    2",
           "     1 QT boundaries with a maximum table size of    4",
           "Found a total of 5 1D nodes.  5 JOLDA nodes and 0 external 1D scheme nodes.",
           // The set-up's reading pass stores what the counting found.
           " Read JOLDA cross-section, nodal area and/or bridge objects     1 to     2 of     2.",
           " Read 4 JOLDA channels.",
           " Created 5 new JOLDA nodes.",
           "Interpolating any missing cross-section properties...",
           "Checking manholes...",
           "Reading/Calculating nodal storage (NA) tables...",
           // Each of the five nodes takes its storage from the creek, culvert and weir sections.
           "........Finished.",
           "JOLDA BC #    1 of    2 was a \"QT\" at Node C1.1 with 4 points from \"inflow\" in bc_dbase/bc_dbase.csv",
           "JOLDA BC #    2 of    2 was a \"HT\" at Node W1.2 with 2 points from \"tail\" in bc_dbase/bc_dbase.csv",
           "Finished reading JOLDA BCs.  Unread BCs =    0",
           "Checking HT boundaries...",
           "Checking QT boundaries...",
           "...Finished checking boundary condition data.",
           // The structures phase lists the channel properties, and the set-up ends.
           "Found 0 VPOs connected to 1D network.",
           "...Finished Setting Up 1D",
       })
    EXPECT_TRUE(contains_line(lines, line)) << line << "\n" << r.console;
  EXPECT_EQ(r.console.find("ERROR 1353"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("ERROR 1021"), std::string::npos) << r.console;  // each table's channel is of its kind
}

}  // namespace
}  // namespace kivran::testing
