// Event and output-zone definitions, simulation pauses, and the scenario and event blocks.

#include "commands/command_chain.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::commands {

namespace {

using core::quoted;

void define_event(const CommandText& t) { interpreter_state().walker.define_event(t); }

// Looks the name up, ignoring case, among zones 1 and up. A match leaves in_zone_definition and
// current_output_zone set until end_define clears them; a name without a match has its whole
// definition skipped by the walker.
void define_output_zone(const CommandText& t) {
  InterpreterState& st = interpreter_state();
  ControlSettings& cs = control_settings();
  const std::string value = core::str_adjustl_trim(t.value);
  // Tested before the search, while current_output_zone still names the open zone that the message
  // reports.
  if (st.in_zone_definition)
    fatal_message("ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == " +
                  std::string(core::trim(cs.zone(st.current_output_zone).zone_name)) + "\"");
  for (int z = 1; z <= cs.output_zone_count(); ++z) {
    OutputZone& zone = cs.zone(z);
    if (!core::str_equal_nocase(zone.zone_name, value)) continue;
    st.current_output_zone = z;
    // The flag is set by the first definition and not cleared at its end, so a second block for
    // the same zone stops here.
    if (zone.zone_defined)
      fatal_message("ERROR 0049 - Output Zone " + quoted(core::trim(zone.zone_name)) +
                    " defined more than once.");
    st.in_zone_definition = true;
    zone.zone_defined = true;
    echo("found definition for Output Zone " + quoted(core::trim(zone.zone_name)));
    // Zone 0's map record and the shared map settings are handed over as they stand at this point
    // of the reading, so the position of the definition in the control file matters.
    start_zone_map_output(zone.map, cs.zone(0).map, cs.map_output);
    return;
  }
  st.current_output_zone = 0;
  echo("skipping definition for " + quoted(core::trim(value)));
  st.walker.skip_definition(value, "ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == ");
}

// An event block closes first: definitions do not nest.
void end_define(const CommandText& t) {
  InterpreterState& st = interpreter_state();
  if (st.walker.close_event_definition()) return;
  if (!st.in_zone_definition) st.walker.misplaced_end_define(t);
  st.in_zone_definition = false;
  echo("finished definition for Output " +
       quoted(core::trim(control_settings().zone(st.current_output_zone).zone_name)));
  // Cleared only after the echo, which finds the zone's name through this number.
  st.current_output_zone = 0;
}

void simulation_pause_start(const CommandText& t) {
  PauseSettings& p = control_settings().pauses;
  p.simulation_pause_start = read_real(t.value);
  // Either pause command turns pausing on by itself; the value not given keeps its default, -99999
  // for the start or 0 for the interval.
  p.simulation_pause = true;
  echo("starting at" + core::edit_f_whole(p.simulation_pause_start, 10, 3) + " hours");
}

void simulation_pause_interval(const CommandText& t) {
  PauseSettings& p = control_settings().pauses;
  p.simulation_pause_interval = read_real(t.value);
  p.simulation_pause = true;
  echo("every" + core::edit_f_whole(p.simulation_pause_interval, 10, 3) + " hours");
}

void pause(const CommandText& t) { interpreter_state().walker.pause(t); }

// ---- scenario and event blocks ---------------------------------------------------------------

void open_if_block(const CommandText& t) { interpreter_state().walker.open_condition(t); }
void end_if_or_else(const CommandText& t) { interpreter_state().walker.end_if_or_else(t); }

// PAUSE stands last because it is a containment test: placed earlier, it would also take
// "Simulation Pause Start" and "Simulation Pause Interval".
constexpr CommandRule kDefinitionRules[] = {
    {"DEFINE EVENT", MatchKind::contains, {}, {}, define_event, "Define Event"},
    {"DEFINE OUTPUT ZONE", MatchKind::contains, {}, {}, define_output_zone, "Define Output Zone"},
    {"END DEFINE", MatchKind::contains, {}, {}, end_define, "End Define"},
    {"SIMULATION PAUSE START", MatchKind::equal, {}, {}, simulation_pause_start, "Simulation Pause Start"},
    {"SIMULATION PAUSE INTERVAL", MatchKind::equal, {}, {}, simulation_pause_interval,
     "Simulation Pause Interval"},
    {"PAUSE", MatchKind::contains, {}, {}, pause, "Pause"},
};

// "Else If Scenario" and "Else If Event" contain the first two keywords, so ELSE is excluded there
// and such lines fall through to the last rule. END IF and ELSE share one handler, which receives
// the command text and passes it to the walker.
constexpr CommandRule kBlockRules[] = {
    {"IF SCENARIO", MatchKind::contains, {}, "ELSE", open_if_block, "If Scenario"},
    {"IF EVENT", MatchKind::contains, {}, "ELSE", open_if_block, "If Event"},
    {"END IF", MatchKind::contains, {}, {}, end_if_or_else, "End If"},
    {"ELSE", MatchKind::contains, {}, {}, end_if_or_else, "Else If Scenario"},
};

}  // namespace

// The span views a constant array that lasts for the whole run, so it may be kept.
std::span<const CommandRule> definition_rules() { return kDefinitionRules; }
std::span<const CommandRule> block_rules() { return kBlockRules; }

}  // namespace kivran::commands
