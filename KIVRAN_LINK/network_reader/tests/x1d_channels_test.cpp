// External 1D scheme channels from a small layer of lines over three external nodes:
// counting, reading with the end nodes found, duplicate IDs, an end on no node and the
// capacity of the table.

#include "network_reader/x1d_channels.h"

#include <sstream>
#include <vector>

#include "network_reader_test.h"

namespace kivran::testing {
namespace {

struct Line {
  std::string id;
  std::vector<std::pair<double, double>> points;  // one point: a point object
};

class X1dChannels : public NetworkReaderTest {
 protected:
  std::string layer(const std::vector<Line>& lines) {
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  ID Char(12)\nData\n\n";
    for (const Line& l : lines) {
      if (l.points.size() == 1) {
        mif << "Point " << l.points[0].first << " " << l.points[0].second << "\n";
      } else {
        mif << "Pline " << l.points.size() << "\n";
        for (const auto& p : l.points) mif << p.first << " " << p.second << "\n";
      }
      mid << "\"" << l.id << "\"\n";
    }
    const std::string name = "x1d_" + std::to_string(++layers_) + ".mif";
    write(dir_ / name, mif.str());
    write(dir_ / (name.substr(0, name.size() - 4) + ".mid"), mid.str());
    return path(name);
  }
  void read(const std::string& file, bool counting, bool& error) {
    nr::X1dLayerCall call;
    call.file = file;
    call.counting = counting;
    nr::read_x1d_channels(call, nodes_, table_, error);
  }
  const std::vector<std::string> ids_{"A", "B", "C"};
  const std::vector<double> x_{0, 10, 20}, y_{0, 0, 0};
  nr::X1dNodes nodes_{ids_, x_, y_, 3};
  nr::X1dChannelTable table_;
  int layers_ = 0;
};

TEST_F(X1dChannels, CountsThenReadsWithTheirEndNodes) {
  const std::string file =
      layer({{"X1", {{0, 0}, {5, 1}, {10, 0}}}, {"P", {{3, 3}}}, {"X2", {{10, 0}, {20, 0.0005}}}});
  bool error = false;
  read(file, true, error);
  EXPECT_EQ(table_.count, 2);
  EXPECT_NE(out().find("X1, X2, "), std::string::npos);
  EXPECT_NE(out().find(" Found a total of 2 external 1D channels."), std::string::npos);

  table_.count = 0;
  table_.capacity = 2;
  read(file, false, error);
  EXPECT_FALSE(error);
  ASSERT_EQ(table_.count, 2);
  EXPECT_EQ(table_.us_node, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(table_.ds_node, (std::vector<std::int32_t>{2, 3}));
  EXPECT_NE(out().find("Read External 1D Channel: (No     2 of     2)  X2"), std::string::npos) << out();
  EXPECT_NE(out().find(" Read 2 external 1D channels."), std::string::npos);
}

TEST_F(X1dChannels, DuplicatesAndLooseEndsAreReported) {
  table_.capacity = 10;
  bool error = false;
  read(layer({{"X1", {{0, 0}, {10, 0}}}}), false, error);
  // A duplicate of the earlier layer's channel in other letter case, and a channel whose
  // first vertex is on no node: stored all the same.
  read(layer({{"x1", {{0, 0}, {10, 0}}}, {"X3", {{5, 5}, {20, 0}}}}), false, error);
  EXPECT_TRUE(error);
  const std::string o = out();
  const std::string dup = "ERROR 2156 - External 1D channel occurs elsewhere in the model.  Channel ID must be unique.";
  ASSERT_NE(o.find(dup), std::string::npos) << o;
  EXPECT_NE(o.find(dup, o.find(dup) + 1), std::string::npos);
  EXPECT_NE(o.find("ERROR 2158 - Failed to find a node connected to end of external 1D channel."), std::string::npos);
  EXPECT_EQ(table_.count, 2);
  EXPECT_EQ(table_.id[1], "X3");
  EXPECT_EQ(table_.us_node[1], -1);
  EXPECT_EQ(table_.ds_node[1], 3);
}

TEST_F(X1dChannels, TheTableHasItsCapacity) {
  table_.capacity = 10;
  table_.count = 8;
  table_.id.assign(8, "OLD");
  table_.x.assign(8, 0.0);
  table_.y.assign(8, 0.0);
  table_.us_node.assign(8, 1);
  table_.ds_node.assign(8, 2);
  bool error = false;
  const std::string file = layer({{"N1", {{0, 0}, {10, 0}}}, {"N2", {{0, 0}, {10, 0}}}, {"N3", {{0, 0}, {10, 0}}}});
  const std::string o = ends([&] { read(file, false, error); });
  EXPECT_NE(o.find("ERROR 2157 - Exceeded number of allowable external 1D channels."), std::string::npos) << o;
  EXPECT_NE(o.find("Limit = 10"), std::string::npos) << o;
}

}  // namespace
}  // namespace kivran::testing
