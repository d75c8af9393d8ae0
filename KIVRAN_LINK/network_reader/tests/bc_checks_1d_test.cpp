// The 1D boundaries against their nodes' flags: slots filled by family number, the QT
// exception, an eleventh boundary, a flagged node without a boundary of its family.

#include <gtest/gtest.h>

#include "network_reader/bc_checks_1d.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

class BcChecks : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    for (const char* id : {"A", "B", "C"}) {
      nr::Node1d n;
      n.id = id;
      net_.nodes.push_back(n);
    }
    slots_.assign(3 * nr::kBcSlotsPerNode, 7);
  }
  // HS, HT, HQ, HX, QC, QT, QH, QX
  bool check(std::vector<std::int32_t> flags, std::array<std::vector<std::int32_t>, 8> lists,
             std::vector<std::int32_t> extra = {}) {
    flags_ = std::move(flags);
    lists_ = std::move(lists);
    extra_ = std::move(extra);
    nr::BcCheckLists l;
    l.node_flag = flags_;
    for (std::size_t k = 0; k < 8; ++k) l.lists[k] = lists_[k];
    l.slots = slots_;
    l.extra = extra_;
    l.extra_row = 1;
    bool error = false;
    nr::check_1d_boundaries(net_, l, 0, error);
    return error;
  }
  std::int32_t slot(std::int32_t node, int s) const {
    return slots_[static_cast<std::size_t>(node - 1) * nr::kBcSlotsPerNode + static_cast<std::size_t>(s - 1)];
  }
  nr::Network1d net_;
  std::vector<std::int32_t> flags_, slots_, extra_;
  std::array<std::vector<std::int32_t>, 8> lists_;
};

TEST_F(BcChecks, SlotsHoldFamilyNumbers) {
  // Two HS boundaries (nodes B, A), one HT on A; a QC on C, a QT on C.
  EXPECT_FALSE(check({1, 1, 2}, {{{2, 1}, {1}, {}, {}, {3}, {3}, {}, {}}}));
  EXPECT_EQ(slot(1, 1), 2);      // HS entry 2
  EXPECT_EQ(slot(1, 2), 2 + 1);  // nHS + HT entry 1
  EXPECT_EQ(slot(1, 3), 0);
  EXPECT_EQ(slot(2, 1), 1);
  EXPECT_EQ(slot(3, 1), 1);      // QC 1
  EXPECT_EQ(slot(3, 2), 1 + 1);  // nQC + QT 1
  EXPECT_NE(out().find("Checking HS boundaries...\nChecking HT boundaries...\nChecking QC boundaries...\n"
                       "Checking QT boundaries..."),
            std::string::npos)
      << out();
  EXPECT_EQ(out().find("Checking HQ"), std::string::npos);
}

TEST_F(BcChecks, QtOffAFlowNodeTakenWhenTheReaderMarkedIt) {
  EXPECT_FALSE(check({0, 0, 0}, {{{}, {}, {}, {}, {}, {2}, {}, {}}}, {0, -3, 0}));
  EXPECT_EQ(slot(2, 1), 0);
  EXPECT_TRUE(out().find("ERROR") == std::string::npos) << out();
  // Unmarked, it is a fault but still registered.
  EXPECT_TRUE(check({0, 0, 0}, {{{}, {}, {}, {}, {}, {2}, {}, {}}}, {0, 0, 0}));
  EXPECT_NE(out().find("ERROR 1001 - Node B has an incorrect boundary flag."), std::string::npos) << out();
  EXPECT_EQ(slot(2, 1), 1);
}

TEST_F(BcChecks, WrongFamilyAndMissingBoundary) {
  EXPECT_TRUE(check({1, 0, 2}, {{{}, {}, {}, {}, {1}, {}, {}, {}}}));
  EXPECT_NE(out().find("ERROR 1001 - Node A has an incorrect boundary flag."), std::string::npos) << out();
  EXPECT_NE(out().find("ERROR 1002 - No boundary condition found for node A"), std::string::npos) << out();
  EXPECT_NE(out().find("ERROR 1002 - No boundary condition found for node C"), std::string::npos) << out();
  EXPECT_EQ(out().find("Checking"), out().find("Checking QC boundaries..."));
}

TEST_F(BcChecks, AnEleventhBoundaryIsRefused) {
  EXPECT_TRUE(check({1, 0, 0}, {{std::vector<std::int32_t>(11, 1), {}, {}, {}, {}, {}, {}, {}}}));
  EXPECT_EQ(slot(1, 10), 10);
  EXPECT_NE(out().find("ERROR 1019 - More than 10 B.C.'s specified for node A"), std::string::npos) << out();
}

}  // namespace
}  // namespace kivran::testing
