// M and QO channels' matrix files and variable weirs' tables read from small CSV files beside
// a layer: the counting pass's sizes, the stored and scaled values, the listing, and every
// fault of the file's shape and of its values that ends the run.

#include <string>
#include <vector>

#include "network_reader/channel_structures.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

constexpr double kTol = 1e-5;

// Flow from the deeper end: positive above the diagonal, negative below it.
constexpr const char* kSquare =
    "h2 down, h1 across\n"
    "1,0,0.5,1\n"
    "0,0,1.0,2.0\n"
    "0.5,-1.0,0,1.0\n"
    "1,-2.0,-1.0,0\n";

class StructureMatrices : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::structure_tables().reset();
    nr::network_1d().allocate(4, 4, 2);
    nr::network_1d().channel_count = 2;
    m_.m = true;
  }
  nr::NwkObject object(const std::string& inlet_type) {
    nr::NwkObject o;
    o.x = {0.0, 10.0};
    o.y = {0.0, 0.0};
    o.a.id = "M1";
    o.a.inlet_type = inlet_type;
    o.a.us_invert = 10;
    o.a.ds_invert = 9;
    o.a.width_or_dia = 2;
    o.layer_folder = dir_.string() + "/";
    return o;
  }
  nr::NwkObject matrix(const std::string& csv) {
    write(dir_ / "csv" / "flow.csv", csv);
    return object("csv\\flow.csv");
  }
  // Both passes over one object, as the reader makes them.
  void both_passes(const nr::NwkObject& o, const nr::NwkTypeFlags& f) {
    nr::read_flow_matrix(o, f, 0, false);
    nr::read_flow_matrix(o, f, 1, true);
  }
  nr::NwkTypeFlags m_;
};

TEST_F(StructureMatrices, SquareMatrixCountedStoredScaledAndListed) {
  nr::NwkObject o =
      matrix(std::string(kSquare) + "\n9,9,9,9\n");  // the block after the blank line is ignored
  o.a.number_of = 3;
  nr::read_flow_matrix(o, m_, 0, false);
  nr::StructureTables& t = nr::structure_tables();
  EXPECT_EQ(t.largest_matrix, 3);
  EXPECT_EQ(t.matrix_channels_counted, 1);
  EXPECT_NE(out().find("Found 3 rows and 3 columns of M Channel Flows."), std::string::npos);
  EXPECT_TRUE(t.matrices.empty());

  nr::read_flow_matrix(o, m_, 1, true);
  const nr::Channel1d& ch = nr::network_1d().channel(1);
  ASSERT_EQ(ch.matrix_number, 1);
  EXPECT_EQ(ch.type, "M");
  const nr::FlowMatrix& m = t.matrices[0];
  EXPECT_EQ(m.rows(), 3);
  EXPECT_EQ(m.cols(), 3);
  EXPECT_NEAR(static_cast<double>(m.crest), 10.0, kTol);
  // The lookups are levels over the crest now; flows and the areas from the width tripled.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(static_cast<double>(m.y1[k]), 10.0 + 0.5 * k, kTol);
    EXPECT_NEAR(static_cast<double>(m.y2[k]), 10.0 + 0.5 * k, kTol);
  }
  EXPECT_NEAR(static_cast<double>(m.q[0][2]), 6.0, kTol);
  EXPECT_NEAR(static_cast<double>(m.q[2][0]), -6.0, kTol);
  EXPECT_NEAR(static_cast<double>(m.area[0][0]), 0.003, kTol);
  EXPECT_NEAR(static_cast<double>(m.area[2][1]), 3.0 * 0.5 * 2.0 * 1.5, kTol);
  const std::string text = out();
  EXPECT_NE(text.find("Read 3 rows and 3 columns of M Channel Flows."), std::string::npos);
  EXPECT_NE(text.find("Checking M channel flow matrix..."), std::string::npos);
  EXPECT_NE(text.find("Final M Channel Matrix Data for M1\nFlows:\nh2, h1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Areas:\nh2, h1\n"), std::string::npos);
}

TEST_F(StructureMatrices, AreaFileAndMultiplier) {
  write(dir_ / "area.csv", "0,0,0.5,1\n0,1,2,3\n0.5,4,5,6\n1,7,8,9\n");
  nr::NwkObject o = matrix("0,0,0.5,1\n0,0,1,2\n0.5,-1,0,1\n1,-2,-1,0\n");  // a multiplier of 0 is 1
  o.a.inlet_type += "|area.csv";
  both_passes(o, m_);
  const nr::FlowMatrix& m = nr::structure_tables().matrices[0];
  EXPECT_NEAR(static_cast<double>(m.q[0][2]), 2.0, kTol);
  EXPECT_NEAR(static_cast<double>(m.area[2][1]), 8.0, kTol);
  EXPECT_NE(out().find("Read 3 rows and 3 columns of M Channel Areas."), std::string::npos);
}

TEST_F(StructureMatrices, QoChannelKeepsItsOpeningsAndTakesFilesAfterItsControl) {
  nr::NwkTypeFlags f;
  f.q = f.o = true;
  write(dir_ / "qo.csv", "1,0,0.5,1\n0,0,0,0\n1,0,1,2\n2,0,2,4\n");
  nr::NwkObject o = object("Gate Control|qo.csv");
  both_passes(o, f);
  const nr::FlowMatrix& m = nr::structure_tables().matrices[0];
  EXPECT_EQ(m.type, "QO");
  EXPECT_NEAR(static_cast<double>(m.y1[2]), 1.0, kTol);   // openings unchanged
  EXPECT_NEAR(static_cast<double>(m.y2[2]), 12.0, kTol);  // heads over the crest
  EXPECT_NE(out().find("h_upstream, Opening"), std::string::npos);
  EXPECT_EQ(nr::network_1d().channel(1).type, "QO");
}

struct MatrixFault {
  const char* name;
  const char* csv;
  bool counting;  // the fault is found by the counting pass
  const char* message;
};

class MatrixFaults : public StructureMatrices, public ::testing::WithParamInterface<MatrixFault> {};

TEST_P(MatrixFaults, EndTheRun) {
  const MatrixFault& c = GetParam();
  const nr::NwkObject o = matrix(c.csv);
  std::string text;
  if (c.counting) {
    text = ends([&] { nr::read_flow_matrix(o, m_, 0, false); });
  } else {
    nr::read_flow_matrix(o, m_, 0, false);
    text = ends([&] { nr::read_flow_matrix(o, m_, 1, true); });
  }
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
  EXPECT_EQ(text.find("Final M Channel"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MatrixFaults,
    ::testing::Values(
        MatrixFault{"TwoByTwo", "1,0,1\n0,0,1\n1,-1,0\n", true,
                    "ERROR 1134 - M channel flow matrix is smaller than 2x2 values.\nRows = 2\nCols = 2"},
        // Items that pass as numbers by their characters but do not read as one: no matrix at all.
        MatrixFault{"UnreadableFirstRow", "1..0,0..5,1..5\n0,0,1,2\n0.5,-1,0,1\n1,-2,-1,0\n", true,
                    "ERROR 1134 - M channel flow matrix is smaller than 2x2 values.\nRows = 0\nCols = 0"},
        MatrixFault{"NotSquare", "1,0,0.5,1,1.5\n0,0,1,2,3\n0.5,-1,0,1,2\n1,-2,-1,0,1\n", true,
                    "ERROR 1135 - M channel flow matrix is not square.\nRows = 3\nCols = 4"},
        MatrixFault{
            "ShortRow", "1,0,0.5,1\n0,0,1,2\n0.5,-1,0\n1,-2,-1,0\n", true,
            "ERROR 1133 - Number of columns in M channel flow matrix not the same as in first row.\nRow = 2\n"
            "Cols = 2"},
        MatrixFault{
            "AroundNotSame", "1,0,0.5,1\n0,0,1,2\n0.6,-1,0,1\n1,-2,-1,0\n", false,
            "ERROR 1140 - M Channel y1 and y2 values around matrix are not the same.\nRow/Col = 2\ny1 = 0.5\n"
            "y2 = 0.6"},
        MatrixFault{"Negative", "1,-0.5,0.5,1\n-0.5,0,1,2\n0.5,-1,0,1\n1,-2,-1,0\n", false,
                    "ERROR 1141 - M Channel y1 and/or y2 values are negative."},
        MatrixFault{"FirstNotZero", "1,0.1,0.5,1\n0.1,0,1,2\n0.5,-1,0,1\n1,-2,-1,0\n", false,
                    "ERROR 1142 - First depth values in M Channel flow matrix must be zero."},
        MatrixFault{"Diagonal", "1,0,0.5,1\n0,0,1,2\n0.5,-1,0.002,1\n1,-2,-1,0\n", false,
                    "ERROR 1143 - M Channel flow values along equal depth diagonal not zero.\nRow/Col = 2\n"
                    "Flow = 0.002"},
        MatrixFault{"PositiveSide", "1,0,0.5,1\n0,0,-1,2\n0.5,-1,0,1\n1,-2,-1,0\n", false,
                    "ERROR 1144 - M Channel flow value on positive flow side is negative.\nRow = 1\nCol = 2\n"
                    "Flow = -1."},
        MatrixFault{"NegativeSide", "1,0,0.5,1\n0,0,1,2\n0.5,-1,0,1\n1,2,-1,0\n", false,
                    "ERROR 1145 - M Channel flow value on negative flow side is positive.\nRow = 3\nCol = 1\n"
                    "Flow = 2."},
        MatrixFault{
            "EqualLookups", "1,0,0.5,0.5\n0,0,1,2\n0.5,-1,0,1\n0.5,-2,-1,0\n", false,
            "ERROR 1047 - M Channel Row 1 lookup values are not ascending.\nVal 1 = 0.5\nVal 2 = 0.5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StructureMatrices, SmallDiagonalFlowPasses) {
  both_passes(matrix("1,0,0.5,1\n0,0,1,2\n0.5,-1,0.0005,1\n1,-2,-1,0\n"), m_);
  EXPECT_EQ(nr::structure_tables().matrices.size(), 1u);
}

TEST_F(StructureMatrices, FilesAndWidthsThatEndTheRun) {
  nr::NwkObject none = object("");
  EXPECT_NE(ends([&] {
              nr::read_flow_matrix(none, m_, 0, false);
            }).find("ERROR 1046 - No flow matrix file specified for M channel."),
            std::string::npos);
  nr::NwkObject o = matrix(kSquare);
  o.a.width_or_dia = 0;
  nr::read_flow_matrix(o, m_, 0, false);
  EXPECT_NE(ends([&] {
              nr::read_flow_matrix(o, m_, 1, true);
            }).find("ERROR 1138 - Width attribute must be > 0 if no M channel area matrix."),
            std::string::npos);
  write(dir_ / "cols.csv", "1,0,0.5\n0,1,2\n0.5,4,5\n1,7,8\n");
  o.a.inlet_type = "csv/flow.csv|cols.csv";
  EXPECT_NE(
      ends([&] { nr::read_flow_matrix(o, m_, 1, true); })
          .find("ERROR 1136 - Number of columns in M channel area matrix not consistent with flow matrix.\n"
                "Row = 1\nCols = 2\nCols in Q Matrix = 3"),
      std::string::npos);
  write(dir_ / "rows.csv", "1,0,0.5,1\n0,1,2,3\n0.5,4,5,6\n");
  o.a.inlet_type = "csv/flow.csv|rows.csv";
  EXPECT_NE(
      ends([&] { nr::read_flow_matrix(o, m_, 1, true); })
          .find("ERROR 1137 - Number of rows in M channel area matrix not consistent with flow matrix.\n"
                "Rows = 2\nRows in Q Matrix = 3"),
      std::string::npos);
  nr::NwkTypeFlags qo;
  qo.q = qo.o = true;
  write(dir_ / "qo.csv", "1,0,0.5,1\n0,0,0,0\n1,0,-1,2\n2,0,2,4\n");
  const nr::NwkObject q = object("C|qo.csv");
  nr::read_flow_matrix(q, qo, 0, false);
  EXPECT_NE(ends([&] { nr::read_flow_matrix(q, qo, 2, true); })
                .find("ERROR 1146 - QO Channel flow in flow matrix is negative.  Must be positive.\nRow = "
                      "2\nCol = 2"),
            std::string::npos);
}

TEST_F(StructureMatrices, VariableWeirTable) {
  write(dir_ / "vw.csv", "Time,Bed,Width,Slope\n0,10,5,0.5\n1.5,9.25,7.5,0.25\nend\n3,1,1,1\n");
  nr::NwkObject o = object("vw.csv");
  o.a.height_cont = real(11.5);
  nr::read_variable_weir(o, 0, false);
  EXPECT_EQ(nr::structure_tables().largest_variable_weir, 2);
  EXPECT_NE(out().find("Found 2 rows of Variable Weir data."), std::string::npos);
  nr::read_variable_weir(o, 1, true);
  const nr::VariableWeir& w = nr::structure_tables().variable_weirs.at(0);
  EXPECT_NEAR(static_cast<double>(w.crest), 10.0, kTol);
  EXPECT_NEAR(static_cast<double>(w.trigger_level), 11.5, kTol);
  EXPECT_EQ(w.trigger_time, 9e29);
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_NE(out().find("Variable Weir Trigger Level set to 11.5\nVariable Weir Data Read:\n"
                       " Row      Time   Bed_Level   Bed_Width   Side_Slope\n"
                       "   1      0.00      10.000       5.000      0.50000\n"
                       "   2      1.50       9.250       7.500      0.25000\n"),
            std::string::npos)
      << out();
  write(dir_ / "one.csv", "0,10,5,0.5\n");
  const nr::NwkObject one = object("one.csv");
  EXPECT_NE(ends([&] {
              nr::read_variable_weir(one, 0, false);
            }).find("ERROR 1131 - Failed to read any values or only one value in variable weir .csv file."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
