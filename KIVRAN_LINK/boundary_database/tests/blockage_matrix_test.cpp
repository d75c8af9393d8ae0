// The blockage matrix file: events converted to ARIs, its report, and the files it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "boundary_database/blockage_matrix.h"
#include "core/terminator.h"
#include "core_services_test.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;

class BlockageTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    bd::blockage_matrix().reset();
  }
  std::string write(const std::string& text) {
    std::ofstream(path("m.csv")) << text;
    return path("m.csv");
  }
  std::string ends(const std::string& file, bd::BlockageSettings s) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    const std::size_t before = out_.str().size();
    bool ended = false;
    try {
      bd::read_blockage_matrix(file, 0, s);
    } catch (const core::ProcessExit&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << "the run did not end";
    return out_.str().substr(before);
  }
};

TEST_F(BlockageTest, AepMatrixWithPmfBecomesAscendingAris) {
  const std::string file =
      (std::filesystem::path(KIVRAN_TEST_DATA) / "series33_blockage" / "aep_matrix.csv").string();
  bd::read_blockage_matrix(file, 0, {true, 10000.0});
  const bd::BlockageMatrix& m = bd::blockage_matrix();
  ASSERT_EQ(m.event_count, 4);
  ASSERT_EQ(m.category_count, 3);
  EXPECT_EQ(m.category_labels, (std::vector<std::string>{"Cat A", "Cat_B", "Inlet, small"}));
  EXPECT_EQ(m.event_labels, (std::vector<std::string>{"50", "10", "1", "PMF"}));
  EXPECT_NEAR(m.event_ari[0], 1.443, 5e-4);
  EXPECT_NEAR(m.event_ari[1], 9.491, 5e-4);
  EXPECT_NEAR(m.event_ari[2], 99.499, 5e-4);
  EXPECT_EQ(m.event_ari[3], 10000.0);
  EXPECT_EQ(m.value(3, 2), 50.0);
  EXPECT_EQ(m.value(4, 3), 100.0);
  EXPECT_NE(out().find("Using \"Blockage Return Period == AEP\""), std::string::npos);
  EXPECT_NE(out().find("Found PMF in matrix.\n\nFound 4 AEP values and 3 blockage categories in matrix.\n"
                       "Category,Cat A,Cat_B,Inlet, small\n"
                       "50.0       0.0      10.0      25.0\n"
                       "10.0      10.0      20.0      50.0\n"
                       "1.0      15.0      50.0     100.0\n"
                       "0.0      25.0      50.0     100.0\n"),
            std::string::npos)
      << out();
}

TEST_F(BlockageTest, FirstLineThatIsDataIsAlsoTheHeader) {
  bd::read_blockage_matrix(write("1 5 6\n2 7 8\n5 9 10\n"), 0, {false, 0});
  const bd::BlockageMatrix& m = bd::blockage_matrix();
  EXPECT_EQ(m.category_labels, (std::vector<std::string>{"5", "6"}));
  ASSERT_EQ(m.event_count, 2);
  EXPECT_EQ(m.event_ari, (std::vector<double>{2, 5}));
  EXPECT_EQ(m.value(2, 2), 10.0);
  EXPECT_NE(out().find("Found 2 ARI values and 2 blockage categories in matrix.\nCategory,5,6\n2.0       7.0       8.0\n"),
            std::string::npos);
}

TEST_F(BlockageTest, FaultyFilesEndTheRun) {
  std::string many_rows = "ARI,A,B\n";
  for (int k = 1; k <= 101; ++k) many_rows += std::to_string(k) + ",1,2\n";
  std::string wide = "AEP";
  std::string wide_row = "50";
  for (int k = 0; k < 101; ++k) {
    wide += ",C" + std::to_string(k);
    wide_row += ",1";
  }
  struct Case {
    const char* label;
    std::string text;
    bool aep;
    double pmf_ari;
    std::string message;
  } cases[] = {
      {"ascending aeps", "AEP,A,B\n1,1,2\n10,3,4\n50,5,6\n", true, 0,
       "ERROR 1609 - ARI / AEP data not in ascending order of event magnitude.\nValues: "},
      {"equal aris", "ARI,A,B\n10,1,2\n10,3,4\n", false, 0, "ERROR 1609 - ARI / AEP data not in ascending order"},
      {"two numbers", "ARI,A\n10,1\n", false, 0, "ERROR 1605 - Expecting at least three columns of data in matrix file."},
      {"text in first row", "ARI,A,B\n10,x,2\n", false, 0, "ERROR 1605"},
      {"too many categories", wide + "\n" + wide_row + "\n", true, 0,
       "ERROR 1606 - Number of blockage categories exceeds maximum of: 100\n"},
      {"no data", "title\nARI,A,B\n", false, 0,
       "ERROR 1604 - Reached end of file, " + path("m.csv") + ", whilst looking for values in first column."},
      {"pmf without ari", "ARI,A,B\n10,1,2\nPMF,3,4\n", false, 0,
       "ERROR 1608 - PMF defined in matrix but has not been assigned an ARI with \"Blockage PMF ARI == \""},
      {"pmf in the middle", "ARI,A,B\n10,1,2\nPMF,3,4\n100,5,6\n", false, 1e4,
       "ERROR 1607 - Expecting PMF to be last entry in matrix."},
      {"short row", "ARI,A,B\n10,1,2\n20,3\n", false, 0, "ERROR 1610 - Reading from Blockage matrix file. Line:\n20,3"},
      {"blank line after data", "ARI,A,B\n10,1,2\n\n", false, 0, "ERROR 1610 - Reading from Blockage matrix file."},
      {"label not a number", "ARI,A,B\n10,1,2\nbig,3,4\n", false, 0, "ERROR 1610 - Reading from Blockage matrix file. Line:\nbig,3,4"},
      {"more than 100 events", many_rows, false, 0, "ERROR 1629 - Number of events in blockage matrix exceeds maximum of: 100"},
      {"aep of 100", "AEP,A,B\n100,1,2\n50,3,4\n", true, 0, "ERROR 1621 - AEP must be greater than 0 and less than 100"},
      {"aep of 0", "AEP,A,B\n50,1,2\n0,3,4\n", true, 0, "ERROR 1621 - AEP must be greater than 0 and less than 100"},
  };
  for (const Case& c : cases) {
    const std::string said = ends(write(c.text), {c.aep, c.pmf_ari});
    EXPECT_NE(said.find(c.message), std::string::npos) << c.label << ":\n" << said;
    EXPECT_EQ(bd::blockage_matrix().event_count, 0) << c.label;  // nothing half-read is kept
  }
}

}  // namespace
}  // namespace kivran::testing
