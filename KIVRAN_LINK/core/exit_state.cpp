#include "core/exit_state.h"

#include <cstdio>

#include "core/console.h"
#include "core/prompts.h"
#include "core/shared_files.h"
#include "core/status_log.h"
#include "core/terminator.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::core {

ExitState& exit_state() {
  static ExitState state;
  return state;
}

void init_exit_state(int base) {
  ExitState& x = exit_state();
  // Fields the run sets up later keep what they held since the library was loaded.
  std::int64_t* target = x.exit_status_target;
  const int input_log = x.input_log_unit, output_log = x.output_log_unit;
  const bool copy_mode = x.copy_mode, copy_all = x.copy_all;
  const int copy_list = x.copy_list_unit, block = x.output_block_size;
  std::string copy_root = x.copy_root, last_opened = x.last_opened_file;
  x.reset();
  x.exit_status_target = target;
  x.input_log_unit = input_log;
  x.output_log_unit = output_log;
  x.copy_mode = copy_mode;
  x.copy_all = copy_all;
  x.copy_list_unit = copy_list;
  x.output_block_size = block;
  x.copy_root = std::move(copy_root);
  x.last_opened_file = std::move(last_opened);

  UnitTable& t = unit_table();
  t.number(base);
  t.slot_open.fill(false);
  t.slot_mode.fill(std::string());
  t.slot_name_length.fill(0);
  t.pool_in_use.assign(kPoolUnits, false);
  t.pool_kind.assign(kPoolUnits, 0);
  t.trace_log_unit = 0;
  t.direct_record_length = 4;
}

void set_exit_status_target(std::int64_t* target) { exit_state().exit_status_target = target; }

void set_exit_status_value(std::int64_t value) {
  if (auto* t = exit_state().exit_status_target) *t = value;
}

void show_exit_status_value() {
  if (auto* t = exit_state().exit_status_target) console_line(pad_left(std::to_string(*t), 12));
}

namespace {
void log_line(std::string_view text) {
  if (unit_table().trace_log_unit > 0) write_unit_line(unit_table().trace_log_unit, text);
}

GisExitsFn g_gis_exits = nullptr;
}  // namespace

[[noreturn]] void stop_process(int status) {
  // Nothing written is lost, even on an immediate end; a shared file this run had not
  // finished is not left half-written beside it.
  unit_table().files.clear();
  discard_unfinished_part_files();
  std::fflush(nullptr);
  terminate_process(status);
}

[[noreturn]] void radez_exits() {
  ExitState& x = exit_state();
  // A failure while writing the status log comes back here; it must not loop.
  static bool writing_status_log = false;
  if (!writing_status_log) {
    struct Guard {
      Guard() { writing_status_log = true; }
      ~Guard() { writing_status_log = false; }
    } guard;
    write_status_log(kStatusPrematureExit);
  }
  // The log's share of the closing notice is written before the units are closed, so
  // that it reaches the file.
  if (!x.prompt_at_exit) {
    if (x.trace_both || x.trace_log) {
      log_line("");
      log_line("PROCESS EXITING WITHOUT PROMPT");
      log_line("");
    }
  } else if (!x.message_box_mode && x.exit_without_prompt) {
    log_line("");
    log_line("Premature exit.");
  }
  if (!x.skip_unit_closing) flush_and_close_units();

  if (!x.prompt_at_exit) {
    console_line();
    console_line("PROCESS EXITING WITHOUT PROMPT");
    console_line();
  } else if (!x.message_box_mode && !x.exit_without_prompt) {
    press_enter("Press Enter to Close");
  } else if (!x.message_box_mode) {
    console_line();
    console_line("Premature exit.");
  } else {
    const std::string text = "Premature Exit of " + std::string(trim(x.program_name)) +
                             " Simulation " + std::string(trim(x.simulation_name)) +
                             "\r\rPress OK to Close Simulation Window";
    while (message_box(text, trim(x.program_name), kBoxOkError) != kAnswerOk) {
    }
  }
  const std::string_view name = trim(x.program_name);
  if (x.exit_code != 0 && name != "KIVRAN AD" && name != "KIVRAN MORPHOLOGY")
    set_exit_status_value(kExitStatusMarker);
  stop_process(x.exit_code);
}

[[noreturn]] void exit_with_code(int code) {
  exit_state().exit_code = code;
  radez_exits();
}

// The status target a stage was handed would dangle once its caller has gone.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  exit_state().reset();
  g_gis_exits = nullptr;
});

GisExitsFn& gis_exits_service() { return g_gis_exits; }

GisExitsFn set_gis_exits(GisExitsFn fn) {
  GisExitsFn previous = g_gis_exits;
  g_gis_exits = fn;
  return previous;
}

[[noreturn]] void gis_exits() {
  if (g_gis_exits) g_gis_exits();
  radez_exits();
}

}  // namespace kivran::core
