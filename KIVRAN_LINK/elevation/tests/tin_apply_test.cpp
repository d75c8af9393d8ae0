// The option rules of one elevation point under a TIN value, with the check object each
// writes to a MapInfo check layer.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "elevation/tin_apply.h"
#include "geometry_control/tests/kgc_test_support.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_open.h"
#include "gis/mif_header.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

// Runs one elevation point through apply_tin_zpt for a row of the table and checks four results:
// the new elevation, the change counter, the attribute record and the drawn symbol. A row gives
// the option flags, the elevation before and the TIN value as input, and the rest as expected
// output. Elevations here are positive upwards; the test negates them on the way in and out.
struct OptionCase {
  const char* label;
  bool add, min, max, add_to_base;
  double before;  // elevation before (99999: null)
  double z;       // TIN value
  double after;
  int counted;
  const char* record;  // dZ, elevation, source
  const char* symbol;
};

// Rows with two flags pin the precedence: add wins over min, and min over max. A null target stays
// null under add, but takes the TIN value under min and under max, even though 4 is not above
// 99999. Those two rows record dZ as 4 - 99999 = -99995, while a plain replace of a null records
// 0.
const OptionCase kCases[] = {
    {"replace", false, false, false, false, 10.0, 10.0005, 10.0005, 1, "      0.00,       10.00,\"s.tin\"", "Symbol (35,9474192,5,"},
    {"replace raises", false, false, false, false, 10.0, 12.0, 12.0, 1, "      2.00,       12.00,\"s.tin\"", "Symbol (37,16750640,5,"},
    {"replace lowers", false, false, false, false, 10.0, 9.0, 9.0, 1, "     -1.00,        9.00,\"s.tin\"", "Symbol (38,7405424,5,"},
    {"replace null", false, false, false, false, 99999, 7.0, 7.0, 1, "      0.00,        7.00,\"s.tin\"", "Symbol (35,0,6,\"MapInfo Symbols\",256,0)"},
    {"add", true, false, false, false, 10.0, 2.0, 12.0, 1, "      2.00,       12.00,\"s.tin\"", "Symbol (43,16750640,11,"},
    {"add null", true, false, false, false, 99999, 2.0, 99999, 0, "      0.00,    99999.00,\"s.tin\"", "Symbol (41,9474192,9,"},
    {"add beats min", true, true, false, false, 10.0, 2.0, 12.0, 1, "      2.00,       12.00,\"s.tin\"", "Symbol (43,"},
    {"min lowers", false, true, false, false, 10.0, 8.0, 8.0, 1, "     -2.00,        8.00,\"s.tin\"", "Symbol (44,7405424,11,"},
    {"min equal", false, true, false, false, 10.0, 10.0, 10.0, 0, "      0.00,       10.00,\"s.tin\"", "Symbol (41,"},
    {"min higher", false, true, false, false, 10.0, 11.0, 10.0, 0, "      0.00,       10.00,\"s.tin\"", "Symbol (41,"},
    {"min beats max", false, true, true, false, 10.0, 11.0, 10.0, 0, "      0.00,       10.00,\"s.tin\"", "Symbol (41,"},
    {"max raises", false, false, true, false, 10.0, 11.0, 11.0, 1, "      1.00,       11.00,\"s.tin\"", "Symbol (43,"},
    {"max equal", false, false, true, false, 10.0, 10.0, 10.0, 0, "      0.00,       10.00,\"s.tin\"", "Symbol (41,"},
    {"max null", false, false, true, false, 99999, 4.0, 4.0, 1, " -99995.00,        4.00,\"s.tin\"", "Symbol (44,"},
    {"min null", false, true, false, false, 99999, 4.0, 4.0, 1, " -99995.00,        4.00,\"s.tin\"", "Symbol (44,"},
    // Add to base with MIN: the base (5) plus the TIN value, whatever the target holds.
    {"base with min", false, true, false, true, 10.0, 1.5, 6.5, 1, "      1.50,        6.50,\"s.tin\"", "Symbol (43,"},
};

class TinOption : public KgcTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(TinOption, ElevationCountAndCheckObject) {
  const OptionCase& c = GetParam();
  gis::gis_settings().gis_coordsys_line = std::string(gis::kNonEarthCoordSys);
  int layer = gis::OpenGIS(path("check.mif"), "", "O ", false);
  auto& schema = gis::gis_field_schema();
  // The order of these fields is the column order of the expected record, and they are added
  // before the header is written.
  schema.add("dZ", "Float");
  schema.add("Z", "Float");
  schema.add("Source", "Char", 100);
  gis::gisWriteHeader(layer);

  el::TinReadArgs a;
  a.opt_add = c.add;
  a.opt_min = c.min;
  a.opt_max = c.max;
  a.opt_add_to_base = c.add_to_base;
  a.zpt_check_layer = layer;
  el::TinApplyContext ctx;
  ctx.args = &a;
  // Add to base does not count as an option here; its row also sets min.
  ctx.no_option = !(c.add || c.min || c.max);
  ctx.source = ctx.record_source = "s.tin";
  ctx.x0 = 100;
  ctx.y0 = 200;
  ctx.check_x = 30;
  ctx.check_y = 40;
  real t = static_cast<real>(-c.before);
  // The last argument is the base, negated like the target: elevation 5, so the base row gives 5 +
  // 1.5 = 6.5 and a dZ of 1.5, not the difference from 10.
  el::apply_tin_zpt(ctx, -5, -5, c.z, t, real(-5));
  gis::gisCloseLayer(layer);

  EXPECT_NEAR(-static_cast<double>(t), c.after, 1e-3);
  EXPECT_EQ(a.n_changed, c.counted);
  std::stringstream mid, mif;
  mid << std::ifstream(path("check.mid")).rdbuf();
  mif << std::ifstream(path("check.mif")).rdbuf();
  // Comparing the whole file also proves that exactly one record is written, even where nothing is
  // counted as changed.
  EXPECT_EQ(mid.str(), std::string(c.record) + "\n");
  EXPECT_NE(mif.str().find(c.symbol), std::string::npos) << mif.str();
  // The position is origin plus check offset plus point: 100 + 30 - 5 = 125 and 200 + 40 - 5 =
  // 235.
  EXPECT_NE(mif.str().find("Point       125.000000      235.000000"), std::string::npos) << mif.str();
}

// Each row becomes a separate test numbered by its position, so inserting a row renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Rules, TinOption, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kivran::testing
