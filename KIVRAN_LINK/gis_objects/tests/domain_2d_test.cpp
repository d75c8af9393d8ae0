// The 2D domain record: where its cells, faces and corners lie, and the cell-in-domain test.

#include "gis_objects/domain_2d.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"

namespace kivran::testing {
namespace {

namespace go = kivran::gis_objects;

class Domain : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = core::console_streams();
    core::console_streams().out = &out_;
    core::message_record().reset();
    core::message_counts().reset();
    go::domains_2d().reset();
    go::kdinit_2d_domain(1);
    // 5 rows by 6 columns of 10 m, turned 30 degrees about (1000, 2000).
    go::domain_2d().set_grid(1000, 2000, 30, 10, 5, 6);
  }
  void TearDown() override { core::console_streams() = saved_; }
  std::ostringstream out_;
  core::ConsoleStreams saved_;
};

TEST_F(Domain, PaddedSizeWindowAndElementPositions) {
  const go::Domain2D& d = go::domain_2d();
  EXPECT_EQ(d.nx, 9);
  EXPECT_EQ(d.ny, 10);
  EXPECT_EQ(d.first_row, 3);
  EXPECT_EQ(d.last_col, 8);
  // Each element's point back in the frame: centre (j-0.5, i-0.5) cells of unpadded (i, j).
  struct Case {
    void (go::Domain2D::*fn)(int, int, double&, double&) const;
    double du, dv;
  };
  for (const Case& c : {Case{&go::Domain2D::cell_centre, -0.5, -0.5}, Case{&go::Domain2D::u_face_point, 0, -0.5},
                        Case{&go::Domain2D::v_face_point, -0.5, 0}, Case{&go::Domain2D::corner_point, 0, 0}}) {
    double x, y, u, v;
    (d.*c.fn)(4, 5, x, y);  // unpadded (2, 3)
    d.to_local(x, y, u, v);
    EXPECT_NEAR(u, (3 + c.du) * 10, 1e-9);
    EXPECT_NEAR(v, (2 + c.dv) * 10, 1e-9);
  }
}

// A domain of 10 rows by 20 columns, fresh from set-up; "Check Inside Grid" as given.
class WorkingDomain : public Domain {
 protected:
  void SetUp() override {
    Domain::SetUp();
    go::domain_2d().set_grid(1000, 2000, 0, 5, 10, 20);
    go::kdinit_2d_domain(1);
  }
  // check_cell_in_domain on a cell of an SA object without a location.
  bool check(int i, int j, bool& error) {
    out_.str("");
    return go::check_cell_in_domain(0, i, j, go::kNoCoordinate, go::kNoCoordinate, "SA", true, error);
  }
};

TEST_F(WorkingDomain, FieldsAndRulesOfASelection) {
  go::Domain2D& d = go::domain_2d();
  EXPECT_EQ(d.first_row, 3);
  EXPECT_EQ(d.first_col, 3);
  EXPECT_EQ(d.last_row, 12);
  EXPECT_EQ(d.last_col, 22);
  EXPECT_EQ(d.out_i_last, 12);
  EXPECT_EQ(d.out_j_last, 22);
  EXPECT_EQ(d.nx, 14);
  EXPECT_EQ(d.ny, 24);
  EXPECT_EQ(d.dim_max, 24);
  EXPECT_EQ(d.digits_i, 2);
  EXPECT_EQ(d.digits_j, 2);
  EXPECT_EQ(d.message_arrow_size, 2.5);
  EXPECT_EQ(d.message_label_length, 250.0);
  EXPECT_EQ(d.wt_size, 0);
  EXPECT_FALSE(d.has_wind);
  EXPECT_FALSE(d.is_subdomain);

  d.time_step = 2;
  d.wet_dry_depth = 0.002;
  d.sx_flow_cutoff_depth = 0.004;
  d.sx_head_cutoff_depth = 0.007;
  d.bc.n_wt = 1;
  d.parent = 1;
  go::domains_2d().selection.sx_flow_cutoff_auto = true;
  go::domains_2d().selection.display_domain = 1;
  go::kdinit_2d_domain(1);
  EXPECT_EQ(d.half_step, 1.0);
  EXPECT_DOUBLE_EQ(d.sx_flow_cutoff_depth, 0.003);
  EXPECT_EQ(d.sx_head_cutoff_depth, 0.007);  // not AUTO: left as the command set it
  EXPECT_EQ(d.wt_size, 5);
  EXPECT_TRUE(d.has_wind);
  EXPECT_TRUE(d.is_subdomain);
  EXPECT_TRUE(d.is_display_domain);
  EXPECT_FALSE(d.is_gauge_domain);
}

// The entry's values are copied first, then the modules are switched to the domain, each
// given its number, and only when it is on for the domain.
std::vector<std::string>& module_calls() {
  static std::vector<std::string> calls;
  return calls;
}
void morphology_init(std::int32_t* n) { module_calls().push_back("MOR " + std::to_string(*n)); }
void ad_init(std::int32_t* n) { module_calls().push_back("AD " + std::to_string(*n)); }
void copy_entry(int n, go::Domain2D& e) {
  module_calls().push_back("copy " + std::to_string(n));
  e.time_step = 10.0 * n;
  e.morphology_on = n == 2;
  e.ad_on = n >= 2;
}

TEST_F(WorkingDomain, SelectionCopiesTheEntryThenStartsTheModules) {
  go::DomainSelectionServices& s = go::domain_selection_services();
  s.copy_entry = &copy_entry;
  s.morphology_init = &morphology_init;
  s.ad_init = &ad_init;
  module_calls().clear();
  go::kdinit_2d_domain(1);
  go::kdinit_2d_domain(2);
  EXPECT_EQ(go::domain_2d().half_step, 10.0);
  go::kdinit_2d_domain(3);
  EXPECT_EQ(module_calls(), (std::vector<std::string>{"copy 1", "copy 2", "MOR 2", "AD 2", "copy 3", "AD 3"}));
}

// One cell before the window is inside, none after it; what is written under each setting.
struct CellCase {
  int i, j;
  bool inside;
  std::string text;  // the message under ERROR
};

TEST_F(WorkingDomain, CellsInsideAndOutsideUnderEachSetting) {
  const CellCase cases[] = {
      {0, 5, true, ""},
      {-1, 5, false, "2002 - Specified SA cell at [-1;05] outside grid limits of [10;20]"},
      {10, 20, true, ""},
      {11, 20, false, "2002 - Specified SA cell at [11;20] outside grid limits of [10;20]"},
      {4, 0, true, ""},
      {4, 21, false, "2002 - Specified SA cell at [04;21] outside grid limits of [10;20]"},
  };
  using R = go::OutsideCellReport;
  for (const R mode : {R::kError, R::kWarning, R::kOff}) {
    go::domains_2d().selection.outside_cells = mode;
    for (const CellCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j) + " mode " + std::to_string(int(mode)));
      bool error = false;
      EXPECT_EQ(check(c.i, c.j, error), c.inside);
      EXPECT_EQ(error, !c.inside && mode == R::kError);
      const std::string expected =
          c.inside || mode == R::kOff ? "" : (mode == R::kError ? "ERROR " : "WARNING ") + c.text;
      if (expected.empty())
        EXPECT_EQ(out_.str(), "");
      else
        EXPECT_NE(out_.str().find(expected + "\n"), std::string::npos) << out_.str();
      // A caller that does not want outside cells reported gets the answer alone.
      out_.str("");
      error = false;
      EXPECT_EQ(go::check_cell_in_domain(0, c.i, c.j, 0, 0, "SA", false, error), c.inside);
      EXPECT_FALSE(error);
      EXPECT_EQ(out_.str(), "");
    }
  }
  // The message lies at the centre of the cell it names.
  go::domains_2d().selection.outside_cells = R::kError;
  static double at_x = 0, at_y = 0;
  const core::GisMessageWriter previous = core::set_gis_message_writer([](int n_blank, double x, double y) {
    at_x = x;
    at_y = y;
    core::write_message(n_blank);
  });
  bool error = false;
  check(11, 20, error);
  core::set_gis_message_writer(previous);
  EXPECT_DOUBLE_EQ(at_x, 1000 + 19.5 * 5);
  EXPECT_DOUBLE_EQ(at_y, 2000 + 10.5 * 5);
}

TEST_F(WorkingDomain, LocatedObjectOutsideTheDomain) {
  bool error = false;
  EXPECT_FALSE(go::check_cell_in_domain(0, 11, 3, 1012.25, 2056.5, "2d_bc", true, error));
  EXPECT_TRUE(error);
  EXPECT_NE(out_.str().find("ERROR 2001 - 2d_bc object at 1012.25,2056.5 is outside 2D model domain\n"),
            std::string::npos)
      << out_.str();
}

TEST_F(Domain, DomainsAreMadeCurrentByNumber) {
  go::kdinit_2d_domain(3);
  EXPECT_EQ(go::domains_2d().list.size(), 3u);
  EXPECT_EQ(go::domain_2d().number, 3);
  go::kdinit_2d_domain(1);
  EXPECT_EQ(go::domain_2d().nx, 9);
}

}  // namespace
}  // namespace kivran::testing
