/*
 * Reads from the control files what the package needs to know before files can be found: variables
 * with their possible values, event sources with their names, and the tag in cache file names.
 * Each pm_get_ function runs gather_walk with a callback that picks out its own commands, and
 * leaves its result in the named definitions, in package_state() or in its return value.
 * pm_get_variables has to run before pm_get_event_sources and pm_expand_filename, as both look up
 * variables in the definitions it resets and fills. pm_expand_filename then tries the combinations
 * of values on disk and keeps the names that exist.
 */
#include "packaging/package_gather.h"

#include <algorithm>
#include <limits>

#include "core/console.h"
#include "core/events.h"
#include "core/exit_state.h"
#include "core/text.h"
#include "core/units.h"
#include "packaging/package_files.h"

namespace kivran::packaging {

namespace {

// Keeps at most n bytes; a longer text loses its tail without a message.
std::string cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }
std::string number(std::int64_t v) { return std::to_string(v); }

// The form in which a path names a variable, in upper case: "~s1~" becomes "<<~S1~>>".
std::string variable_token(std::string_view name) { return "<<" + core::str_upper(core::trim(name)) + ">>"; }

// The package variables that the text names, in the order they were created.
std::vector<const core::named_definition*> named_variables(std::string_view text) {
  // Tokens are in upper case, so the text is raised to match and case plays no part. A variable
  // named twice is returned once. The pointers lead into the records and hold only until another
  // variable is added.
  const std::string upper = core::str_upper(text);
  std::vector<const core::named_definition*> named;
  for (const core::named_definition& v : core::named_definitions().records)
    if (upper.find(variable_token(v.name)) != std::string::npos) named.push_back(&v);
  return named;
}

// Steps the current value numbers on to the next combination: the last moves fastest.
void advance(std::vector<std::int32_t>& current, const std::vector<std::int32_t>& counts) {
  // Works like an odometer on numbers that start at 1: with counts {2, 3}, {1, 3} overflows in the
  // last place and becomes {2, 1}. After the last combination all places are back at 1.
  for (std::size_t k = current.size(); k-- > 0;) {
    if (++current[k] <= counts[k]) return;
    current[k] = 1;
  }
}

// ---- variables --------------------------------------------------------------------------

[[noreturn]] void too_many_values() {
  pm_stop("ERROR 0716 - Exceeded number of variable options for a variable of " +
          number(package_state().settings.max_values));
}

// Appends without looking for an equal name; that is left to the caller. The id is the 1-based
// position, so the record sits at id - 1. The returned reference ends with the next call, which
// may move the records.
core::named_definition& new_variable(std::string name) {
  auto& records = core::named_definitions().records;
  if (static_cast<std::int32_t>(records.size()) >= package_state().settings.max_variables)
    pm_stop("ERROR 0713 - Exceeded number of variables in package model, use .ini file to increase.");
  core::named_definition v;
  v.id = static_cast<std::int32_t>(records.size()) + 1;
  v.name = std::move(name);
  records.push_back(std::move(v));
  return records.back();
}

void add_value(core::named_definition& v, std::string value) {
  if (v.count >= package_state().settings.max_values) too_many_values();
  // names and count must grow together: the combinations are counted from count, while the values
  // are read from names.
  v.names.push_back(std::string(core::trim(value)));
  ++v.count;
}

// The values of the variable a "Set Variable" value refers to; ERROR 0715 when there is none.
std::vector<std::string> referenced_values(const std::string& referenced, bool new_name, const std::string& line) {
  pm_line("CHECK 0714 - Set Variable command refers to existing variable name: " + referenced);
  std::int32_t index = 0;
  // The index found is 1-based. The values are returned as a copy, so the caller may change the
  // records while going through them.
  if (core::find_defined_name(referenced, index))
    return core::named_definitions().records[static_cast<std::size_t>(index - 1)].names;
  const int log = package_state().log_unit;
  pm_line("ERROR 0715 - Set Variable refers to existing variable which has not been found.");
  core::console_line(std::string(new_name ? "Could not find existing variable name: "
                                          : "Could not find existing varaible name: ") +
                     referenced);
  if (log > 0) core::write_unit_line(log, "Could not find existing varaible name: " + referenced);
  pm_stop("Line: " + line);
}

// A variable gathers the values of all its "Set Variable" lines instead of keeping the last one,
// because any of them may name files the model needs. "Set Variable RES" with 5m and later with
// 10m leaves RES with two values.
void set_variable_line(const std::string& command, const std::string& value_text, const std::string& line) {
  const std::size_t at = core::str_lower(command).find("set variable");
  if (at == std::string::npos) pm_stop("Should not be here [pm_get_variables (a)]");
  // 12 is the length of "set variable"; what follows it is the name.
  const std::string name = cut(core::str_adjustl_trim(command.substr(at + 12)), kPackageNameLength);
  const std::string value = cut(core::str_adjustl_trim(value_text), kPackageNameLength);
  std::string referenced;
  const std::size_t open = value.find("<<");
  // The closing mark is sought only behind the opening one. In "<<RES>>" open is 0 and close is 5,
  // which leaves the 3 characters "RES".
  const std::size_t close = open == std::string::npos ? open : value.find(">>", open + 2);
  const bool refers = close != std::string::npos;
  if (refers) referenced = std::string(core::trim(value.substr(open + 2, close - open - 2)));

  std::int32_t index = 0;
  if (!core::find_defined_name(name, index)) {
    core::named_definition& v = new_variable(std::string(core::trim(name)));
    // The position is kept because it stays valid where a reference into the records might not.
    const std::size_t at_record = static_cast<std::size_t>(v.id - 1);
    if (!refers) {
      add_value(v, value);
      return;
    }
    for (std::string& taken : referenced_values(referenced, true, line))
      add_value(core::named_definitions().records[at_record], std::move(taken));
    return;
  }
  std::vector<std::string> candidates = refers ? referenced_values(referenced, false, line) : std::vector{value};
  core::named_definition& v = core::named_definitions().records[static_cast<std::size_t>(index - 1)];
  for (std::string& candidate : candidates) {
    std::int32_t known = 0;
    // A value the variable already has is left out; a repeat would only multiply the combinations
    // to try.
    if (!core::find_name_in_list(candidate, v, known)) add_value(v, std::move(candidate));
  }
}

void report_variables() {
  const auto& records = core::named_definitions().records;
  if (records.empty()) {
    pm_line("No automatic variables or \"Set Variable\" commands were found.");
    return;
  }
  pm_line_after_blank("Found a total of " + number(static_cast<std::int64_t>(records.size())) + " Variables");
  std::vector<std::int64_t> counts;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const core::named_definition& v = records[i];
    pm_line_after_blank("Variable " + number(static_cast<std::int64_t>(i + 1)) + " - Variable Name = " + v.name);
    pm_line(number(v.count) + " possible variable values:");
    for (std::size_t j = 0; j < v.names.size(); ++j)
      pm_line("Variable value " + number(static_cast<std::int64_t>(j + 1)) + " - " + v.names[j]);
    counts.push_back(v.count);
  }
  // Two variables with 2 and 3 values give 6. This is the ceiling over all variables; a single
  // path is expanded only over those it names.
  package_state().max_combinations = combination_count(counts);
  pm_line_after_blank("Found a maximum possible number of variable combinations of " +
                      number(package_state().max_combinations));
}

// ---- event sources ----------------------------------------------------------------------

struct EventPass {
  // Set once a wildcard has been read. A "BC Event Name" alone does not set it, and report() then
  // treats the model as having no event source.
  bool event_line_read = false;

  std::vector<EventSource>& sources() { return package_state().event_sources; }
  std::size_t max_names() const { return static_cast<std::size_t>(package_state().settings.max_event_names); }

  [[noreturn]] void too_many_names(bool existing) {
    pm_line("ERROR 0707 - Exceeded number of event names for an event source of " + number(package_state().settings.max_event_names));
    if (existing) pm_line("Use .ini file to increase.");
    core::gis_exits();
  }

  // The event names a "BC Event Source" name text gives.
  std::vector<std::string> event_names(const std::string& text) {
    const std::size_t open = text.find("<<");
    // Text without a complete pair of marks is a plain event name.
    if (open == std::string::npos || text.find(">>") == std::string::npos || text.find(">>") < open) return {text};
    const auto named = named_variables(text);
    for (std::size_t k = 0; k < named.size(); ++k) core::console_line("BC Event Source includes variables...");
    if (named.size() > 1) pm_stop("ERROR 0726 - A BC Event Source can currently have a maximum of 1 variable.");
    // The variable's values become the event names: "<<EV>>" with the values Q020 and Q100 gives
    // two names.
    if (named.size() == 1) return named.front()->names;
    pm_line("WARNING 0718 - \"<<\" found in BC Event Source, but no defined variables found.");
    return {text};
  }

  void source_line(const std::string& value) {
    const std::string wildcard = cut(core::get_field(value, '|', 1), kPackageNameLength);
    const std::string name_text = cut(core::get_field(value, '|', 2), kPackageNameLength);
    // A blank wildcard would match every database source.
    if (wildcard.empty()) return;
    const std::vector<std::string> names = event_names(name_text);
    for (EventSource& s : sources()) {
      // A later line with the same wildcard, ignoring case, extends the source already there.
      // Sources without a wildcard, which a "BC Event Name" can leave behind, are not compared.
      if (!s.wildcard_set || !core::str_equal_nocase(s.wildcard, wildcard)) continue;
      for (const std::string& name : names) {
        const bool known = std::any_of(s.names.begin(), s.names.end(),
                                       [&](const std::string& n) { return core::str_equal_nocase(n, name); });
        if (known) continue;
        if (s.names.size() >= max_names()) too_many_names(true);
        s.names.push_back(name);
      }
      event_line_read = true;
      return;
    }
    if (static_cast<std::int32_t>(sources().size()) >= package_state().settings.max_event_sources)
      pm_stop("ERROR 0706 - Exceeded number of event sources in package model");
    EventSource s;
    s.wildcard_set = true;
    s.wildcard = wildcard;
    for (const std::string& name : names) {
      if (s.names.size() >= max_names()) too_many_names(false);
      s.names.push_back(name);
    }
    sources().push_back(std::move(s));
    event_line_read = true;
  }

  // "BC Event Text" and "BC Event Name": the older single event source.
  EventSource& single_source() {
    if (sources().empty()) sources().emplace_back();
    // The older commands know one source with one name, so the list is cut or filled to exactly
    // that. Both commands write to this same entry, which lets them come in either order and makes
    // a later value replace an earlier one.
    sources().resize(1);
    sources()[0].names.resize(1);
    return sources()[0];
  }

  void command(const std::string& command, const std::string& value) {
    if (core::str_contains_nocase(command, "BC Event Source")) {
      source_line(value);
    } else if (core::str_contains_nocase(command, "BC Event Text")) {
      if (event_line_read) pm_line_after_blank("WARNING 0708 - Not expecting BC Event Text as event file already read.");
      EventSource& s = single_source();
      s.wildcard_set = true;
      s.wildcard = cut(core::str_adjustl_trim(value), kPackageNameLength);
      event_line_read = true;
    } else if (core::str_contains_nocase(command, "BC Event Name")) {
      single_source().names[0] = cut(core::str_adjustl_trim(value), kPackageNameLength);
    }
  }

  void report() {
    PackageState& st = package_state();
    if (!event_line_read) {
      pm_line("No \"BC Event Source\" or \"BC Event Text\" commands were found.");
      // With no sources there is still one case to package, the model as it stands.
      st.event_combinations = 1;
      return;
    }
    pm_line_after_blank("Found a total of " + number(static_cast<std::int64_t>(sources().size())) + " Event Sources");
    std::vector<std::int64_t> counts;
    for (std::size_t i = 0; i < sources().size(); ++i) {
      const EventSource& s = sources()[i];
      pm_line_after_blank("Event Source " + number(static_cast<std::int64_t>(i + 1)) + " - wildcard = " + s.wildcard);
      pm_line(number(static_cast<std::int64_t>(s.names.size())) + " possible event names:");
      for (std::size_t j = 0; j < s.names.size(); ++j) {
        pm_line("Event name " + number(static_cast<std::int64_t>(j + 1)) + " - " + s.names[j]);
        // "<<~" begins the token of an automatic scenario or event variable, as pm_get_variables
        // names them.
        if (core::str_contains_nocase(s.names[j], "<<~"))
          pm_line("WARNING 0720 - Event name appears to contain an event/scenario variable and may not copy correctly.");
      }
      counts.push_back(static_cast<std::int64_t>(s.names.size()));
    }
    st.event_combinations = combination_count(counts);
    pm_line_after_blank("Found a maximum possible number of event combinations of " + number(st.event_combinations));
  }
};

}  // namespace

std::string replace_tokens(std::string_view text, const std::vector<std::string>& tokens,
                           const std::vector<std::string>& values) {
  // Goes through the text once from left to right. Inserted values are not searched again, so a
  // value that itself looks like a token stays as it is. tokens and values must be of equal
  // length: "<<RES>>" with "5m" turns "gis/<<Res>>_m.shp" into "gis/5m_m.shp".
  std::string out;
  std::size_t k = 0;
  while (k < text.size()) {
    bool replaced = false;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const std::string_view token = core::trim(tokens[t]);
      // An empty token would match everywhere without moving k on, and the loop would not end.
      if (token.empty() || !core::iequals(text.substr(k, token.size()), token)) continue;
      out += core::trim(values[t]);
      k += token.size();
      replaced = true;
      break;
    }
    if (!replaced) out += text[k++];
  }
  return out;
}

std::int64_t combination_count(const std::vector<std::int64_t>& counts) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  std::int64_t product = 1;
  for (const std::int64_t c : counts) {
    // Counts below 1 are left out instead of making the product zero: {2, 0, 3} gives 6.
    if (c < 1) continue;
    // Divides before multiplying, so the product cannot overflow and stops at the largest value.
    // Were that 10, a product of 4 and a count of 3 would be capped, since 10 / 3 is 3 and 4 is
    // more.
    product = product > kMost / c ? kMost : product * c;
  }
  return product;
}

std::vector<std::string> pm_expand_filename(const std::string& path) {
  // A path without marks is returned unchecked; whether the file exists is found out later by
  // whoever packages it.
  if (path.find("<<") == std::string::npos) return {path};
  const auto named = named_variables(path);
  if (named.empty()) {
    pm_line("WARNING 0718 - \"<<\" found in filename, but no defined variables found.");
    return {path};
  }
  std::vector<std::string> tokens, values;
  std::vector<std::int32_t> counts, current;
  std::int64_t combinations = 1;
  for (const core::named_definition* v : named) {
    tokens.push_back(variable_token(v->name));
    counts.push_back(v->count);
    current.push_back(1);
    combinations = v->count < 1 ? 0 : combination_count({combinations, v->count});
  }
  const std::string written(core::trim(path));
  pm_line_after_blank("Found Variable in filename (" + written + "), a total of " + number(combinations) +
                      " combinations could exist.");
  std::vector<std::string> found;
  for (std::int64_t c = 1; c <= combinations; ++c) {
    values.clear();
    for (std::size_t k = 0; k < named.size(); ++k)
      values.push_back(named[k]->names[static_cast<std::size_t>(current[k] - 1)]);
    // A variable that occurs several times in the path gets the same value at each place.
    const std::string candidate = replace_tokens(written, tokens, values);
    if (input_exists(candidate)) {
      // The limit is on files found, not on names tried.
      if (static_cast<int>(found.size()) >= kMaxExpandedFiles) {
        core::console_line("Variable expansion has found more than " + number(kMaxExpandedFiles) + " files.");
        core::gis_exits();
      }
      found.push_back(candidate);
    }
    if (c < combinations) advance(current, counts);
  }
  core::console_line("Found a total number of files " + number(static_cast<std::int64_t>(found.size())));
  return found;
}

void pm_get_variables(ControlWalk& walk, std::string_view xf_tag) {
  const PackageSettings& s = package_state().settings;
  pm_line("Processing possible variables from .kcf and .kef.");
  pm_line("Allocating a maximum number of variables of " + number(s.max_variables));
  // Starts afresh, so ids run from 1 and nothing from an earlier gathering remains.
  core::named_definitions().reset();
  // The automatic variables come before the walk so that "Set Variable" lines can refer to them.
  for (const auto* slots : {&s.scenarios, &s.events}) {
    const char letter = slots == &s.scenarios ? 's' : 'e';
    for (int n = 1; n <= kMaxPackageSlots; ++n) {
      const core::defined_names& slot = (*slots)[static_cast<std::size_t>(n - 1)];
      // An unused slot is skipped but keeps its number: with slots 1 and 3 defined the variables
      // are "~s1~" and "~s3~".
      if (!slot.defined) continue;
      core::named_definition& v = new_variable(std::string("~") + letter + std::to_string(n) + "~");
      for (const std::string& option : slot.names) {
        v.names.push_back(std::string(core::trim(option)));
        ++v.count;
      }
    }
  }
  gather_walk(walk, true, true, xf_tag, [](const std::string& command, const std::string& value, const std::string& line) {
    if (core::str_contains_nocase(command, "Set Variable")) set_variable_line(command, value, line);
  });
  report_variables();
}

void pm_get_event_sources(ControlWalk& walk, std::string_view xf_tag) {
  PackageState& st = package_state();
  pm_line("Processing possible events from .kcf and .kef.");
  st.event_sources.clear();
  pm_line("Allocating a maximum number of event sources of " + number(st.settings.max_event_sources));
  // The pass itself holds only its flag; the sources go straight into the package state, cleared
  // above.
  EventPass pass;
  gather_walk(walk, true, true, xf_tag, [&](const std::string& command, const std::string& value, const std::string&) {
    pass.command(command, value);
  });
  pass.report();
}

std::string pm_get_xf_tag(ControlWalk& walk) {
  pm_line("Processing XF Files Include in Filename from .kcf");
  std::string tag;
  gather_walk(walk, false, false, {}, [&](const std::string& command, const std::string& value, const std::string&) {
    // The last such command read wins, and the tag stays empty when there is none, which adds
    // nothing to the cache names looked for.
    if (core::str_contains_nocase(command, "XF FILES INCLUDE IN FILENAME"))
      tag = cut(core::str_adjustl_trim(value), kXfTagLength);
  });
  if (core::str_is_blank(tag))
    pm_line("!XF Files Include in Filename == ! Not set");
  else
    pm_line("XF Files Include in Filename == " + std::string(core::trim(tag)));
  return tag;
}

}  // namespace kivran::packaging
