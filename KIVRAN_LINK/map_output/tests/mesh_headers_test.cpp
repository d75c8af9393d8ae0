// Headers of the mesh files: the RMA2 record of a window off the grid's diagonal, the GUX
// dataset names of scalars and hazards and their mesh counts, the T3 files of a zone (the
// whole file against a reviewed golden copy; attribute counters of
// vectors and of the maxima files; a zone's own numbering), and a write that fails.

#include "map_output/mesh_headers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "golden.h"
#include "core/text.h"
#include "map_output/map_output_labels.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;

// Takes the expected name from the label table, trimmed of padding, so the vector test compares
// with the table instead of a literal.
std::string attribute_name(int type) { return std::string(core::trim(mo::map_output_type_label(type, 4, {}))); }

// Fixture with a small run, one output zone and a mesh of four nodes and two triangles. A test
// requests types, opens the unit slots it needs, writes the headers, then reads the bytes back and
// checks them by offset.
class MeshHeaders : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    run_.simulation_name = "M01_5m_001";
    run_.build_text = "2026-DP-w64";
    run_.control_file = "C:/models/M01_5m_001.kcf";
    run_.log_file = "C:/models/log/M01_5m_001.klf";
    run_.host_name = "HOST7";
    run_.start_date = "2026-12-28 07:00";
    // Every slot starts at -1; a test fills in only the slot of the file it expects to be written.
    zone_.t3_units.fill(-1);
    zone_.t3_nodes = 4;
    zone_.t3_elements = 2;
    // Nodes are pushed before triangles and take the numbers 1 to 4 in this order, which tri_
    // refers to.
    for (std::size_t k = 0; k < x_.size(); ++k) geometry_.push_node(x_[k], y_[k]);
    for (const auto& t : tri_) geometry_.push_triangle(t);
    // With the three lists empty the whole model is written in its own numbering. The zone test
    // fills them.
    mesh_ = {&geometry_, {}, {}, {}};
  }
  int open(const std::string& name) {
    int unit = 0;
    core::open_unit(unit, "BO", path(name), 0);
    return unit;
  }
  // Resets the unit table before reading, so numbers from open() are spent afterwards: finish all
  // writes of a case first, and open again for the next case.
  std::string bytes(const std::string& name) {
    core::unit_table().reset();
    return read_text(path(name));
  }
  void request(std::initializer_list<int> types) {
    for (int t : types) zone_.requested[static_cast<std::size_t>(t)] = true;
  }
  mo::MeshHeaderRun run_;
  mo::MeshHeaderZone zone_;
  // Each value is exact in single precision, so the floats read back can be compared for equality.
  std::vector<double> x_{100.0, 110.0, 100.0, 110.0}, y_{200.0, 200.0, 215.5, 215.5};
  std::vector<std::array<std::int32_t, 3>> tri_{{1, 2, 3}, {3, 2, 4}};
  mo::MeshGeometry geometry_;
  mo::T3Mesh mesh_;
};

TEST_F(MeshHeaders, Rma2RecordCountsTheWindowLessItsLandCells) {
  // A padded grid of 14 by 12; window 3..12 by 3..10 with five land cells off the diagonal.
  std::vector<std::int32_t> codes(14 * 12, 1);
  mo::MeshHeaderDomain dom{14, codes, 3, 12, 3, 10};
  // Codes are stored with i fastest and both indices from 1: cell (4, 3) is at 2 * 14 + 3 = 31.
  for (auto [i, j] : {std::pair{4, 3}, {12, 9}, {5, 10}, {7, 4}, {11, 3}}) codes[(j - 1) * 14 + (i - 1)] = 0;
  codes[(11 - 1) * 14 + (13 - 1)] = 0;  // outside the window: not counted
  run_.rma2 = true;
  run_.map_output_unit = open("run.sol");
  mo::write_mesh_output_headers(run_, zone_, dom, mesh_);
  const std::string b = bytes("run.sol");
  ASSERT_EQ(b.size(), 32u);
  // Eight four-byte integers make the 32 bytes. The window has 10 by 8 = 80 cells; less the five
  // land cells that is the 75 here. Counting the zero outside the window as well would give 74.
  const std::int32_t expected[8] = {120, 435, 99, 75, 0, 0, 0, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(at<std::int32_t>(b, 4 * k), expected[k]) << k;
}

TEST_F(MeshHeaders, GuxHeadersNameEachTypeAndCountTheChosenMesh) {
  std::vector<int> units(101, -1);
  run_.simulation_name = "A_simulation_name_of_more_than_forty_characters";
  run_.hazard_labels = {"ZUK2"};
  zone_.gux = true;
  // The slots are filled after this assignment, inside the loop, so dat_units has to see the
  // vector itself; units must outlive the writes.
  zone_.dat_units = units;
  zone_.gux_nodes = 6;
  zone_.gux_elements = 2;
  zone_.tri_nodes = 8;
  zone_.tri_elements = 8;
  struct Case {
    bool triangles;
    std::int32_t n, e;
  };
  // The two cases give different counts, so a header that took the wrong mesh would show at
  // offsets 44 and 52.
  for (const Case c : {Case{false, 6, 2}, Case{true, 8, 8}}) {
    run_.triangle_mesh = c.triangles;
    units[1] = open("run_h.dat");
    units[41] = open("run_ZUK2.dat");
    units[62] = open("run_AD2.dat");
    mo::write_gux_dataset_headers(run_, zone_);
    const std::string h = bytes("run_h.dat"), z = bytes("run_ZUK2.dat"), a = bytes("run_AD2.dat");
    ASSERT_EQ(h.size(), 100u);
    ASSERT_EQ(z.size(), 100u);
    EXPECT_EQ(at<std::int32_t>(h, 0), 3000);
    EXPECT_EQ(at<std::int32_t>(h, 36), 130);
    EXPECT_EQ(at<std::int32_t>(h, 44), c.n);
    EXPECT_EQ(at<std::int32_t>(h, 52), c.e);
    EXPECT_EQ(at<std::int32_t>(h, 56), 190);
    // The name field is the last 40 bytes, from 60 to 100, and label and simulation name share it.
    // "h" with its padding takes 5 and leaves 35 characters of the name; "ZUK2" takes 9 and leaves
    // 31.
    EXPECT_EQ(h.substr(60), "h    A_simulation_name_of_more_than_fort");
    EXPECT_EQ(z.substr(60), "ZUK2     A_simulation_name_of_more_than_");
    EXPECT_EQ(a.substr(60, 5), "AD02 ");
  }
}

// MB1 and MB2 read the same in every label style.
TEST_F(MeshHeaders, T3ScalarFileMatchesItsReviewedCopy) {
  request({25, 26, 12, 22});  // the static bed and the time outputs are no attributes
  zone_.t3 = true;
  zone_.t3_units[2] = open("run.T.t3s");
  mo::write_t3_headers(run_, zone_, mesh_);
  expect_golden(path("run.T.t3s"), "run.T.t3s");
  const std::string b = bytes("run.T.t3s");
  // The 2 is the slot opened above. Building the same text again gives its length, which is where
  // the binary part of the file starts.
  const std::string text = mo::t3_header_text(run_, zone_, 2);
  EXPECT_EQ(text.substr(0, 103), std::string(101, '#') + "\r\n");
  EXPECT_NE(text.find(":AttributeName 1 MB1\r\n:AttributeUnits 1 metric\r\n"
                      ":AttributeType 1 float\r\n:AttributeName 2 MB2\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(":AttributeName 3"), std::string::npos);
  // x of the four nodes, then y, then the first, second and third corners.
  ASSERT_EQ(b.size(), text.size() + 4 * (4 + 4 + 3 * 2));
  const std::size_t m = text.size();
  EXPECT_EQ(at<float>(b, m + 4), 110.0f);
  EXPECT_EQ(at<float>(b, m + 16 + 12), 215.5f);
  // Corners go out by position, not by triangle: (1, 2, 3) and (3, 2, 4) become 1, 3, then 2, 2,
  // then 3, 4.
  const std::int32_t corners[6] = {1, 3, 2, 2, 3, 4};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(at<std::int32_t>(b, m + 32 + 4 * k), corners[k]) << k;
}

TEST_F(MeshHeaders, VectorFilesDescribeTheirFirstVectorAndMaximaFilesTheirListedTypes) {
  request({1, 3, 4, 9, 41});
  run_.hazard_labels = {"Z1"};
  run_.static_bed = false;
  zone_.maxima = true;
  const std::string tv = mo::t3_header_text(run_, zone_, 3);
  EXPECT_NE(tv.find(":AttributeName 1 " + attribute_name(3) + "\r\n"), std::string::npos) << tv;
  EXPECT_EQ(tv.find(":AttributeName 2"), std::string::npos);
  const std::string ms = mo::t3_header_text(run_, zone_, 4);
  EXPECT_NE(ms.find(":AttributeName 2 Z1\r\n"), std::string::npos) << ms;  // h, then the hazard; not E
  EXPECT_EQ(ms.find(":AttributeName 3"), std::string::npos) << ms;
  // The same request gives slot 2 one more attribute ahead of the hazard than the maxima file has,
  // so Z1 moves from second to third.
  EXPECT_NE(mo::t3_header_text(run_, zone_, 2).find(":AttributeName 3 Z1\r\n"), std::string::npos);
  EXPECT_NE(ms.find(":FileType t3s Binary\r\n"), std::string::npos);
  EXPECT_NE(mo::t3_header_text(run_, zone_, 5).find(":FileType t3v Binary\r\n"), std::string::npos);
}

TEST_F(MeshHeaders, AZoneWritesItsOwnNodesAndElementsInItsOwnNumbering) {
  request({1});
  zone_.zone = 1;
  zone_.t3 = true;
  zone_.t3_nodes = 3;
  zone_.t3_elements = 1;
  // model_to_zone is the inverse of nodes, indexed by model node less one, with 0 for a node
  // outside the zone. Model node 3 is first in nodes, so its entry is 1; node 1 is not in the zone
  // and has 0. The two lists must agree, or the triangles would point at the wrong coordinates.
  const std::vector<std::int32_t> nodes{3, 2, 4}, elements{2}, model_to_zone{0, 2, 1, 3};
  mesh_.zone_nodes = nodes;
  mesh_.zone_elements = elements;
  mesh_.model_to_zone = model_to_zone;
  zone_.t3_units[4] = open("run.M.t3s");
  mo::write_t3_headers(run_, zone_, mesh_);
  const std::string b = bytes("run.M.t3s");
  const std::size_t m = mo::t3_header_text(run_, zone_, 4).size();
  ASSERT_EQ(b.size(), m + 4 * (3 + 3 + 3));
  const float xs[3] = {100.0f, 110.0f, 110.0f}, ys[3] = {215.5f, 200.0f, 215.5f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(at<float>(b, m + 4 * k), xs[k]);
    EXPECT_EQ(at<float>(b, m + 12 + 4 * k), ys[k]);
  }
  // Model triangle (3, 2, 4) in the zone's numbering.
  EXPECT_EQ(at<std::int32_t>(b, m + 24), 1);
  EXPECT_EQ(at<std::int32_t>(b, m + 28), 2);
  EXPECT_EQ(at<std::int32_t>(b, m + 32), 3);
}

TEST_F(MeshHeaders, AT3FileThatCannotBeWrittenEndsTheRunNamingIt) {
  request({1});
  zone_.t3 = true;
  // On Linux /dev/full opens normally and fails when data is written, so this reaches the write
  // error and not an open error. It is opened directly because open() would put the name through
  // path().
  core::open_unit(zone_.t3_units[2], "BO", "/dev/full", 0);
  const std::string text = fatal_console_text(out_, [&] { mo::write_t3_headers(run_, zone_, mesh_); });
  EXPECT_NE(text.find("ERROR 0094 - Unable to write the map output file /dev/full"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
