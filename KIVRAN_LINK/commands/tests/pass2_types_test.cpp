// The entries that a plot-output object's type text gives, and the errors of bad types.

#include "core/text.h"
#include "pass2_test_support.h"

namespace kivran::testing {
namespace {

class Pass2Types : public Pass2Test {
 protected:
  // An object of domain 1 as the next-object reader delivers it: a point at (35, 25)
  // (cell 3, 4), or a two-vertex line from there to (65, 25).
  gis_objects::NextObjectCall object(const std::string& type, bool point, const std::string& label = "obj") {
    gis_objects::NextObjectCall c;
    c.is_point_out = point;
    c.n_vertices = c.n_cells = 2;
    c.x = {kX1 + 35, kX1 + (point ? 35 : 65)};
    c.y = {kY1 + 25, kY1 + 25};
    c.cell_i = {3, 3};
    c.cell_j = {4, point ? 4 : 7};
    c.po.type = type;
    c.po.label = label;
    return c;
  }
  kc::PlotOutputTables tables;
  std::vector<int> codes(const std::string& type, bool point, bool method_b, kc::PoObjectContext* out = nullptr) {
    kc::PlotOutputCounts space;
    space.entries = space.series = space.flow_lines = space.gauges = 10;
    space.longest_flow_line = 20;
    tables.start_storing(space);
    kc::PoObjectContext ctx(tables);
    ctx.grid = kc::working_placement_grid();
    ctx.method_b = method_b;
    ctx.ud_real_arrays = 2;
    kc::handle_po_object(ctx, object(type, point));
    if (out != nullptr) out->error_flag = ctx.error_flag;
    return tables.type_list;
  }
};

TEST_F(Pass2Types, TypeTextsAndTheirEntries) {
  const struct {
    const char* type;
    bool point, method_b;
    std::vector<int> codes;
  } cases[] = {
      {"H V", true, true, {10, 20}},         // blanks read as underscores
      {"H_V_", true, true, {10, 20}},
      {"H", true, true, {10}},               // a final code without its underscore
      {"G", true, true, {11}},
      {"VX VY", true, true, {21, 22}},
      {"W WX", true, true, {41, 40}},
      {"HD D", false, false, {16}},          // a "D_" apart from the "HD"
      {"H D", false, false, {10, 16}},
      {"UD01 UD02", true, true, {1001, 1002}},
      {"QA H", false, false, {10, 36}},      // METHOD A: flow codes are cell entries
      {"Q", false, true, {30}},              // METHOD B: one entry on the flow line
      {"Q", true, true, {30}},               // a point still gets its flow entry, with a warning
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(codes(c.type, c.point, c.method_b), c.codes);
  }
  EXPECT_EQ(tables.entry(1).i1, -1);  // the flow entry names its flow-line record
  EXPECT_EQ(tables.entry(1).j1, kc::kFlowLineOnSegment);
  EXPECT_NE(out().find("WARNING 2476 - PO points do not support Q type outputs."), std::string::npos);
  codes("G", true, true);
  EXPECT_EQ(tables.gauge_names, (std::vector<std::string>{"obj"}));
}

TEST_F(Pass2Types, BadTypesEndTheRun) {
  const struct {
    const char* type;
    bool method_b;
    const char* message;
  } cases[] = {
      {"HD", false, "ERROR 2136 - Invalid Plot Output Type specified.\n2d_po Type = HD__"},
      {"Z", true, "ERROR 2136 - Invalid Plot Output Type specified.\n2d_po Type = Z__"},
      {"UD03", true, "ERROR 2382 - PO UD Type outside number of specified UD real arrays.\n2d_po UD Type = UD03\n"
                     "UD Real Arrays = 2"},
      {"UDxx", true, "ERROR 2136 - Invalid Plot Output Type specified for UD PO."},
      {"Q#", false, "ERROR 0504 - Reporting Locations cannot use \"PO APPROACH == METHOD A\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_NE(fatal([&] { codes(c.type, false, c.method_b); }).find(c.message), std::string::npos);
  }
}

TEST_F(Pass2Types, BlankLabels) {
  kc::PlotOutputCounts space;
  space.entries = space.series = 4;
  for (const bool newer : {false, true}) {
    tables.start_storing(space);
    kc::PoObjectContext ctx(tables);
    ctx.blank_label_is_error = newer;
    kc::handle_po_object(ctx, object("H", true, ""));
    EXPECT_EQ(ctx.error_flag, newer);
    EXPECT_EQ(tables.made.entries, 1);  // the entry is still made
  }
  EXPECT_NE(out().find("WARNING 2435 - Blank Label attribute specified for PO object."), std::string::npos);
  EXPECT_NE(out().find("ERROR 2435 - Blank Label attribute specified for PO object."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
