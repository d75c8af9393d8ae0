// Cells a geometry file names at the edges of a 20 by 10 domain, checked through the console
// program under each "Check Inside Grid" setting: one cell before the grid's first row is
// inside, none after its last row or column.

#include <gtest/gtest.h>

#include "model_run.h"

namespace kivran::testing {
namespace {

constexpr const char* kBeforeFirst = "2002 - Specified Read KGA cell at [-1;05] outside grid limits of [20;10]";
constexpr const char* kAfterLast = "2002 - Specified Read KGA cell at [21;10] outside grid limits of [20;10]";
constexpr const char* kBeyondColumns = "2002 - Specified Read KGA cell at [07;11] outside grid limits of [20;10]";

TEST(OutsideCells, WarningsNameEachOutsideCellAndTheRunGoesOn) {
  const ModelRun r = run_model("outside_cells", "warning.kcf", "-b -nmb -t");
  EXPECT_EQ(r.status, 0) << r.console;
  const std::string klf = r.text("warning.klf");
  for (const char* m : {kBeforeFirst, kAfterLast, kBeyondColumns})
    EXPECT_NE(klf.find(std::string("WARNING ") + m), std::string::npos) << m << "\n" << klf;
  EXPECT_EQ(klf.find("[00;05] outside"), std::string::npos);
  EXPECT_EQ(klf.find("[20;10] outside"), std::string::npos);
  EXPECT_EQ(r.console.find("ERROR 2002"), std::string::npos);
}

TEST(OutsideCells, ErrorsByDefault) {
  const ModelRun r = run_model("outside_cells", "error.kcf", "-b -nmb -t");
  const std::string klf = r.text("error.klf");
  for (const char* m : {kBeforeFirst, kAfterLast, kBeyondColumns})
    EXPECT_NE(klf.find(std::string("ERROR ") + m), std::string::npos) << m << "\n" << klf;
  EXPECT_NE(klf.find("ERRORS were found."), std::string::npos);
  // Each message lies at the centre of the cell it names, x along the columns from 1000 and
  // y along the rows from 2000 in 5 m cells.
  const std::string csv = r.text("error_messages.csv");
  EXPECT_NE(csv.find(" 2002, 1,        1022.500,        1992.500,\"ERROR " + std::string(kBeforeFirst)),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find(" 2002, 1,        1047.500,        2102.500,\"ERROR " + std::string(kAfterLast)),
            std::string::npos);
  EXPECT_NE(csv.find(" 2002, 1,        1052.500,        2032.500,\"ERROR " + std::string(kBeyondColumns)),
            std::string::npos);
}

TEST(OutsideCells, OffSaysNothing) {
  const ModelRun r = run_model("outside_cells", "off.kcf", "-b -nmb -t");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find(" 2002 - "), std::string::npos) << r.console;
}

}  // namespace
}  // namespace kivran::testing
