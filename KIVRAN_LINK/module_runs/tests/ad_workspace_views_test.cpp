// The advection-dispersion module's results as the engine reads them: views of the workspace
// at the 1-based slots the module returned for each domain, and nothing where the module holds
// nothing for it.

#include "module_runs/ad_module_run.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <numeric>
#include <vector>

namespace kivran::testing {
namespace {

namespace mr = kivran::module_runs;

class AdWorkspaceViews : public ::testing::Test {
 protected:
  void SetUp() override {
    std::iota(a_.begin(), a_.end(), real(1));  // a_[k] holds slot k + 1
    mr::AdLink& l = mr::ad_link();
    l.w.a = a_.data();
    l.domains.resize(2);
    mr::AdLink::Domain& d1 = l.domains[0];
    d1.on = true;
    d1.count = 2;
    d1.conc = 11;
    d1.mass_cells = 5;
    d1.mass_now = {41, 0, 51};  // the second constituent keeps no mass grid
    l.domains[1].on = false;
  }
  std::vector<real> a_ = std::vector<real>(100);
};

TEST_F(AdWorkspaceViews, ConcentrationsStartAtTheDomainsSlotOnePlanePerConstituent) {
  const std::span<const real> c = mr::ad_concentrations(1, 5);
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c.front(), real(11));
  EXPECT_EQ(c.back(), real(20));
}

TEST_F(AdWorkspaceViews, MassGridsOfTheConstituentsThatKeepOne) {
  const std::vector<std::span<const real>> m = mr::ad_masses(1, 5);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].front(), real(41));
  EXPECT_EQ(m[1].front(), real(51));
  EXPECT_EQ(m[1].size(), 5u);
  // A grid of another size is not the module's mass table.
  EXPECT_TRUE(mr::ad_masses(1, 6).empty());
}

struct NoViewCase {
  const char* name;
  int domain;
  bool workspace;
  int count;
};

class AdNoView : public AdWorkspaceViews, public ::testing::WithParamInterface<NoViewCase> {};

TEST_P(AdNoView, NothingWhereTheModuleHoldsNothing) {
  const NoViewCase& k = GetParam();
  mr::AdLink& l = mr::ad_link();
  if (!k.workspace) l.w.a = nullptr;
  l.domains[0].count = k.count;
  EXPECT_TRUE(mr::ad_concentrations(k.domain, 5).empty());
  if (k.count > 0) EXPECT_TRUE(mr::ad_masses(k.domain, 5).empty());
}

const NoViewCase kNoViewCases[] = {
    {"domain_zero", 0, true, 2},     {"past_the_last_domain", 3, true, 2}, {"domain_off", 2, true, 2},
    {"no_workspace_yet", 1, false, 2}, {"no_constituents", 1, true, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, AdNoView, ::testing::ValuesIn(kNoViewCases),
                         [](const ::testing::TestParamInfo<NoViewCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
