// Elevation checks over a small rotated, non-square domain: NaN points whatever the cell
// codes, range limits inclusive, points next to an active cell only, both message classes
// and the running range.

#include <cmath>
#include <limits>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/zpt_checks.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;
namespace gc = kivran::geometry_control;

constexpr real kNaN = std::numeric_limits<real>::quiet_NaN();

// 3 rows by 4 columns (padded 7 by 8), every elevation 5.0 and one active cell at (4, 5).
struct ZptModel {
  gc::Domain2D d;
  std::vector<std::int32_t> code;
  std::vector<real> zh, zc, zu, zv;
  ZptModel() {
    d.set_grid(100.0, 200.0, 30.0, 2.0, 3, 4);
    const std::size_t n = static_cast<std::size_t>(d.nx * d.ny);
    code.assign(n, 0);
    zh.assign(n, real(-5));
    zc = zu = zv = zh;
    at(code, 4, 5) = 1;
  }
  template <class T>
  T& at(std::vector<T>& v, int i, int j) {
    return v[static_cast<std::size_t>((i - 1) + (j - 1) * d.nx)];
  }
  cs::ZptGrids grids() const {
    return {{code, d.nx}, {zh, d.nx}, {zc, d.nx}, {zu, d.nx}, {zv, d.nx}};
  }
};

struct Outcome {
  int n = 0;
  real lo = real(9.0e29), hi = real(-9.0e29);
  bool error = false;
};

class ZptChecks : public GisTest {
 protected:
  Outcome run(const ZptModel& m, const std::string& cls, cs::ZptCheckSettings s = {-10, 50, false}) {
    Outcome o;
    cs::check_zpt_values(0, m.d, m.grids(), cls, s, o.n, o.lo, o.hi, o.error);
    return o;
  }
};

TEST_F(ZptChecks, CleanDomainMovesOnlyTheRange) {
  ZptModel m;
  m.at(m.zc, 4, 5) = real(-7.25);  // elevation 7.25
  m.at(m.zh, 3, 4) = real(-1.5);   // low corner of the active cell
  m.at(m.zc, 3, 3) = real(-80);    // out of range but next to no active cell: not tested
  const Outcome o = run(m, "ERROR   ");
  EXPECT_EQ(o.n, 0);
  EXPECT_FALSE(o.error);
  EXPECT_EQ(o.lo, real(1.5));
  EXPECT_EQ(o.hi, real(7.25));
  EXPECT_EQ(out().find("2444"), std::string::npos);
}

struct FindingCase {
  const char* what;
  std::vector<real>& (*grid)(ZptModel&);
  int i, j;
  real stored;
  const char* cls;
  const char* expected;  // "" for no message
  bool error;
};

std::vector<real>& zc_of(ZptModel& m) { return m.zc; }
std::vector<real>& zu_of(ZptModel& m) { return m.zu; }
std::vector<real>& zv_of(ZptModel& m) { return m.zv; }
std::vector<real>& zh_of(ZptModel& m) { return m.zh; }

class ZptFindings : public ZptChecks, public ::testing::WithParamInterface<FindingCase> {};

TEST_P(ZptFindings, MessageClassAndFlag) {
  const FindingCase& c = GetParam();
  ZptModel m;
  m.at(c.grid(m), c.i, c.j) = c.stored;
  const Outcome o = run(m, c.cls);
  const std::string text = out();
  if (*c.expected == '\0') {
    EXPECT_EQ(o.n, 0) << text;
  } else {
    EXPECT_EQ(o.n, 1) << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
  EXPECT_EQ(o.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZptFindings,
    ::testing::Values(
        // NaN between two inactive cells: reported although no range test applies there.
        FindingCase{"nan_zu_land", zu_of, 2, 2, kNaN, "ERROR   ", "ERROR 2445 - Invalid (NaN) ZU value.", true},
        FindingCase{"nan_zh_warn", zh_of, 5, 6, kNaN, "WARNING ", "WARNING 2445 - Invalid (NaN) ZH value.", false},
        FindingCase{"low_zc", zc_of, 4, 5, real(12.3456), "ERROR   ", "ERROR 2444 - ZC of -12.346 outside Zpt Range Check.",
                    true},
        FindingCase{"low_zc_warn", zc_of, 4, 5, real(12.3456), "WARNING ",
                    "WARNING 2444 - ZC of -12.346 outside Zpt Range Check.", false},
        FindingCase{"at_lower", zc_of, 4, 5, real(10), "ERROR   ", "", false},
        FindingCase{"at_upper", zv_of, 3, 5, real(-50), "ERROR   ", "", false},
        FindingCase{"past_upper_v", zv_of, 3, 5, real(-50.5), "ERROR   ", "ERROR 2444 - ZV of 50.500", true},
        // The face on the high side of the active cell, and the far corner shared with it.
        FindingCase{"past_upper_u", zu_of, 4, 5, real(-60), "ERROR   ", "ERROR 2444 - ZU of 60.000", true},
        FindingCase{"corner_one_active", zh_of, 3, 4, real(-60), "ERROR   ", "ERROR 2444 - ZH of 60.000", true},
        FindingCase{"corner_far", zh_of, 4, 5, real(-60), "ERROR   ", "ERROR 2444 - ZH of 60.000", true},
        FindingCase{"corner_not_touching", zh_of, 2, 4, real(-60), "ERROR   ", "", false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ZptChecks, OutOfRangeStillMovesTheRangeAndLandCellsAreTested) {
  ZptModel m;
  m.at(m.zc, 4, 5) = real(12.3456);
  m.at(m.zc, 3, 3) = real(-80);  // a land cell, tested once land cells are included
  int n = 3;
  real lo = real(0), hi = real(60);
  bool error = true;  // never cleared
  cs::check_zpt_values(0, m.d, m.grids(), "WARNING ", {-10, 50, true}, n, lo, hi, error);
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(error);
  EXPECT_EQ(lo, real(-12.3456));
  EXPECT_EQ(hi, real(80));
}

TEST_F(ZptChecks, MessageSitsAtThePoint) {
  ZptModel m;
  m.at(m.zu, 4, 5) = real(-60);
  double x = 0, y = 0;
  m.d.u_face_point(4, 5, x, y);
  core::MessageRecord captured;
  static core::MessageRecord* sink = nullptr;
  sink = &captured;
  auto prev = core::set_gis_message_writer([](int, double mx, double my) {
    sink->msg_x = mx;
    sink->msg_y = my;
    sink->msg_line = core::message_record().msg_line;
    core::clear_message();
  });
  run(m, "ERROR   ");
  core::set_gis_message_writer(prev);
  EXPECT_DOUBLE_EQ(captured.msg_x, x);
  EXPECT_DOUBLE_EQ(captured.msg_y, y);
  EXPECT_EQ(captured.msg_line[0], "ERROR 2444 - ZU of 60.000 outside Zpt Range Check.");
}

}  // namespace
}  // namespace kivran::testing
