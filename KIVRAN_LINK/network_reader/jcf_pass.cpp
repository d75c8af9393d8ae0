#include "network_reader/jcf_pass.h"

#include "control_passes/block_grammar.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"

namespace kivran::network_reader {

namespace {

namespace cp = kivran::control_passes;

// ERROR 1308 with the line of a block command out of place, then the end of the run.
void line_error(const cp::CommandLine& line) {
  core::post_message(1, "ERROR 1308 - Reading parameter/option in: \"" + std::string(core::trim(line.raw)) + "\"");
  core::gis_exits();
}

// The option passes read the override files and hold every block fault to its line; the
// counting scan reads the 1D tree only and passes over a lone END DEFINE and a level that
// is neither taken nor in its ELSE.
cp::BlockGrammarPolicy jcf_policy(bool counting) {
  cp::BlockGrammarPolicy p;
  p.one_d_tree = true;
  p.rewind_main_file = false;
  p.follow_event_files = true;
  p.event_definitions = true;
  p.skip_output_zone_blocks = true;
  p.pause_shows_raw_line = true;
  p.read_override_files = !counting;
  p.include_message_blank_lines = counting ? 1 : 0;
  p.duplicate_definition_fault = false;
  p.unclosed_skipped_definition = "ERROR 0026 - No \"End Define\" specified for \"Define Event == ";
  p.else_skip_names_slot = true;
  p.unbalanced_message =
      "ERROR 0043 - Mismatch in number of \"If Scenario or If Event\" and \"End If\" commands reading 1D commands.";
  p.unclosed_definition_at_end = "ERROR 0026 - \"End Define\" missing for \"Define Event == ";
  if (counting) {
    p.misplaced_full_report = false;
    p.misplaced_no_level = "[03].";
    p.misplaced_wrong_level = "";
    p.if_limit_names_limit = false;
    p.lone_end_define_ignored = true;
  } else {
    p.misplaced_no_level = "[01].";
    p.misplaced_wrong_level = "[02].";
    p.command_error = &line_error;
  }
  return p;
}

}  // namespace

void run_jcf_pass(const JcfPassHandler& handler) {
  OneDSettings& s = one_d_settings();
  if (s.current_folder.empty()) s.current_folder = core::path_folder(s.main_control_file);
  // The walk's own stack of units: the main file at depth 1.
  cp::ControlFileStack stack;
  stack.main_unit = s.main_unit;
  cp::UnitStackInput input(stack);
  input.start(false);
  cp::WalkContext context{core::path_folder(s.main_control_file), s.host_name, s.log_unit, &input};
  context.definition_names = s.definition_names;
  context.definition_in_use = s.definition_in_use;
  context.main_control_file = s.main_control_file;
  context.one_d_only = s.one_d_only;
  context.current_folder = &s.current_folder;
  context.one_d_control_file = &output_file_names().control_file_1d;
  cp::BlockGrammarWalker walker(jcf_policy(handler.policy == JcfScanPolicy::counting), context);
  walker.start_scan();
  cp::CommandLine line;
  for (;;) {
    if (handler.step && handler.step()) continue;
    if (!walker.next(line)) return;
    if (handler.command)
      handler.command(JcfLine{line.command, line.value, line.raw, walker.current_unit(), s.current_folder, walker.depth()});
  }
}

void run_rewound_jcf_pass(const JcfPassHandler& handler) {
  auto rewind = [] {
    if (core::UnitFile* f = core::unit_file(one_d_settings().main_unit)) f->rewind();
  };
  rewind();
  run_jcf_pass(handler);
  rewind();
}

}  // namespace kivran::network_reader
