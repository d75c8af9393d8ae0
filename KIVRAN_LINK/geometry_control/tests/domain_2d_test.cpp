// The 2D domain record: where its cells, faces and corners lie, and the cell-in-domain test.

#include "geometry_control/domain_2d.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/console.h"
#include "core/messages.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

// Gives each test a freshly reset domain list with domain 1 current, and captures console output
// in out_ for the message checks.
class Domain : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = core::console_streams();
    core::console_streams().out = &out_;
    core::message_record().reset();
    core::message_counts().reset();
    gc::domains_2d().reset();
    // This must come before set_grid, which acts on whichever domain is current.
    gc::kdinit_2d_domain(1);
    // 5 rows by 6 columns of 10 m, turned 30 degrees about (1000, 2000).
    gc::domain_2d().set_grid(1000, 2000, 30, 10, 5, 6);
  }
  // The shared streams point at out_, which dies with the fixture, so the saved copy has to go
  // back.
  void TearDown() override { core::console_streams() = saved_; }
  std::ostringstream out_;
  core::ConsoleStreams saved_;
};

TEST_F(Domain, PaddedSizeWindowAndElementPositions) {
  const gc::Domain2D& d = gc::domain_2d();
  // Two padding cells on each side give 5 + 4 rows along the first index and 6 + 4 columns along
  // the second.
  EXPECT_EQ(d.nx, 9);
  EXPECT_EQ(d.ny, 10);
  EXPECT_EQ(d.first_row, 3);
  EXPECT_EQ(d.last_col, 8);
  // Each element's point back in the frame: centre (j-0.5, i-0.5) cells of unpadded (i, j).
  struct Case {
    void (gc::Domain2D::*fn)(int, int, double&, double&) const;
    double du, dv;
  };
  for (const Case& c : {Case{&gc::Domain2D::cell_centre, -0.5, -0.5}, Case{&gc::Domain2D::u_face_point, 0, -0.5},
                        Case{&gc::Domain2D::v_face_point, -0.5, 0}, Case{&gc::Domain2D::corner_point, 0, 0}}) {
    double x, y, u, v;
    (d.*c.fn)(4, 5, x, y);  // unpadded (2, 3)
    // Turning the point back removes origin and rotation: the centre of unpadded (2, 3) must come
    // out at u = 25, v = 15.
    d.to_local(x, y, u, v);
    EXPECT_NEAR(u, (3 + c.du) * 10, 1e-9);
    EXPECT_NEAR(v, (2 + c.dv) * 10, 1e-9);
  }
}

TEST_F(Domain, CellInDomainReportsOnlyWhenAsked) {
  bool error = false;
  EXPECT_TRUE(gc::check_cell_in_domain(0, 5, 6, 0, 0, "2d_bc", true, error));
  // Row 0 is outside, but with reporting off the call must neither print nor set the error flag.
  EXPECT_FALSE(gc::check_cell_in_domain(0, 0, 1, gc::kNoCoordinate, gc::kNoCoordinate, "XXXX", false, error));
  EXPECT_FALSE(error);
  EXPECT_TRUE(out_.str().empty());
  EXPECT_FALSE(gc::check_cell_in_domain(0, 6, 1, 1500.5, 2100, "2d_bc", true, error));
  EXPECT_TRUE(error);
  EXPECT_NE(out_.str().find("ERROR 2001 - 2d_bc object at 1500.500, 2100.000 lies outside the 2D model domain."),
            std::string::npos)
      << out_.str();
  // With this switch off an outside cell is still refused, but only as a warning; error is cleared
  // first because the previous call set it.
  gc::domains_2d().outside_is_error = false;
  error = false;
  EXPECT_FALSE(gc::check_cell_in_domain(0, 1, 7, gc::kNoCoordinate, gc::kNoCoordinate, "XXXX", true, error));
  EXPECT_FALSE(error);
  EXPECT_NE(out_.str().find("WARNING 2002 - Cell (1, 7) lies outside the grid limits."), std::string::npos);
}

TEST_F(Domain, DomainsAreMadeCurrentByNumber) {
  // Asking for number 3 when only domain 1 exists extends the list to three entries; going back to
  // 1 must find its grid unchanged.
  gc::kdinit_2d_domain(3);
  EXPECT_EQ(gc::domains_2d().list.size(), 3u);
  EXPECT_EQ(gc::domain_2d().number, 3);
  gc::kdinit_2d_domain(1);
  EXPECT_EQ(gc::domain_2d().nx, 9);
}

}  // namespace
}  // namespace kivran::testing
