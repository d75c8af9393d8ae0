// The quadtree boundary records: tables made from the counts, records sized one by one.

#include <gtest/gtest.h>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_mesh.h"
#include "quadtree_results/qt_bc_tables.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace qr = quadtree_results;

// The mesh model and the table state are shared by every test, so both are cleared before and
// after each one; counts or records left behind would change what the next test allocates.
class QtBcTables : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    qt_model().reset();
    qr::qt_bc_table_state().reset();
  }
  void TearDown() override {
    qt_model().reset();
    qr::qt_bc_table_state().reset();
    GisTest::TearDown();
  }
};

TEST_F(QtBcTables, TablesFollowTheCountsAndRecordsTheirSizes) {
  qr::QtBcTableState& s = qr::qt_bc_table_state();
  // The counts are set by hand here, where a model run takes them from the sizing form of the
  // reader.
  s.n_rf = 1;
  s.n_ht = 2;
  s.n_hq = 1;
  // The 7 passed in is replaced by 0 once tables are made.
  EXPECT_EQ(qr::ortis_allocate_bc_tables(7), 0);
  const cell_selection::QtModel& q = qt_model();
  EXPECT_TRUE(q.sa.empty());  // no SA boundaries: no table
  EXPECT_EQ(q.rf.size(), 1u);
  EXPECT_EQ(q.ht.size(), 2u);
  // The current record number counts from 1, so 2 fills ht[1] and leaves ht[0] without cells.
  s.cur_ht = 2;
  qr::ortis_allocate_ht(3, 0);  // a boundary of no values: empty series
  EXPECT_EQ(q.ht[1].cells.size(), 3u);
  EXPECT_EQ(q.ht[1].series.n, 0);
  EXPECT_TRUE(q.ht[1].series.time.empty());
  EXPECT_TRUE(q.ht[0].cells.empty());
  qr::ortis_allocate_hq_curve(1, 4);
  EXPECT_EQ(q.hq[0].npts, 4);
  EXPECT_EQ(q.hq[0].curve.n, 4);
  EXPECT_EQ(q.hq[0].curve.flow.size(), 4u);
  // With nothing to make the status comes back as given.
  s.reset();
  EXPECT_EQ(qr::ortis_allocate_bc_tables(7), 7);
}

TEST_F(QtBcTables, TheSaLineAndTheRecordsOutsideTheTable) {
  qr::QtBcTableState& s = qr::qt_bc_table_state();
  s.n_sa = 2;
  s.n_hq = 1;
  ASSERT_EQ(qr::ortis_allocate_bc_tables(0), 0);
  s.cur_sa = 1;
  qr::ortis_allocate_sa(12, 5);
  // The numbers are right-aligned: 13 blanks and "1" fill 14 places, 8 and "12" fill 10.
  EXPECT_NE(out().find("Allocating memory for SA boundary number: " + std::string(13, ' ') + "1 number of cells: " +
                       std::string(8, ' ') + "12 number of timeseries values: " + std::string(9, ' ') + "5"),
            std::string::npos)
      << out();
  EXPECT_EQ(qt_model().sa[0].series.value.size(), 5u);
  // One past the two records counted, so the call must end the run.
  s.cur_sa = 3;
  EXPECT_NE(fatal([] { qr::ortis_allocate_sa(12, 5); })
                .find("Should not be here [Allocating Quadtree SA number: 3, boundary has 12 cells]"),
            std::string::npos);
  // Record 1 exists, so the zero count alone is refused, unlike the HT series above.
  EXPECT_NE(fatal([] { qr::ortis_allocate_hq_curve(1, 0); }).find("Should not be here [nval=0]"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
