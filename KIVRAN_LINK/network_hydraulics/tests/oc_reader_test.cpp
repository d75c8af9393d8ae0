// Operating-control files read into definitions: variables, settings with their units and
// change rules, blocks with inherited settings and their conditions, and every fault of a
// file as a table of cases.

#include <cmath>

#include "oc_test.h"

namespace kivran::testing {
namespace {

// Four definitions read in one pass. The test reaches them by position, def(1) to def(4), and
// their variables and blocks by order of appearance, so a line added or moved here shifts the
// numbers expected below. Settings written before an If are what its block inherits, which makes
// the place of each line part of what is tested.
constexpr const char* kSluice =
    "! a sluice opened by the level upstream\n"
    "Define Sluice Control == Gate1\n"
    "  Level == H1D n7\n"
    "  Flow == Q1D c2\n"
    "  Day == DAY WEEK\n"
    "  Since == Period No Change (s) c9\n"
    "  Gate Speed (m/min) == 0.6\n"
    "  Period Opening/Closing (min) == 2\n"
    "  Gate Height Fully Open == 1.5\n"
    "  Gate Opening == Closed\n"
    "  If Level > 2.5 AND Flow >= 1 OR Day = MON\n"
    "    Gate Opening (%) == 150\n"
    "    If Level - 0.5 < -0.5\n"
    "      Gate Opening == --0.2\n"
    "    End If\n"
    "    Cd Gate == 0.7\n"
    "  Else If Level == HIGHER\n"
    "    Gate Opening == Fully Open\n"
    "    Flow == 3.5\n"
    "  Else\n"
    "    Gate Opening == No Change\n"
    "  End If\n"
    "  Gate Opening == Open\n"
    "End Define\n"
    "Define Pump Weir Control == P1\n"
    "  Pump Operation == On\n"
    "  Pump Capacity == curve_b\n"
    "  Period Startup/Shutdown == 0.01\n"
    "End Define\n"
    "Define Dam Failure Control == Dam\n"
    "  Cd Failed == 0.9\n"
    "  Weir Type Failed == wb\n"
    "  Weir Type Intact == WO\n"
    "  Breach Type == trapezoidal wide\n"
    "  Side Slope == 45\n"
    "  Breach Opening (%) == 25\n"
    "  Period Collapse (min) == 3\n"
    "End Define\n"
    "Define Culvert Control == Box\n"
    "  Gate Type == Horizontal Double\n"
    "  Gate Speed == 0.02\n"
    "  Stage == H2D 105 207\n"
    "  Clock == TIME 24H\n"
    "  Gate Opening == 0.4\n"
    "End Define\n";

TEST_F(OcTest, ReadsDefinitionsVariablesSettingsAndBlocks) {
  read(kSluice);
  ASSERT_EQ(nr::operating_controls().count(), 4);
  nr::OperatingControl& g = def(1);
  EXPECT_EQ(g.oc_name, "Gate1");
  EXPECT_EQ(g.oc_type, nr::kOcSluice);
  // Flow appears a second time inside the Else If, but there it reassigns an existing variable and
  // does not add a fifth.
  ASSERT_EQ(g.n_variables, 4);
  EXPECT_EQ(g.variable(1).source, 11);
  EXPECT_EQ(g.variable(1).target, "N7");  // IDs kept in upper case
  EXPECT_EQ(g.variable(2).source, 12);
  EXPECT_EQ(g.variable(3).source, 33);
  // Marks the variable as a day of the week. The condition that compares Day with MON carries the
  // same 2 in its value_kind.
  EXPECT_EQ(g.variable(3).kind, 2);
  EXPECT_EQ(g.variable(4).source, 43);
  EXPECT_EQ(g.variable(4).target, "C9");
  // Defaults: the speed per second, the period in seconds; "Open" read after the blocks.
  const nr::OcSettings& d = g.default_settings;
  // Speeds are stored per second and periods in seconds, whatever unit stands in the brackets: 0.6
  // m/min / 60 = 0.01, and 2 min x 60 = 120 for the period.
  EXPECT_DOUBLE_EQ(d.parameter(5), 0.01);
  EXPECT_DOUBLE_EQ(d.parameter(1), 120.0);
  // The sluice's opening is a mode with a value beside it: mode 2 for Open and mode 3 for a
  // number. Parameter 3 holds the opening as a fraction, so Open comes with 1.0.
  EXPECT_EQ(d.mode(2), 2);
  EXPECT_DOUBLE_EQ(d.parameter(3), 1.0);
  // Blocks are numbered as their lines occur, whatever their nesting: the If is 1, the If inside
  // it 2, the Else If 3 and the Else 4. The level tells how deep a block lies.
  ASSERT_EQ(g.n_blocks, 4);
  // Block 1 started from the defaults as they stood (closed), then took 150 % as 1.
  const nr::OcBlock& b1 = g.block(1);
  EXPECT_EQ(b1.level, 1);
  EXPECT_EQ(b1.settings.mode(2), 3);
  EXPECT_DOUBLE_EQ(b1.settings.parameter(3), 1.0);
  // Block 1 has no speed line of its own, so this 0.01 can only have come from the defaults copied
  // when the block opened.
  EXPECT_DOUBLE_EQ(b1.settings.parameter(5), 0.01);
  // The line after the inner End If belongs to block 1 again.
  EXPECT_DOUBLE_EQ(b1.settings.parameter(6), 0.7);
  // The three conditions stay in the order written. A joiner belongs to the condition after it: 0
  // for AND on the second, 1 for OR on the third.
  ASSERT_EQ(b1.n_conditions, 3);
  // Comparison codes expected in this test: 0 for =, 1 for <, 3 for > and 4 for >=.
  EXPECT_EQ(b1.condition(1).comparison, 3);
  EXPECT_EQ(b1.condition(1).left_variable, 1);
  // A form of 0 is a plain constant, held in the value field beside it.
  EXPECT_EQ(b1.condition(1).right_form, 0);
  EXPECT_DOUBLE_EQ(b1.condition(1).right_value, 2.5);
  EXPECT_EQ(b1.condition(2).joiner, 0);
  EXPECT_EQ(b1.condition(2).comparison, 4);
  EXPECT_EQ(b1.condition(2).left_variable, 2);
  EXPECT_EQ(b1.condition(3).joiner, 1);
  EXPECT_EQ(b1.condition(3).comparison, 0);
  EXPECT_DOUBLE_EQ(b1.condition(3).right_value, 2.0);  // MON
  EXPECT_EQ(b1.condition(3).value_kind, 2);
  // Block 2, nested: block 1's settings, then a length taken off the one in force.
  const nr::OcBlock& b2 = g.block(2);
  EXPECT_EQ(b2.level, 2);
  // Of "--0.2" the two signs become the subtract rule in code 8 and the rest is stored as a
  // positive 0.2. With no percent sign it is a length, so it goes to parameter 4 and not to the
  // fraction in parameter 3.
  EXPECT_DOUBLE_EQ(b2.settings.parameter(4), 0.2);
  EXPECT_EQ(b2.settings.code(8), nr::kOcSubtract);
  // Values below -99998 stand for "not set". Block 2 inherited the fraction 1.0 from block 1, and
  // giving a length clears it, so that one opening is never described in both ways at once.
  EXPECT_LT(b2.settings.parameter(3), -99998.0);
  EXPECT_LT(b2.settings.parameter(6), -99998.0);  // Cd came after it
  EXPECT_EQ(b2.condition(1).comparison, 1);
  // Form 2 is a subtraction, with its constant in left_value. The minus between Level and 0.5 is
  // an operator, while the one in front of the right-hand 0.5 is a sign, so that side stays a
  // plain constant of -0.5.
  EXPECT_EQ(b2.condition(1).left_form, 2);
  EXPECT_DOUBLE_EQ(b2.condition(1).left_value, 0.5);
  EXPECT_EQ(b2.condition(1).right_form, 0);
  EXPECT_DOUBLE_EQ(b2.condition(1).right_value, -0.5);
  // Block 3: HIGHER compares with the value at the last change; Flow assigned a constant.
  const nr::OcBlock& b3 = g.block(3);
  // The inner End If has brought the nesting back to 1 before this Else If is read.
  EXPECT_EQ(b3.level, 1);
  EXPECT_EQ(b3.condition(1).comparison, 3);
  EXPECT_EQ(b3.condition(1).right_variable, -1);
  EXPECT_EQ(b3.settings.mode(2), 2);
  // The variables list is indexed from 1 like the definition's own: element 2 is Flow, the second
  // variable defined. Source 0 means a constant, held in value.
  EXPECT_EQ(b3.variables[2].source, 0);
  EXPECT_DOUBLE_EQ(b3.variables[2].value, 3.5);
  // Level is not assigned in this block, and -2 marks it as left alone.
  EXPECT_EQ(b3.variables[1].source, -2);
  const nr::OcBlock& b4 = g.block(4);
  // An Else has nothing to test, so it carries no conditions. No Change is accepted here because
  // this is a block; as a default setting it is error 1516.
  EXPECT_EQ(b4.n_conditions, 0);
  EXPECT_TRUE(b4.unchanged);

  // "PUMP" is tested before "WEIR"; a capacity naming a curve takes its index.
  EXPECT_EQ(def(2).oc_type, nr::kOcPump);
  EXPECT_EQ(def(2).default_settings.mode(1), 1);
  EXPECT_EQ(def(2).default_settings.mode(2), 2);
  EXPECT_EQ(def(2).default_settings.mode(3), 2);
  // A period without a unit in brackets is read as hours: 0.01 h x 3600 = 36 s.
  EXPECT_DOUBLE_EQ(def(2).default_settings.parameter(1), 36.0);

  // A dam failure: a coefficient before its weir type is kept, the rest are defaults.
  const nr::OperatingControl& dam = def(3);
  const nr::OcSettings& s = dam.default_settings;
  EXPECT_EQ(s.mode(1), 12);
  EXPECT_EQ(s.mode(2), 15);
  EXPECT_DOUBLE_EQ(s.parameter(11), 0.9);
  EXPECT_DOUBLE_EQ(s.parameter(13), 1.5);
  EXPECT_DOUBLE_EQ(s.parameter(15), 0.3);
  EXPECT_LT(s.parameter(16), -99998.0);  // no default Cd for an ogee's intact part
  EXPECT_DOUBLE_EQ(s.parameter(18), 1.5);
  EXPECT_EQ(dam.breach_type, 3);
  // The slope is given in degrees and stored as its tangent. The expected value must use the same
  // shortened 3.14159: with full pi the result differs by about 1.3e-6, far outside the 1e-12
  // tolerance.
  EXPECT_NEAR(s.parameter(4), std::tan(45.0 / 180.0 * 3.14159), 1e-12);
  EXPECT_EQ(s.mode(3), 1);  // a number opens a breach with mode 1
  // 25 % is stored as the fraction 0.25, and the 3 min collapse period below as 180 s.
  EXPECT_DOUBLE_EQ(s.parameter(6), 0.25);
  EXPECT_DOUBLE_EQ(s.parameter(9), 180.0);

  const nr::OperatingControl& box = def(4);
  EXPECT_EQ(box.gate_type, 4);
  EXPECT_EQ(box.variable(1).source, 21);
  // The coordinates 105, 207 are turned into the indices of the 2D cell that holds them while the
  // file is read. The expected pair therefore depends on the grid in place for the test.
  EXPECT_EQ(box.variable(1).target_index, 5);
  EXPECT_EQ(box.variable(1).cell_j, 4);
  EXPECT_EQ(box.variable(2).source, 32);
  // A bare 0.4 is a length and lands in parameter 4 with mode 3, the same mode a percentage gives.
  EXPECT_DOUBLE_EQ(box.default_settings.parameter(4), 0.4);
  EXPECT_EQ(box.default_settings.mode(2), 3);

  const std::string o = out();
  EXPECT_NE(o.find("Processing and storing operating control definitions..."), std::string::npos) << o;
  EXPECT_NE(o.find("...redirecting input to file " + path("controls.toc")), std::string::npos) << o;
  EXPECT_NE(o.find("processing operating control definition \"Gate1\""), std::string::npos) << o;
}

TEST_F(OcTest, WithErrorsFoundOnlyNamesAndTypesAreKept) {
  // Must be set before the read. With errors already found the reader still records each
  // definition's name and type but passes over its body, so neither Level nor the If block is
  // stored.
  ctx_.errors_found = true;
  read("Define Weir Control == W1\n  Level == H1\n  If Level > 1\n    Weir Height == Open\n  End If\nEnd Define\n");
  ASSERT_EQ(nr::operating_controls().count(), 1);
  EXPECT_EQ(def(1).oc_type, nr::kOcWeir);
  EXPECT_EQ(def(1).n_variables, 0);
  EXPECT_EQ(def(1).n_blocks, 0);
  // The closing message is still written for a definition whose body was skipped.
  EXPECT_NE(out().find("finished definition for \"W1\""), std::string::npos);
}

// One faulty file and the text its run must end with. The file is a std::string because several
// are put together by the helpers below.
struct FaultCase {
  const char* name;
  std::string file;
  // Looked for as a part of the output, so it may stop short of the full message, as the cases
  // ending in "please contact " do.
  const char* expected;  // the message and its detail lines
};

// Wraps a body in a sluice that already has a speed and the variable Level, so that conditions on
// Level resolve and the missing-speed fault does not come first. The body must end with a line
// break, since End Define is appended straight after it.
std::string sluice(const std::string& body) {
  return "Define Sluice Control == S\n  Gate Speed == 0.1\n  Level == H1\n" + body + "End Define\n";
}

// Every definition is complete and has its own name, so neither the unique-name check nor a
// missing setting ends the run before the count does. With n = 1001 the last one is over the
// limit.
std::string many_definitions(int n) {
  std::string s;
  for (int k = 1; k <= n; ++k)
    s += "Define Pump Control == P" + std::to_string(k) + "\n  Pump Operation == Off\n  Pump Capacity == 1\nEnd Define\n";
  return s;
}

// Each If opens inside the one before, so the nesting reaches n. With n = 11 and a limit of 10 the
// run ends on the last If.
std::string nested_ifs(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "If Level > 1\n";
  for (int k = 0; k < n; ++k) s += "End If\n";
  return sluice(s);
}

// The opening If counts as a block, so the loop adds n - 1 more: 101 gives 1 + 100. They all share
// one nesting level, which keeps the nesting limit out of it.
std::string many_blocks(int n) {
  std::string s = "If Level > 0\n";
  for (int k = 1; k < n; ++k) s += "Else If Level > " + std::to_string(k) + "\n";
  return sluice(s + "End If\n");
}

// The wrapper's Level is already variable 1, so V1 to V99 fill the 100 places and V100 is the one
// too many.
std::string many_variables(int n) {
  std::string s;
  for (int k = 1; k <= n; ++k) s += "V" + std::to_string(k) + " == " + std::to_string(k) + "\n";
  return sluice(s);
}

// The first condition has no joiner and the loop adds n - 1 with AND, so 21 gives 1 + 20, one over
// the limit of 20.
std::string many_conditions(int n) {
  std::string s = "If Level > 0";
  for (int k = 1; k < n; ++k) s += " AND Level > 0";
  return sluice(s + "\nEnd If\n");
}

// A run ends at its first fault, so each file must reach the intended one before any other. In
// WholeNumberDivisorZero, 0.4 is not zero itself but rounds to it, and the divided variable is a
// day of the week. In SingleSign, "-2" fails because a change rule needs its sign doubled.
const FaultCase kFaults[] = {
    {"BlankName", "Define Weir Control ==   \nEnd Define\n",
     "ERROR 1502 - Operating control definition name is blank.\nOperating Control Line = Define Weir Control =="},
    {"NameNotUnique",
     "Define Pump Control == Main\n  Pump Operation == Off\n  Pump Capacity == 1\nEnd Define\n"
     "Define Pump Control == \"MAIN\"\nEnd Define\n",
     "ERROR 1503 - Operating control name of \"Main\" not unique."},
    {"TooManyDefinitions", many_definitions(1001),
     "ERROR 1504 - Exceeded limit of Channel Operating Control Definitions - please contact "},
    {"UnknownType", "Define Gizmo Control == X\nEnd Define\n",
     "ERROR 1505 - Operating control type not recognised or supported.\nOperating Control = Define Gizmo Control"},
    {"EndDefineInsideIf", sluice("If Level > 1\n"),
     "ERROR 1506 - One or more \"If\" block(s) not terminated with \"End If\" within control definition.\n"
     "Operating Control Line = End Define"},
    {"DefineInsideBody", sluice("Define Weir Control == W\n"),
     "ERROR 1507 - \"Define X Control ==\" occurred when already inside another operating control definition.  Use "
     "\"End Define\" to terminate a control definition.\nOperating Control Line = Define Weir Control == W"},
    {"ElseIfWithoutIf", sluice("Else If Level > 1\n"),
     "ERROR 1508 - Found \"Else If\" without an associated \"If\".\nOperating Control Line = Else If Level > 1"},
    {"ElseWithoutIf", sluice("Else\n"), "ERROR 1508 - Found \"Else\" without an associated \"If\".\nOperating Control Line = Else"},
    {"EleventhNestedIf", nested_ifs(11),
     "ERROR 1509 - Exceeded limit of nested IF blocks in operating controls.\nLimit = 10"},
    {"NoComparison", sluice("If Level\nEnd If\n"),
     "ERROR 1510 - Invalid condition specified in operating control rule below.\nOperating Control Line = If Level"},
    {"TwoComparisons", sluice("If Level >= 1 <= 2\nEnd If\n"), "ERROR 1510 - Invalid condition specified"},
    {"TwoArithmeticKinds", sluice("If Level + 1 * 2 > 0\nEnd If\n"),
     "ERROR 1511 - Invalid condition operand specified in operating control rule below.\n"
     "Operating Control Condition = LEVEL + 1 * 2"},
    {"ArithmeticInEquality", sluice("If Level + 1 == HIGHER\nEnd If\n"), "ERROR 1511 - Invalid condition operand"},
    {"UnknownFlag", sluice("If Level == UP\nEnd If\n"),
     "ERROR 1512 - Unrecognised flag \"UP\" in line below.\nOperating Control Line = If Level == UP"},
    {"UndefinedVariable", sluice("If Nothing > 1\nEnd If\n"),
     "ERROR 1513 - Input variable in line below has not previously been defined.\n"
     "Operating Control Input Variable = NOTHING"},
    {"EqualityOnAConstant", sluice("If 2 == HIGHER\nEnd If\n"),
     "ERROR 1514 - For == operations the left hand side must be set to an input variable."},
    {"EndIfWithoutIf", sluice("End If\n"), "ERROR 1515 - Found \"End If\" without an associated \"If\"."},
    {"NoChangeAsDefault", sluice("Gate Opening == No Change\n"),
     "ERROR 1516 - The NO CHANGE or UNCHANGED option cannot be used as a default Operating Control setting.\n"
     "Operating Control Line = Gate Opening == No Change"},
    {"UnknownMethod", sluice("Method == Other\n"), "ERROR 1517 - Unrecognised option in line below."},
    {"NegativeCoefficient", "Define Weir Control == W\n  Weir Height Speed == 1\n  Weir Width Speed == 1\n  Cf == -1\nEnd Define\n",
     "ERROR 1517 - Invalid weir parameter in line below.\nOperating Control Line = Cf == -1"},
    {"OgeeFailedPart", "Define Dam Failure Control == D\n  Weir Type Failed == WO\nEnd Define\n",
     "ERROR 1517 - Ogee weir not supported for the failed part of DF channel."},
    {"VNotchIntactPart", "Define Dam Failure Control == D\n  Weir Type Intact == WV\nEnd Define\n",
     "ERROR 1517 - V-notch weir not supported for the intact part of DF channel."},
    {"NoWeirType", "Define Dam Failure Control == D\n  Weir Type Failed == XX\nEnd Define\n",
     "ERROR 1517 - Unrecognised weir type option in line below."},
    {"UnknownPumpCurve", "Define Pump Control == P\n  Pump Capacity == curve_c\nEnd Define\n",
     "ERROR 1518 - Could not find y-Q curve for Pump Flow curve in Depth Discharge Database."},
    {"VariableFirstInBlock", sluice("If Level > 1\n  Other == H2\nEnd If\n"),
     "ERROR 1519 - Variable \"Other\" not defined/initialised prior to logical block."},
    {"TooManyVariables", many_variables(100),
     "ERROR 1520 - Exceeded limit of \"100\" user-defined variables.  Please contact "},
    {"No2dCell", sluice("Stage == H2D 10.5 20\n"),
     "ERROR 1521 - Could not identify 2D active cell in any 2D domain at coordinates 10.5, 20"},
    {"BadLevelSource", sluice("X == H5\n"),
     "ERROR 1522 - Could not process line below.  Check syntax.\nOperating Control Line = X == H5"},
    {"BadH2d", sluice("X == H2D 10\n"), "ERROR 1522 - Could not process \"H2D\" input field.  Check syntax."},
    {"BadTime", sluice("X == Time of day\n"), "ERROR 1522 - Could not process \"TIME\" input field.  Check syntax."},
    {"BadDay", sluice("X == Day month\n"), "ERROR 1522 - Could not process \"DAY\" input field.  Check syntax."},
    {"BadPeriod", sluice("X == Period since\n"), "ERROR 1522 - Could not process \"PERIOD\" input field.  Check syntax."},
    {"BadSource", sluice("X == what\n"),
     "ERROR 1522 - Unrecognised or unsupported operating control variable in line below, or invalid line."},
    {"NoEndDefine", "Define Weir Control == W\n  Weir Height Speed == 1\n",
     "ERROR 1523 - No \"End Define\" for Operating Control definition \"W\"."},
    {"EndDefineOutside", "End Define\n",
     "ERROR 1524 - \"End Define\" occurred when not inside an operating control definition."},
    {"NotANumber", sluice("Gate Height Fully Open == tall\n"),
     "ERROR 1525 - Reading or processing operating control line.\nOperating Control Line = Gate Height Fully Open == tall"},
    {"ConstantAfterOperator", sluice("If Level * x > 1\nEnd If\n"), "ERROR 1525 - Reading or processing"},
    {"SingleSign", sluice("Gate Opening == -2\n"),
     "ERROR 1526 - Could not process preceding characters in line below.\nOperating Control Line = Gate Opening == -2\n"
     "Problematic string = -2"},
    {"TooManyBlocks", many_blocks(101), "ERROR 1531 - Exceeded limit of 100 \"If\", \"Else If\" and \"Else\" blocks"},
    {"TooManyConditions", many_conditions(21), "ERROR 1532 - Exceeded limit of 20 conditions"},
    {"DivideByZeroRule", sluice("Gate Opening == //0\n"), "ERROR 1533 - Division by a number that rounds to zero"},
    {"WholeNumberDivisorZero", sluice("Day == DAY WEEK\nIf Day / 0.4 = 1\nEnd If\n"),
     "ERROR 1533 - Division by a number that rounds to zero"},
    {"NoSpeed", "Define Spillway Control == Sp\n  Gate Opening == Open\nEnd Define\n",
     "ERROR 1534 - Operating control definition \"Sp\" gives no speed and no travel period for its movement."},
    {"NegativeSpeed", sluice("Gate Speed == -0.1\n"), "ERROR 1534 - Negative speed in operating control line below."},
    // A block that can apply without saying how the gate is set would leave it without a target.
    {"GateModeUnset", "Define Sluice Control == S\n  Gate Speed == 0.1\n  Level == H1\n  If Level > 1\n"
                      "    Gate Opening == Open\n  End If\nEnd Define\n",
     "ERROR 1535 - Operating control definition \"S\" leaves its \"Gate Opening\" unset in its default settings or a block."},
    {"PumpOperationUnset", "Define Pump Control == P\n  Pump Capacity == 1\nEnd Define\n",
     "ERROR 1535 - Operating control definition \"P\" leaves its \"Pump Operation\" unset in its default settings or a block."},
};

class OcFaults : public OcTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(OcFaults, EndTheRunWithTheirMessage) {
  // The read goes in as a callable because the fault stops it part way; ends returns the text
  // written by then.
  const std::string o = ends([&] { read(GetParam().file); });
  EXPECT_NE(o.find(GetParam().expected), std::string::npos) << o;
}

// The name field becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, OcFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OcTest, NestedFilesAndSkippedBodiesAreFaults) {
  // The second argument makes the read count as one from within a control file. The file can be
  // empty because the fault comes before any of its lines matter.
  std::string o = ends([&] { read("", true); });
  EXPECT_NE(o.find("ERROR 1500 - \"Read Operating Controls File ==\" occurred when already inside another operating "
                   "control file."),
            std::string::npos) << o;
  // With errors found, bodies are skipped, and a second Define met while skipping gives 1501. The
  // same mistake in a body that is being read gives 1507, as in DefineInsideBody.
  ctx_.errors_found = true;
  o = ends([&] { read("Define Weir Control == A\nDefine Weir Control == B\n"); });
  EXPECT_NE(o.find("ERROR 1501 - \"Define X Control ==\" occurred when already inside another operating control "
                   "definition."),
            std::string::npos) << o;
}

TEST_F(OcTest, ChangeRulesAndNamedConstants) {
  struct RuleCase {
    std::string value, left;
    std::int32_t rule;
  };
  // No doubled sign gives -1, meaning the value is set outright; ++, --, ** and // give 1 to 4.
  for (const RuleCase& c : {RuleCase{"0.5", "0.5", -1}, RuleCase{"++0.5", "0.5", 1}, RuleCase{"--0.2", "0.2", 2},
                            RuleCase{"**2", "2", 3}, RuleCase{"//4", "4", 4}}) {
    // A copy, because read_change_rule strips the signs from the string it is given: "++0.5" comes
    // back as "0.5".
    std::string v = c.value;
    EXPECT_EQ(nh::read_change_rule(v, "x"), c.rule) << c.value;
    EXPECT_EQ(v, c.left) << c.value;
  }
  double value = 0.0;
  // Quotes, surrounding blanks and letter case do not matter to the lookup.
  EXPECT_TRUE(nh::oc_named_constant("\"fully open\"", value));
  EXPECT_EQ(value, 7.0);
  // Days share this table of names: MON is 2 in the sluice's condition, which puts SAT at 7, the
  // same number as Fully Open.
  EXPECT_TRUE(nh::oc_named_constant(" SAT ", value));
  EXPECT_EQ(value, 7.0);
  EXPECT_TRUE(nh::oc_named_constant("Pump Curve", value));
  EXPECT_EQ(value, 14.0);
  // An ordinary variable name is not a constant, and the lookup says so by returning false instead
  // of ending the run.
  EXPECT_FALSE(nh::oc_named_constant("Level", value));
}

}  // namespace
}  // namespace kivran::testing
