/*
 * Reads the file of operating control definitions and turns each one into a type, default
 * settings, a numbered list of variables and a flat list of IF blocks. read_operating_control_file
 * supplies the lookups, read_operating_controls finds the Define lines and registers the
 * definitions, and a fresh DefinitionReader takes each body up to End Define. Within a body, a
 * line goes to the default settings or to the block now open, and each block starts from a copy of
 * the settings around it. Variables must be defined before the conditions that use them, which
 * refer to them by number. Input errors stop the run through fail.
 */
#include "network_hydraulics/oc_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "control_passes/block_grammar.h"
#include "core/commands.h"
#include "core/console.h"
#include "geometry_control/kgc_state.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/oc_evaluation.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"
#include "output_formats/weir_defaults.h"

namespace kivran::network_hydraulics {


namespace {

constexpr std::string_view kLinePrefix = "Operating Control Line = ";

// Posts the message and ends the run, so callers need no recovery path: code after a failed check
// may assume that the check held.
[[noreturn]] void fail(std::string_view text, std::string_view detail = {}, std::string_view detail2 = {}) {
  core::post_message(1, text, detail, detail2);
  core::gis_exits();
}

std::string line_detail(std::string_view line) { return std::string(kLinePrefix) + std::string(core::trim(line)); }

using core::quoted;

bool contains(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }

// Case-sensitive, unlike contains, so the text must already be in upper case when the word is.
bool begins(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

// The position counts from 1, so "H1D FC01" with position 5 gives "FC01". A position past the end
// gives an empty string instead of an exception from substr.
std::string rest_from(std::string_view text, std::size_t position) {
  return position - 1 < text.size() ? core::str_adjustl_trim(text.substr(position - 1)) : std::string();
}

// An ID taken from a source: left-adjusted, at most 36 characters, upper case.
std::string id_text(std::string_view text) {
  std::string id = core::str_upper(core::str_adjustl_trim(text));
  if (id.size() > static_cast<std::size_t>(nr::kOcVariableNameLength)) id.resize(nr::kOcVariableNameLength);
  // Trimmed again after the cut, as the last character kept can be a blank.
  return std::string(core::trim_right(id));
}

// Cut to the same length as an ID, but the case stays as written; comparisons go through
// same_name, which ignores case.
std::string name_text(std::string_view text) {
  std::string name = core::str_adjustl_trim(text);
  if (name.size() > static_cast<std::size_t>(nr::kOcVariableNameLength)) name.resize(nr::kOcVariableNameLength);
  return std::string(core::trim_right(name));
}

// Compares after the cut, so two names that differ only beyond the length limit are one variable.
bool same_name(std::string_view a, std::string_view b) { return core::str_equal_nocase(name_text(a), name_text(b)); }

// ---- the definition being read -----------------------------------------------------------

class DefinitionReader {
 public:
  // Holds references only, so the context and the definition must outlive the reader. The nesting
  // state starts empty, hence one reader per definition.
  DefinitionReader(const OcReadContext& ctx, OperatingControl& d) : ctx_(ctx), d_(d) {}

  // The body lines up to "End Define"; false when the file ended first.
  bool read_body(int unit);

 private:
  // Level 0 means the defaults; otherwise current_ must be the number of an open block, at least
  // 1. Fetched afresh for each line, because IF, ELSE and END IF change current_.
  OcSettings& settings() { return level_ == 0 ? d_.default_settings : d_.block(current_).settings; }
  nr::OcVariableList& variable_list() { return level_ == 0 ? d_.variables : d_.block(current_).variables; }

  // Only an IF goes one level deeper; ELSE IF and ELSE add another block at the present level.
  // Blocks are stored in the order in which they are opened, each with its level.
  void open_block(const std::string& upper, bool is_if, bool is_else_if);
  void parse_conditions(OcBlock& b, std::string text);
  void parse_condition(OcBlock& b, OcCondition& c, const std::string& text);
  // One side of a condition. Form -1 is a bare variable or a HIGHER or LOWER flag, 0 a plain
  // number or named constant, and 1 to 4 a variable followed by +, -, * or / and the number in
  // value. Variable 0 means that none is named.
  struct Operand {
    std::int32_t variable = 0, form = -1;
    double value = 0.0;
  };
  Operand parse_operand(OcBlock& b, OcCondition& c, std::string text, bool right, bool is_equality);

  void settings_line(const std::string& command, std::string value);
  bool type_setting(const std::string& command, std::string& value);
  bool dam_failure_setting(const std::string& command, std::string& value);
  void weir_type(std::string_view value, bool failed);
  void variable_line(const std::string& command, const std::string& value);
  void parse_source(OcVariable& v, const std::string& value);
  void check_speeds() const;
  void check_modes() const;

  // Numbers of the settings lines.
  double number(std::string_view text) const {
    double v = 0.0;
    if (!core::text_to_real8(text, v)) fail("ERROR 1525 - Reading or processing operating control line.", line_detail(line_));
    return v;
  }
  double coefficient(std::string_view text) const {
    const double v = number(text);
    if (v < 0.0) fail("ERROR 1517 - Invalid weir parameter in line below.", line_detail(line_));
    return v;
  }
  // A negative length becomes 0 without an error, whereas a coefficient or a speed below zero ends
  // the run.
  double length(std::string_view text) const { return std::max(number(text), 0.0); }
  double rate(const std::string& command, std::string_view text) const {
    double v = number(text);
    if (v < 0.0) fail(kNegativeSpeed, line_detail(line_));
    // Speeds are kept per second: 0.3 under a command with "min" in it becomes 0.005.
    if (contains(command, "min")) v /= 60.0;
    return v;
  }
  // Periods are kept in seconds, and hours are assumed when the command names neither other unit:
  // 0.5 becomes 1800, while 0.5 with "(min)" becomes 30.
  static double period(const std::string& command, double v) {
    if (contains(command, "(min)")) return v * 60.0;
    if (contains(command, "(s)")) return v;
    return v * 3600.0;
  }
  [[noreturn]] void unrecognised() const { fail("ERROR 1517 - Unrecognised option in line below.", line_detail(line_)); }
  // A number with its change rule into parameter k; a "//" by zero can never be applied.
  void ruled(OcSettings& s, int k, std::string value, bool as_length) {
    // Strips the two rule characters from the local copy, which leaves a bare number for the
    // conversion below.
    const std::int32_t rule = read_change_rule(value, line_);
    double v = as_length ? length(value) : number(value);
    // Tested after a length has been lifted to 0, so "//-3" as a length is refused as well as
    // "//0".
    if (rule == nr::kOcDivide && v == 0.0)
      fail("ERROR 1533 - Division by a number that rounds to zero in operating control line below.", line_detail(line_));
    s.parameter(k) = v;
    // The rule for parameter k sits in code k + 4, the same offset that open_close uses for
    // fractions; a length in parameter 4 has its rule in code 8.
    s.code(k + 4) = rule;
  }
  // The open/close form: the closed and open fractions, the mode a number sets, the
  // fraction and length slots.
  struct OpenClose {
    // The slots differ from type to type, so each caller passes its own. number_mode is the mode
    // set when a number is given: 3 where that is a mode of its own, 1 where it shares the mode of
    // CLOSE and the fraction or length carries the difference.
    int mode_slot, fraction_slot, length_slot, number_mode;
    double closed_fraction, open_fraction;
  };
  void open_close(const std::string& command, std::string value, const OpenClose& oc);

  static constexpr std::string_view kNegativeSpeed =
      "ERROR 1534 - Negative speed in operating control line below.";

  const OcReadContext& ctx_;
  OperatingControl& d_;
  int level_ = 0;
  std::array<std::int32_t, nr::kMaxOcLevels + 1> stack_{};  // block opened last at each level
  std::int32_t current_ = 0;                                // the block that takes the lines
  std::string line_;
};

// Takes lines until End Define closes the definition. The mode and speed checks run only at that
// point, when the blocks have their final settings; a file that ends early returns false without
// them, and the caller reports it.
bool DefinitionReader::read_body(int unit) {
  std::string command, value;
  while (!control_passes::unit_at_end(unit)) {
    std::string raw;
    if (!core::read_control_line(unit, raw)) continue;
    line_ = raw;
    core::split_and_match(line_, "*", "==", 0, value, command);
    if (contains(line_, "END DEFINE")) {
      if (level_ > 0)
        fail("ERROR 1506 - One or more \"If\" block(s) not terminated with \"End If\" within control definition.",
             line_detail(line_));
      check_modes();
      check_speeds();
      return true;
    }
    if (contains(command, "DEFINE") && contains(command, "CONTROL"))
      fail("ERROR 1507 - \"Define X Control ==\" occurred when already inside another operating control definition."
           "  Use \"End Define\" to terminate a control definition.",
           line_detail(line_));
    const std::string upper = core::str_upper(core::str_adjustl_trim(line_));
    // An ELSE IF line also contains ELSE, so it has to be caught here, before the plain ELSE test
    // below.
    if (begins(upper, "IF") || begins(upper, "ELSE IF")) {
      open_block(upper, begins(upper, "IF"), !begins(upper, "IF"));
    } else if (contains(line_, "ELSE")) {
      open_block(upper, false, false);
    } else if (contains(line_, "END IF")) {
      if (level_ == 0) fail("ERROR 1515 - Found \"End If\" without an associated \"If\".", line_detail(line_));
      // Example: IF opens block 1 at level 1 and an inner IF opens block 2 at level 2. END IF
      // returns to level 1, where stack_[1] is still 1; a second END IF returns to level 0 and the
      // default settings.
      --level_;
      // Lines after an inner END IF belong to the enclosing block again, so the block
      // opened last at that level takes them.
      current_ = level_ > 0 ? stack_[static_cast<std::size_t>(level_)] : 0;
    } else {
      settings_line(core::str_adjustl_trim(command), core::str_adjustl_trim(value));
    }
  }
  return false;
}

// ---- blocks and conditions ----------------------------------------------------------------

void DefinitionReader::open_block(const std::string& upper, bool is_if, bool is_else_if) {
  // The depth is raised before the block is made, so that the new block, its stack entry and its
  // parent lookup all use the new level.
  if (is_if) {
    if (level_ >= nr::kMaxOcLevels)
      fail("ERROR 1509 - Exceeded limit of nested IF blocks in operating controls.",
           "Limit = " + std::to_string(nr::kMaxOcLevels));
    ++level_;
  } else if (level_ == 0) {
    // An ELSE with no IF open has no parent to start from either.
    fail(is_else_if ? "ERROR 1508 - Found \"Else If\" without an associated \"If\"."
                    : "ERROR 1508 - Found \"Else\" without an associated \"If\".",
         line_detail(line_));
  }
  if (d_.n_blocks >= nr::kMaxOcBlocks)
    fail("ERROR 1531 - Exceeded limit of " + std::to_string(nr::kMaxOcBlocks) +
             " \"If\", \"Else If\" and \"Else\" blocks in operating control definition " +
             quoted(core::trim(d_.oc_name)) + ".",
         line_detail(line_));
  d_.blocks.emplace_back();
  ++d_.n_blocks;
  OcBlock& b = d_.block(d_.n_blocks);
  // Replaces the earlier block of this level, so after an ELSE it is the ELSE block, not its IF,
  // that takes the lines following an inner END IF.
  stack_[static_cast<std::size_t>(level_)] = d_.n_blocks;
  current_ = d_.n_blocks;
  b.level = level_;
  b.n_conditions = 0;
  // Starting values come from the enclosing level, not from the branch before: what an IF sets
  // does not reach its ELSE. At level 1 only the settings are copied, and the block's variable
  // list is left as created.
  if (level_ == 1) {
    b.settings = d_.default_settings;
  } else {
    // at1 counts from 1, so this reads stack_[level_ - 1], the block opened last one level further
    // out; for a block at level 2 that is stack_[1].
    const OcBlock& parent = d_.block(core::at1(stack_, level_));
    b.settings = parent.settings;
    b.variables = parent.variables;
  }
  // The lengths 2 and 7 cut off "IF" and "ELSE IF". A plain ELSE parses nothing and keeps its
  // count of 0 conditions.
  if (is_if) parse_conditions(b, upper.substr(2));
  else if (is_else_if) parse_conditions(b, upper.substr(7));
}

// Splits the text at the first AND or OR, again and again, into a flat list. Each condition
// records how it joins the one before: -1 for the first, 0 for AND, 1 for OR. "A > 1 AND B < 2 OR
// C > 3" gives three conditions with joiners -1, 0 and 1.
void DefinitionReader::parse_conditions(OcBlock& b, std::string text) {
  std::int32_t joiner = -1;
  for (;;) {
    if (b.n_conditions >= nr::kMaxOcConditions)
      fail("ERROR 1532 - Exceeded limit of " + std::to_string(nr::kMaxOcConditions) +
               " conditions in operating control rule below.",
           line_detail(line_));
    ++b.n_conditions;
    OcCondition& c = b.condition(b.n_conditions);
    // Starts as a comparison of real numbers; parse_operand changes it to 2 when either side names
    // a whole-number variable.
    c.value_kind = 1;
    c.joiner = joiner;
    const std::size_t and_at = text.find("AND");
    const std::size_t or_at = text.find("OR");
    if (and_at == std::string::npos && or_at == std::string::npos) {
      parse_condition(b, c, text);
      return;
    }
    const bool and_first = or_at == std::string::npos || (and_at != std::string::npos && and_at < or_at);
    parse_condition(b, c, text.substr(0, and_first ? and_at : or_at));
    text.erase(0, and_first ? and_at + 3 : or_at + 2);
    joiner = and_first ? 0 : 1;
  }
}

// Finds the comparison operator, then parses the text on each side of it. The codes are 0 for =, 1
// for <, 2 for <=, 3 for >, 4 for >=, 5 for == and 6 for <>. "LEVEL >= 2.5" gives code 4 with the
// variable on the left and 2.5 on the right.
void DefinitionReader::parse_condition(OcBlock& b, OcCondition& c, const std::string& text) {
  static constexpr std::array<std::pair<std::string_view, std::int32_t>, 4> kTwo = {
      {{">=", 4}, {"<=", 2}, {"==", 5}, {"<>", 6}}};
  const auto invalid = [&] {
    fail("ERROR 1510 - Invalid condition specified in operating control rule below.", line_detail(line_));
  };
  std::size_t at = std::string::npos, width = 0;
  // The two-character operators go first, or ">=" would be taken for ">". A second, different one
  // in the same text is refused.
  for (std::size_t k = 0; k < kTwo.size(); ++k) {
    const std::size_t p = text.find(kTwo[k].first);
    if (p == std::string::npos) continue;
    for (std::size_t later = k + 1; later < kTwo.size(); ++later)
      if (text.find(kTwo[later].first) != std::string::npos) invalid();
    at = p;
    width = 2;
    c.comparison = kTwo[k].second;
    break;
  }
  if (at == std::string::npos) {
    const std::size_t n = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char ch) {
      return ch == '>' || ch == '<' || ch == '=';
    }));
    // Exactly one operator character is allowed here, which rules out "=>" and "1 < X < 2".
    if (n != 1) invalid();
    at = text.find_first_of("><=");
    width = 1;
    c.comparison = text[at] == '>' ? 3 : text[at] == '<' ? 1 : 0;
  }
  // Noted before the operands are parsed, since HIGHER or LOWER on the right overwrites the
  // comparison code.
  const bool equality = c.comparison == 5;
  const Operand left = parse_operand(b, c, text.substr(0, at), false, equality);
  // Must be stored before the right side is parsed, because parse_operand reads it back for HIGHER
  // and LOWER.
  c.left_variable = left.variable;
  c.left_form = left.form;
  c.left_value = left.value;
  if (equality && c.left_variable < 1)
    fail("ERROR 1514 - For == operations the left hand side must be set to an input variable.", line_detail(line_));
  const Operand right = parse_operand(b, c, text.substr(at + width), true, equality);
  if (c.right_variable == 0) c.right_variable = right.variable;  // HIGHER and LOWER set it already
  c.right_form = right.form;
  c.right_value = right.value;
  // A whole-number division by something that rounds to zero has no result.
  if (c.value_kind == 2 && ((c.left_form == 4 && oc_round(c.left_value) == 0) ||
                            (c.right_form == 4 && oc_round(c.right_value) == 0)))
    fail("ERROR 1533 - Division by a number that rounds to zero in operating control line below.", line_detail(line_));
}

// Reads one side as a number, a named constant, a flag or a variable with arithmetic. "LEVEL +
// 0.5" gives form 1 and value 0.5; "2 * LEVEL" fails, as the number has to come after the
// operator. Besides its result it can change the condition: its value kind and, on the right of
// ==, its comparison and right variable.
DefinitionReader::Operand DefinitionReader::parse_operand(OcBlock& b, OcCondition& c, std::string text, bool right,
                                                          bool is_equality) {
  (void)b;
  Operand o;
  text = core::str_adjustl_trim(text);
  // The arithmetic operator: a "-" first or after another operator is a sign.
  std::size_t op_at = std::string::npos;
  char op = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch != '+' && ch != '-' && ch != '*' && ch != '/') continue;
    if (ch == '-') {
      std::size_t k = i;
      while (k > 0 && text[k - 1] == ' ') --k;
      // In "LEVEL * -2" the minus follows the * across a blank, so it is skipped here and the
      // operator stays *.
      if (k == 0 || std::string_view("+-*/").find(text[k - 1]) != std::string_view::npos) continue;
    }
    if (op == 0) {
      op = ch;
      op_at = i;
    } else if (ch != op) {
      fail("ERROR 1511 - Invalid condition operand specified in operating control rule below.",
           "Operating Control Condition = " + text, line_detail(line_));
    }
  }
  std::string term = text;
  if (op != 0) {
    if (is_equality)
      fail("ERROR 1511 - Invalid condition operand specified in operating control rule below.",
           "Operating Control Condition = " + text, line_detail(line_));
    o.form = op == '+' ? 1 : op == '-' ? 2 : op == '*' ? 3 : 4;
    const std::string after = core::str_adjustl_trim(std::string_view(text).substr(op_at + 1));
    if (!core::starts_with_number(after) || !core::text_to_real8(after, o.value))
      fail("ERROR 1525 - Reading or processing operating control line.", line_detail(line_));
    term = core::str_adjustl_trim(std::string_view(text).substr(0, op_at));
  } else if (core::count_numbers_in_text(text) == 1) {
    if (!core::text_to_real8(text, o.value))
      fail("ERROR 1525 - Reading or processing operating control line.", line_detail(line_));
    o.form = 0;
    return o;
  } else {
    // No number on this side: the value is marked unset and the form stays -1, unless a named
    // constant is found below.
    o.value = -99999.0;
  }
  // A plain number has already returned above, so "X == 5" keeps code 5; a word that gets here
  // must be one of the two flags.
  if (is_equality && right) {
    if (contains(term, "HIGHER")) {
      c.comparison = 3;
    } else if (contains(term, "LOWER")) {
      c.comparison = 1;
    } else {
      fail("ERROR 1512 - Unrecognised flag " + quoted(core::trim(term)) + " in line below.",
           line_detail(line_));
    }
    // The negative number ties the right side to the same variable: if LEVEL is variable 2, "LEVEL
    // == HIGHER" becomes comparison 3 with right variable -2.
    c.right_variable = -c.left_variable;
    o.variable = 0;
    return o;
  }
  double named = 0.0;
  // Constants are tried before variables, so a name such as "On" or "Mon" means the constant in a
  // condition even if a variable has it too.
  if (oc_named_constant(term, named)) {
    o.value = named;
    o.form = 0;
    return o;
  }
  for (std::int32_t k = 1; k <= d_.n_variables; ++k) {
    if (!same_name(d_.variable(k).name, term)) continue;
    o.variable = k;
    // One whole-number variable makes the whole condition whole-number. Divisors are then rounded,
    // so parse_condition refuses "/ 0.4" here although a comparison of real numbers accepts it.
    if (d_.variable(k).kind == 2) c.value_kind = 2;
    return o;
  }
  fail("ERROR 1513 - Input variable in line below has not previously been defined.",
       "Operating Control Input Variable = " + term, line_detail(line_));
}

// ---- settings lines -------------------------------------------------------------------------

void DefinitionReader::settings_line(const std::string& command, std::string value) {
  // Tries three readings in turn: no change, the travel period that the types share in parameter
  // 1, then the type's own commands. What is left is a variable line, so a variable whose name
  // contains one of the type's command words is read as that command.
  if ((contains(command, "Gate Opening") || contains(command, "Operation") || contains(command, "Orifice Opening") ||
       contains(command, "Breach Opening")) &&
      (contains(value, "NO CHANGE") || contains(value, "UNCHANGED"))) {
    if (level_ == 0)
      fail("ERROR 1516 - The NO CHANGE or UNCHANGED option cannot be used as a default Operating Control setting.",
           line_detail(line_));
    // The settings copied into the block stay as they were; check_modes and check_speeds pass over
    // a block marked this way.
    d_.block(current_).unchanged = true;
    return;
  }
  if (contains(command, "Period") &&
      (contains(command, "Opening/Closing") || contains(command, "Startup/Shutdown") || contains(command, "Failure"))) {
    settings().parameter(1) = period(command, number(value));
    return;
  }
  if (!type_setting(command, value)) variable_line(command, value);
}

// Turns CLOSE, OPEN, a percentage or a length into a mode with a fraction or a length. "Gate
// Opening (%) == ++10" for a sluice puts 0.1 in parameter 3, the add rule in code 7 and 3 in mode
// 2.
void DefinitionReader::open_close(const std::string& command, std::string value, const OpenClose& oc) {
  OcSettings& s = settings();
  if (contains(value, "CLOSE")) {
    s.mode(oc.mode_slot) = 1;
    s.parameter(oc.fraction_slot) = oc.closed_fraction;
  } else if (contains(value, "OPEN")) {
    s.mode(oc.mode_slot) = 2;
    s.parameter(oc.fraction_slot) = oc.open_fraction;
  } else if (contains(command, "%")) {
    std::string v = value;
    const std::int32_t rule = read_change_rule(v, line_);
    // The fraction is held to 0 to 1 before the divide test, so "//" with a negative percentage is
    // refused as well.
    const double f = std::clamp(number(v) / 100.0, 0.0, 1.0);
    if (rule == nr::kOcDivide && f == 0.0)
      fail("ERROR 1533 - Division by a number that rounds to zero in operating control line below.", line_detail(line_));
    s.parameter(oc.fraction_slot) = f;
    s.code(oc.fraction_slot + 4) = rule;
    s.mode(oc.mode_slot) = oc.number_mode;
  } else {
    ruled(s, oc.length_slot, value, true);
    // Clears a fraction copied from the enclosing settings or set by an earlier line, so that the
    // length alone states the target.
    s.parameter(oc.fraction_slot) = -99999.0;
    s.mode(oc.mode_slot) = oc.number_mode;
  }
}

// The commands of the definition's type in their test order; false when none matches.
bool DefinitionReader::type_setting(const std::string& command, std::string& value) {
  // contains accepts a word anywhere in the command, so longer commands stand before the shorter
  // ones they include: Weir Height Speed before Weir Height, Cd Gate Submerged before Cd Gate.
  // Keep to that when adding one. Returning false sends the line on to variable_line.
  OcSettings& s = settings();
  const auto is = [&](std::string_view word) { return contains(command, word); };
  // Each type that has a Method command accepts a single method; other text ends the run.
  const auto method = [&](std::string_view word) {
    if (!contains(value, word)) unrecognised();
    s.mode(1) = 1;
  };
  switch (d_.oc_type) {
    // A weir is closed at its full height, so the height takes fraction 1 for CLOSE and 0 for
    // OPEN; the width runs the other way, as the gates do.
    case nr::kOcWeir:
      if (is("Weir Height Speed")) s.parameter(8) = rate(command, value);
      else if (is("Weir Width Speed")) s.parameter(9) = rate(command, value);
      else if (is("Weir Height")) open_close(command, value, {1, 6, 4, 3, 1.0, 0.0});
      else if (is("Weir Width")) open_close(command, value, {2, 7, 5, 3, 0.0, 1.0});
      else if (is("Cf")) s.parameter(10) = coefficient(value);
      else if (is("Ka")) s.parameter(11) = coefficient(value);
      else if (is("Kp")) s.parameter(12) = coefficient(value);
      else if (is("Number of Pier")) s.parameter(13) = coefficient(value);
      else return false;
      return true;
    case nr::kOcSluice:
      if (is("Gate Speed")) s.parameter(5) = rate(command, value);
      else if (is("Gate Height Fully Open")) s.parameter(2) = length(value);
      else if (is("Gate Opening")) open_close(command, value, {2, 3, 4, 3, 0.0, 1.0});
      else if (is("Cd Gate Submerged")) s.parameter(7) = number(value);
      else if (is("Cd Gate")) s.parameter(6) = number(value);
      else if (is("Method")) method("HEC-RAS");
      else return false;
      return true;
    case nr::kOcCulvert:
      if (is("Gate Type")) {
        static constexpr std::array<std::string_view, 4> kGates = {"VERTICAL UNDERFLOW", "VERTICAL OVERFLOW",
                                                                   "HORIZONTAL SINGLE", "HORIZONTAL DOUBLE"};
        std::int32_t g = 0;
        for (std::size_t k = 0; k < kGates.size() && g == 0; ++k)
          if (contains(value, kGates[k])) g = static_cast<std::int32_t>(k + 1);
        if (g == 0) unrecognised();
        // Kept on the definition, not in the settings, so a Gate Type line inside a block applies
        // to the whole control. The results record uses it to choose between the gate's height and
        // its width.
        d_.gate_type = g;
      } else if (is("Gate Speed")) s.parameter(6) = rate(command, value);
      else if (is("Gate Height Fully Open") || is("Gate Width Fully Open")) s.parameter(3) = length(value);
      else if (is("Gate Opening")) open_close(command, value, {2, 5, 4, 3, 0.0, 1.0});
      else if (is("Cd")) s.parameter(7) = number(value);
      else if (is("Method")) method("NAIR 2003");
      else return false;
      return true;
    case nr::kOcSpillway:
      if (is("Gate Speed")) s.parameter(6) = rate(command, value);
      else if (is("Gate Height Fully Open")) s.parameter(2) = length(value);
      else if (is("Gate Opening")) open_close(command, value, {2, 3, 4, 3, 0.0, 1.0});
      else if (is("Gate Seat Vertical Offset")) s.parameter(5) = std::fabs(number(value));
      else if (is("Cd Spillway")) s.parameter(7) = number(value);
      else if (is("Cd Gate")) s.parameter(8) = number(value);
      else if (is("Method")) method("USACE 312");
      else return false;
      return true;
    case nr::kOcPump:
      if (is("Pump Operation")) {
        if (contains(value, "ON")) s.mode(1) = 1;
        else if (contains(value, "OFF")) s.mode(1) = 0;
        else unrecognised();
      } else if (is("Pump Capacity")) {
        // One number is a constant capacity (mode 2 set to 1). Other text must name a curve, which
        // is stored as its place in curve_names counted from 1, so the order of that list must not
        // change afterwards.
        if (core::count_numbers_in_text(value) == 1) {
          s.mode(2) = 1;
          s.parameter(4) = number(value);
        } else {
          std::int32_t curve = 0;
          // Both names are brought to the same width, so trailing blanks do not decide the match.
          // The first match wins.
          for (std::size_t k = 0; k < ctx_.curve_names.size() && curve == 0; ++k)
            if (core::str_equal_nocase(core::pad(ctx_.curve_names[k], 40), core::pad(value, 40)))
              curve = static_cast<std::int32_t>(k + 1);
          if (curve == 0)
            fail("ERROR 1518 - Could not find y-Q curve for Pump Flow curve in Depth Discharge Database.",
                 line_detail(line_));
          s.mode(2) = 2;
          s.mode(3) = curve;
        }
      } else if (is("Pump Number")) s.parameter(5) = number(value);
      else return false;
      return true;
    case nr::kOcQChannel:
      if (is("Gate Speed")) s.parameter(3) = rate(command, value);
      else if (is("Gate Opening")) {
        if (contains(value, "CLOSE")) {
          s.mode(1) = 1;
          s.parameter(2) = 0.0;
        } else if (contains(value, "OPEN")) {
          // The mode alone says fully open; parameter 2 keeps what it held, unlike CLOSE, which
          // sets it to 0.
          s.mode(1) = 2;
        } else {
          ruled(s, 2, value, true);
          s.mode(1) = 3;
        }
      } else if (is("Discharge Curve Type")) {
        if (contains(value, "UPSTREAM DEPTH")) s.mode(2) = 1;
        else if (contains(value, "HEAD DIFFERENCE")) s.mode(2) = 2;
        else if (contains(value, "PUMP")) s.mode(2) = 3;
        else unrecognised();
      } else return false;
      return true;
    case nr::kOcPipeFailure:
      if (is("Orifice Shape")) {
        // Also kept on the definition. oc_geometry_count gives shape 1 one column and shape 2 two.
        if (contains(value, "CIRC")) d_.orifice_shape = 1;
        else if (contains(value, "RECTANG")) d_.orifice_shape = 2;
        else unrecognised();
      } else if (is("Orifice Opening Speed")) s.parameter(6) = rate(command, value);
      else if (is("Orifice Height Fully Open")) s.parameter(2) = length(value);
      else if (is("Orifice Width Fully Open")) s.parameter(3) = length(value);
      else if (is("Orifice Opening")) open_close(command, value, {2, 5, 4, 1, 0.0, 1.0});
      else if (is("Cd")) s.parameter(7) = number(value);
      else if (is("Method")) method("Orifice");
      else if (is("Period Collapse")) s.parameter(8) = period(command, number(value));
      else return false;
      return true;
    case nr::kOcDamFailure:
      return dam_failure_setting(command, value);
    default:
      return false;
  }
}

// Tests the breach commands first and the coefficient table after them. Slots 11 to 15 belong to
// the failed part and 16 to 22 to the intact part. The side slope is given in degrees and stored
// as a tangent, so 45 becomes about 1.
bool DefinitionReader::dam_failure_setting(const std::string& command, std::string& value) {
  OcSettings& s = settings();
  const auto is = [&](std::string_view word) { return contains(command, word); };
  if (is("Breach Type")) {
    const std::string v = core::str_upper(core::trim(core::str_remove_quotes(value)));
    // TRAPEZOIDAL WIDE is tested before TRAPEZOIDAL, which it contains; the other way round, type
    // 3 could be reached only through the letter C.
    if (v == "A" || contains(v, "V SHAPE")) d_.breach_type = 1;
    else if (v == "C" || contains(v, "TRAPEZOIDAL WIDE")) d_.breach_type = 3;
    else if (v == "B" || contains(v, "TRAPEZOIDAL")) d_.breach_type = 2;
    else unrecognised();
  } else if (is("Depth Fully Breached")) s.parameter(2) = length(value);
  else if (is("Top Width Fully Breached")) s.parameter(3) = length(value);
  else if (is("Top Width Breached")) ruled(s, 8, value, true);
  else if (is("Side Slope")) s.parameter(4) = std::tan(number(value) / 180.0 * 3.14159);
  else if (is("Breach Opening")) open_close(command, value, {3, 6, 5, 1, 0.0, 1.0});
  else if (is("Weir Type Failed")) weir_type(value, true);
  else if (is("Weir Type Intact")) weir_type(value, false);
  else {
    static constexpr std::array<std::pair<std::string_view, int>, 13> kCoefficients = {{{"Cd Failed", 11},
                                                                                         {"Cf Failed", 12},
                                                                                         {"Ex Failed", 13},
                                                                                         {"Sa Failed", 14},
                                                                                         {"Sb Failed", 15},
                                                                                         {"Cd Intact", 16},
                                                                                         {"Cf Intact", 17},
                                                                                         {"Ex Intact", 18},
                                                                                         {"Sa Intact", 19},
                                                                                         {"Sb Intact", 20},
                                                                                         {"Ka Intact", 21},
                                                                                         {"Kp Intact", 22},
                                                                                         {"Number of Pier", 23}}};
    for (const auto& [word, slot] : kCoefficients) {
      if (!is(word)) continue;
      s.parameter(slot) = coefficient(value);
      return true;
    }
    // These periods and sizes have slots of their own, apart from the travel period in parameter 1
    // and the fully breached sizes in parameters 2 and 3.
    if (is("Period Collapse")) s.parameter(9) = period(command, number(value));
    else if (is("Depth Collapse")) s.parameter(10) = length(value);
    else if (is("Top Width Collapse")) s.parameter(26) = length(value);
    else return false;
  }
  return true;
}

// The weir code of a dam failure's part; unset coefficients of that part take the type's
// defaults, so a coefficient line before the type line is kept and one after overrides.
void DefinitionReader::weir_type(std::string_view value, bool failed) {
  // A code is its place in the list, from 0, plus 12: WB is 12, WO is 15 and WW is 20, while "--"
  // holds the place of 17. The positions must stay as they are.
  static constexpr std::array<std::string_view, 9> kCodes = {"WB", "WC", "WD", "WO", "WR", "--", "WT", "WV", "WW"};
  std::int32_t code = 0;
  for (std::size_t k = 0; k < kCodes.size() && code == 0; ++k)
    if (contains(value, kCodes[k])) code = static_cast<std::int32_t>(12 + k);
  if (code == 0) fail("ERROR 1517 - Unrecognised weir type option in line below.", line_detail(line_));
  if (failed && code == 15) fail("ERROR 1517 - Ogee weir not supported for the failed part of DF channel.", line_detail(line_));
  if (failed && code == 19)
    fail("ERROR 1517 - V-notch weir not supported for the failed part of DF channel.", line_detail(line_));
  if (!failed && code == 19)
    fail("ERROR 1517 - V-notch weir not supported for the intact part of DF channel.", line_detail(line_));
  OcSettings& s = settings();
  s.mode(failed ? 1 : 2) = code;
  const OcWeirDefaults w = core::need(ctx_.weir_defaults, "The default weir coefficients are")(code);
  // A value below -99998 counts as unset. A block starts with the coefficients of the settings
  // around it, so those count as given and are kept when the block names a weir type.
  const auto take = [&](int slot, double v) {
    if (s.parameter(slot) < -99998.0) s.parameter(slot) = v;
  };
  if (failed) {
    take(11, w.cd);
    take(13, w.ex);
    take(14, w.sa);
    take(15, w.sb);
  } else {
    take(18, w.ex);
    take(19, w.sa);
    take(20, w.sb);
    // An ogee intact part (code 15) gets no default Cd, so slot 16 stays as it was unless a line
    // sets it.
    if (code != 15) take(16, w.cd);
  }
}

// ---- variable lines -----------------------------------------------------------------------

void DefinitionReader::variable_line(const std::string& command, const std::string& value) {
  // A known name gets a new source in the list of the current level, while a new name may be added
  // only at level 0. Variable k therefore means the same in the definition and in its blocks,
  // which conditions need because they store only the number.
  nr::OcVariableList& list = variable_list();
  for (std::int32_t k = 1; k <= d_.n_variables; ++k) {
    if (!same_name(d_.variable(k).name, command)) continue;
    // The variable's number is used directly as the index, so the list counts from 1 and slot 0 is
    // passed over.
    OcVariable& v = list[static_cast<std::size_t>(k)];
    // A block at level 1 does not copy the definition's variables, so its entry may not have the
    // name yet.
    v.name = d_.variable(k).name;
    parse_source(v, value);
    return;
  }
  if (level_ > 0)
    fail("ERROR 1519 - Variable " + quoted(core::trim(command)) +
             " not defined/initialised prior to logical block.",
         line_detail(line_));
  if (d_.n_variables >= nr::kMaxOcVariables)
    fail("ERROR 1520 - Exceeded limit of \"" + std::to_string(nr::kMaxOcVariables) +
             "\" user-defined variables.  Please contact " + std::string(core::kSupportContact),
         line_detail(line_));
  ++d_.n_variables;
  OcVariable& v = d_.variable(d_.n_variables);
  v.name = name_text(command);
  parse_source(v, value);
}

// Matches the upper-cased text against prefixes and sets a source code, the ID the source refers
// to where it has one, and the kind. The order matters: H1D and H2D must come before H, and the
// known Q forms before the bare Q that ends the run. "Q1D fc01" gives source 12 and target "FC01".
void DefinitionReader::parse_source(OcVariable& v, const std::string& value) {
  const std::string u = core::str_upper(core::str_adjustl_trim(value));
  const auto syntax = [&](std::string_view text) { fail("ERROR 1522 - " + std::string(text), line_detail(line_)); };
  constexpr std::string_view kSyntax = "Could not process line below.  Check syntax.";
  // The entry may hold a target and a value from an enclosing block or an earlier line; both are
  // cleared so that nothing of the old source remains.
  v.target.clear();
  v.value = 0.0;
  if (begins(u, "H1D")) {
    v.source = 11;
    v.target = id_text(rest_from(u, 5));
  } else if (begins(u, "H2D")) {
    const std::string xy = rest_from(u, 5);
    const std::vector<std::string> items = core::free_form_items(xy);
    double x = 0.0, y = 0.0;
    // Exactly two numbers are needed. The size test stands before the indexing, so a short list is
    // not read past its end.
    if (core::count_numbers_in_text(xy) != 2 || items.size() < 2 || !core::text_to_real8(items[0], x) ||
        !core::text_to_real8(items[1], y))
      syntax("Could not process \"H2D\" input field.  Check syntax.");
    if (!core::need(ctx_.locate_2d, "Locating the 2D cells of operating controls is")(v, x, y))
      fail("ERROR 1521 - Could not identify 2D active cell in any 2D domain at coordinates " +
               std::string(core::trim(core::real_to_text_precise(x))) + ", " +
               std::string(core::trim(core::real_to_text_precise(y))) + " for operating control variable " +
               quoted(core::trim(v.name)) + " in line below.",
           line_detail(line_));
    v.source = 21;
  } else if (begins(u, "H") || begins(u, "Y")) {
    const char c = u.size() > 1 ? u[1] : ' ';
    // The second character 1, 2, U or D gives 1 to 4, and Y adds 100 to that: "H2" is 2 and "YU"
    // is 103.
    const std::int32_t base = c == '1' ? 1 : c == '2' ? 2 : c == 'U' ? 3 : c == 'D' ? 4 : 0;
    if (base == 0) syntax(kSyntax);
    v.source = base + (u[0] == 'Y' ? 100 : 0);
  } else if (begins(u, "DH")) {
    const std::string_view two = std::string_view(u).substr(2, 2);
    if (two == "12") v.source = 5;
    else if (two == "UD") v.source = 6;
    else syntax(kSyntax);
  } else if (begins(u, "Q1D")) {
    v.source = 12;
    v.target = id_text(rest_from(u, 5));
  } else if (begins(u, "Q OPENING")) {
    v.source = 61;
    v.target = id_text(rest_from(u, 11));
  } else if (begins(u, "Q FULLY OPEN")) {
    v.source = 62;
    v.target = id_text(rest_from(u, 14));
  } else if (begins(u, "Q")) {
    syntax(kSyntax);
  } else if (begins(u, "TIME")) {
    const std::string rest = rest_from(u, 5);
    if (contains(rest, "MODEL")) v.source = 31;
    else if (contains(rest, "24H")) v.source = 32;
    else if (contains(rest, "STAMP")) v.source = 30;
    else syntax("Could not process \"TIME\" input field.  Check syntax.");
  } else if (begins(u, "DAY")) {
    const std::string rest = rest_from(u, 4);
    if (contains(rest, "WEEK")) v.source = 33;
    else if (contains(rest, "YEAR")) v.source = 34;
    else syntax("Could not process \"DAY\" input field.  Check syntax.");
  } else if (begins(u, "PERIOD")) {
    const std::string rest = rest_from(u, 7);
    const bool no_change = contains(rest, "NO CHANGE");
    if (!no_change && !contains(rest, "UNCHANGED")) syntax("Could not process \"PERIOD\" input field.  Check syntax.");
    // The unit picks the source, and the ID is what follows it: "PERIOD NO CHANGE (MIN) FC01"
    // gives source 42 and target "FC01". Without either unit the source is 41.
    if (const std::size_t m = rest.find("(MIN)"); m != std::string::npos) {
      v.source = 42;
      v.target = id_text(rest.substr(m + 5));
    } else if (const std::size_t s = rest.find("(S)"); s != std::string::npos) {
      v.source = 43;
      v.target = id_text(rest.substr(s + 3));
    } else {
      // The channel ID follows the phrase, whichever of the two was written.
      v.source = 41;
      const std::string_view phrase = no_change ? "NO CHANGE" : "UNCHANGED";
      v.target = id_text(rest.substr(rest.find(phrase) + phrase.size()));
    }
  } else if (begins(u, "PF")) {
    v.source = 51;
    v.target = id_text(rest_from(u, 4));
  } else {
    static constexpr std::array<std::pair<std::string_view, std::int32_t>, 10> kStructure = {
        {{"GATE HEIGHT", 61}, {"GATE WIDTH", 62}, {"WEIR HEIGHT", 61}, {"WEIR WIDTH", 62}, {"PUMP FLOW", 61},
         {"GATE OPENING", 61}, {"ORIFICE HEIGHT", 61}, {"ORIFICE WIDTH", 62}, {"BREACH DEPTH", 61}, {"TOP WIDTH", 62}}};
    // The ID begins after the word and one separating character: "GATE HEIGHT" has 11 characters,
    // so in "GATE HEIGHT FC01" it is read from position 13. These sources are real numbers, hence
    // kind 1 and the early return.
    for (const auto& [word, source] : kStructure) {
      if (!begins(u, word)) continue;
      v.source = source;
      v.target = id_text(rest_from(u, word.size() + 2));
      v.kind = 1;
      return;
    }
    if (begins(u, "STATUS")) {
      v.source = 71;
      v.target = id_text(rest_from(u, 8));
    } else if (core::count_numbers_in_text(u) == 1 && core::text_to_real8(u, v.value)) {
      // A constant: the test above has already put the number into value.
      v.source = 0;
    } else {
      syntax("Unrecognised or unsupported operating control variable in line below, or invalid line.");
    }
  }
  // Day of the week, day of the year and status are whole numbers (kind 2), which makes a
  // condition that names one of them a whole-number comparison.
  v.kind = v.source == 33 || v.source == 34 || v.source == 71 ? 2 : 1;
}

// Every set of settings that can come into force says how the structure is set: a mode the
// movement knows, so that no structure is left without a target.
void DefinitionReader::check_modes() const {
  // One required mode: its slot, the accepted range and the command to name in the error. Pump
  // Operation accepts 0 because OFF is stored as 0, while the other ranges start at 1.
  struct Need {
    int slot;
    std::int32_t low, high;
    const char* command;
  };
  std::array<Need, 2> needs{};
  int n = 0;
  switch (d_.oc_type) {
    case nr::kOcWeir: needs = {Need{1, 1, 3, "Weir Height"}, Need{2, 1, 3, "Weir Width"}}; n = 2; break;
    case nr::kOcSluice:
    case nr::kOcCulvert:
    case nr::kOcSpillway: needs[0] = {2, 1, 3, "Gate Opening"}; n = 1; break;
    case nr::kOcPump: needs = {Need{1, 0, 1, "Pump Operation"}, Need{2, 1, 2, "Pump Capacity"}}; n = 2; break;
    case nr::kOcQChannel: needs[0] = {1, 1, 3, "Gate Opening"}; n = 1; break;
    case nr::kOcPipeFailure: needs[0] = {2, 1, 2, "Orifice Opening"}; n = 1; break;
    case nr::kOcDamFailure: needs[0] = {3, 1, 2, "Breach Opening"}; n = 1; break;
    default: return;
  }
  for (int k = 0; k < n; ++k) {
    const Need& need = needs[static_cast<std::size_t>(k)];
    const auto known = [&](const OcSettings& s) { return s.mode(need.slot) >= need.low && s.mode(need.slot) <= need.high; };
    bool ok = known(d_.default_settings);
    // Each block holds its own full copy of the settings, so good defaults do not prove a block
    // good. An unchanged block is exempt, and the loop ends at the first failure.
    for (std::int32_t b = 1; b <= d_.n_blocks && ok; ++b) ok = d_.block(b).unchanged || known(d_.block(b).settings);
    if (!ok)
      fail("ERROR 1535 - Operating control definition " + quoted(core::trim(d_.oc_name)) + " leaves its \"" +
           need.command + "\" unset in its default settings or a block.");
  }
}

// A structure that moves needs a speed or a travel period in every set of settings that can
// come into force; without one the movement would run at the unset value.
void DefinitionReader::check_speeds() const {
  // A weir has two speeds, for height and width, and the other types listed have one; a second
  // slot of 0 means that there is none. Types not listed return without a check.
  int speed_slot = 0, second_slot = 0;
  switch (d_.oc_type) {
    case nr::kOcWeir: speed_slot = 8; second_slot = 9; break;
    case nr::kOcSluice: speed_slot = 5; break;
    case nr::kOcCulvert: speed_slot = 6; break;
    case nr::kOcSpillway: speed_slot = 6; break;
    case nr::kOcQChannel: speed_slot = 3; break;
    default: return;
  }
  const auto moves = [&](const OcSettings& s) {
    // A travel period above 0.001 s is enough by itself. Without one, each speed must be at least
    // 0, so a weir with a height speed but an unset, negative width speed fails.
    if (s.parameter(1) > 0.001) return true;
    return s.parameter(speed_slot) >= 0.0 && (second_slot == 0 || s.parameter(second_slot) >= 0.0);
  };
  bool ok = moves(d_.default_settings);
  for (std::int32_t b = 1; b <= d_.n_blocks && ok; ++b) ok = d_.block(b).unchanged || moves(d_.block(b).settings);
  if (!ok)
    fail("ERROR 1534 - Operating control definition " + quoted(core::trim(d_.oc_name)) +
         " gives no speed and no travel period for its movement.");
}

}  // namespace

// Removes a doubled sign from the front of value and returns its rule: "++0.5" gives the add rule
// and leaves "0.5". Text with no sign in front, or empty text, is left alone and means replace,
// but a single sign as in "-0.5" ends the run.
std::int32_t read_change_rule(std::string& value, std::string_view line) {
  if (value.empty() || std::string_view("+-*/").find(value[0]) == std::string_view::npos) return nr::kOcReplace;
  const std::string_view pair = std::string_view(value).substr(0, 2);
  std::int32_t rule = 0;
  if (pair == "++") rule = nr::kOcAdd;
  else if (pair == "--") rule = nr::kOcSubtract;
  else if (pair == "**") rule = nr::kOcMultiply;
  else if (pair == "//") rule = nr::kOcDivide;
  else
    fail("ERROR 1526 - Could not process preceding characters in line below.", line_detail(line),
         "Problematic string = " + value);
  value.erase(0, 2);
  return rule;
}

// Matches the whole operand, ignoring case. Days count from 1, so SUN is 1 and TUE is 3; states
// count from 0, so Off is 1 and Opening is 3. The position is the number, so the order of both
// lists must not change.
bool oc_named_constant(std::string_view operand, double& value) {
  static constexpr std::array<std::string_view, 7> kDays = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  static constexpr std::array<std::string_view, 15> kStates = {
      "Unknown", "Off",      "On",   "Opening",      "Closing",  "Steady",   "Closed",    "Fully Open",
      "Constant", "Variable", "Dry",  "Below Soffit", "Starting", "Stopping", "Pump Curve"};
  for (std::size_t k = 0; k < kDays.size(); ++k)
    if (core::str_equal_nocase(operand, kDays[k])) {
      value = static_cast<double>(k + 1);
      return true;
    }
  for (std::size_t k = 0; k < kStates.size(); ++k)
    if (core::str_equal_nocase(operand, kStates[k])) {
      value = static_cast<double>(k);
      return true;
    }
  return false;
}

// Looks for Define lines and hands each body to a reader, which also consumes the End Define, so
// this loop normally sees only what lies between definitions. in_oc_file is set while the file is
// being read, to refuse one such file inside another, and is cleared at the end.
void read_operating_controls(const OcReadContext& ctx, const std::string& file_value, bool& in_oc_file,
                             int& unit_level) {
  core::write_console_and_log(ctx.log_unit, "Processing and storing operating control definitions...");
  if (in_oc_file)
    fail("ERROR 1500 - \"Read Operating Controls File ==\" occurred when already inside another operating control file.",
         "Line = Read Operating Controls File == " + std::string(core::trim(file_value)));
  const std::string path = core::path_join(ctx.folder, core::str_adjustl_trim(file_value));
  core::post_message(0, "...redirecting input to file " + path);
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  in_oc_file = true;
  unit_level = 1;
  nr::OperatingControls& table = nr::operating_controls();
  bool inside = false;
  std::string line, command, value;
  while (!control_passes::unit_at_end(unit)) {
    if (!core::read_control_line(unit, line)) continue;
    if (!core::split_command(line, value, command)) continue;
    if (contains(command, "DEFINE") && contains(command, "CONTROL")) {
      if (inside)
        fail("ERROR 1501 - \"Define X Control ==\" occurred when already inside another operating control definition."
             "  Use \"End Define\" to terminate a control definition.",
             line_detail(line));
      const std::string name = std::string(core::trim(core::str_adjustl_trim(value)));
      core::console_line("processing operating control definition " + quoted(core::trim(name)));
      inside = true;
      if (core::str_is_blank(name)) fail("ERROR 1502 - Operating control definition name is blank.", line_detail(line));
      // Checked before the new entry is added, or the name would be found to clash with itself.
      for (const OperatingControl& earlier : table.definitions)
        if (core::str_equal_nocase(earlier.oc_name, name))
          fail("ERROR 1503 - Operating control name of " + quoted(core::trim(earlier.oc_name)) +
               " not unique.");
      if (table.count() >= nr::kMaxOcDefinitions)
        fail("ERROR 1504 - Exceeded limit of Channel Operating Control Definitions - please contact " +
                 std::string(core::kSupportContact),
             "nOC = " + std::to_string(table.count() + 1));
      // Searched in this order, and the first word found in the command decides the type.
      static constexpr std::array<std::pair<std::string_view, std::int32_t>, 8> kTypes = {
          {{"CULVERT", nr::kOcCulvert},
           {"PUMP", nr::kOcPump},
           {"Q CHANNEL", nr::kOcQChannel},
           {"SLUICE", nr::kOcSluice},
           {"SPILLWAY", nr::kOcSpillway},
           {"WEIR", nr::kOcWeir},
           {"PIPE FAILURE", nr::kOcPipeFailure},
           {"DAM FAILURE", nr::kOcDamFailure}}};
      std::int32_t type = -1;
      for (const auto& [word, code] : kTypes)
        if (type < 0 && contains(command, word)) type = code;
      // The reader below writes straight into this table entry, and no other definition is added
      // while it runs.
      OperatingControl& d = nr::add_operating_control();
      d.oc_name = name.substr(0, nr::kOcNameLength);
      if (type < 0)
        fail("ERROR 1505 - Operating control type not recognised or supported.",
             "Operating Control = " + std::string(core::trim(command)));
      d.oc_type = type;
      // The definition keeps its name and type but gets no settings or variables. inside stays
      // true, so the End Define branch below closes it.
      if (ctx.errors_found) continue;  // the body is passed over at this level
      DefinitionReader reader(ctx, d);
      if (!reader.read_body(unit))
        fail("ERROR 1523 - No \"End Define\" for Operating Control definition " + quoted(core::trim(name)) +
             ".");
      inside = false;
    } else if (contains(command, "END DEFINE")) {
      if (!inside)
        fail("ERROR 1524 - \"End Define\" occurred when not inside an operating control definition.", line_detail(line));
      core::console_line("finished definition for " + quoted(core::trim(table.definitions.back().oc_name)));
      inside = false;
    }
  }
  core::close_unit(unit);
  in_oc_file = false;
}

namespace {
bool g_in_oc_file = false;  // an operating-control file is being read
// The constant exists for its initialiser, which registers the reset. Without it, a flag left set
// by a run that stopped within a file would make a later run in the same process refuse its first
// file with error 1500.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_in_oc_file = false; });
}  // namespace

// Builds the context from one control-file line and reads the file it names. The error state on
// entry decides whether bodies are parsed; this function does not change it.
void read_operating_control_file(int log_unit, const nr::JcfLine& line, bool& error) {
  OcReadContext ctx;
  ctx.log_unit = log_unit;
  ctx.folder = line.folder;
  ctx.errors_found = error;
  // A pump may run on any curve of the depth-discharge databases read before the controls.
  for (const nr::PitCurveEntry& e : nr::network_1d().pit_curves) ctx.curve_names.push_back(e.name);
  // The services are fetched when a variable is located, not here, so a file without H2D variables
  // needs none of them. Solver choice 3 searches by mesh cell and passes no grids; otherwise the
  // grids are asked for again for each variable.
  ctx.locate_2d = [](nr::OcVariable& v, double x, double y) {
    const Oc2dServices& s = oc_2d_services();
    core::need(s.grids, "Locating the 2D cells of operating controls is");
    if (geometry_control::kgc_run_settings().solver_select == 3) {
      core::need(s.mesh_cell_at, "Locating the quadtree cells of operating controls is");
      return locate_oc_2d_cell(v, x, y, {}, s.mesh_cell_at);
    }
    const std::vector<OcDomainGrid> grids = s.grids();
    return locate_oc_2d_cell(v, x, y, grids);
  };
  ctx.weir_defaults = [](std::int32_t code) {
    output_formats::WeirDefaults& w = output_formats::weir_defaults();
    OcWeirDefaults d;
    // A code outside the table's range returns the struct as created, without indexing the table.
    if (code < output_formats::kFirstWeirCode || code > output_formats::kLastWeirCode) return d;
    d.cd = w.at(1, code);
    d.ex = w.at(3, code);
    d.sa = w.at(4, code);
    d.sb = w.at(5, code);
    return d;
  };
  // Filled by the call because its signature asks for it; the value is not used here.
  int level = 0;
  read_operating_controls(ctx, line.value, g_in_oc_file, level);
}

}  // namespace kivran::network_hydraulics
