#include "core/save_date.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "core/console.h"
#include "core/copy_mode.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::core {

namespace {

// Modification time in whole seconds; nullopt when the file cannot be reached.
std::optional<long long> modified_seconds(std::string_view path) {
  const auto host = find_input_path(path);
  if (!host) return std::nullopt;
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0) return std::nullopt;
  return static_cast<long long>(st.st_mtime);
}

void to_console_and_log(int log_unit, std::string_view text) {
  console_line(text);
  if (log_unit > 0) write_unit_line(log_unit, text);
}

}  // namespace

bool check_gis_save_date(std::string_view exported, std::string_view source, int& unit_a,
                         int& unit_b, bool newer_is_error, int gis_log_unit) {
  const ExitState& x = exit_state();
  const std::string prefix = newer_is_error ? "ERROR 0004" : "WARNING 0004";
  const auto exported_time = modified_seconds(exported);
  console_text("Checking save date is later than that of " + std::string(trim(source)) + "...");
  const auto source_time = modified_seconds(source);
  if (!source_time || !exported_time) {
    console_line("NOT OK");
    console_line();
    to_console_and_log(gis_log_unit, prefix + " - Could not access save date of " + quoted(trim(exported)) +
                                         " to check with " + quoted(trim(source)));
    if (!newer_is_error) return true;
    console_line();
    console_line("NOTE - If using KIVRAN.exe, use CHECK MI SAVE DATE == WARNING or OFF to suppress check");
    console_line();
    radez_exits();
  }
  if (x.copy_mode && x.copy_list_only && x.copy_list_unit != 0) {
    std::string listed(trim(source));
    true_case_file_name(listed);
    write_unit_line(x.copy_list_unit, trim(listed));
  }
  if (*exported_time >= *source_time) {
    console_line("OK");
    console_line();
    return true;
  }
  console_line("NOT OK");
  console_line();
  const std::string save_line = prefix + " - Save date of " + quoted(trim(source)) +
                                " file is later than that of " + quoted(trim(exported));
  if (!newer_is_error) {
    to_console_and_log(gis_log_unit, save_line);
    return true;
  }
  close_unit(unit_a);
  close_unit(unit_b);
  if (x.message_box_mode) {
    console_line(save_line);
    console_line("Re-export mif file, or use CHECK MI SAVE DATE == WARNING or OFF to suppress check.");
    const std::string text = prefix + " - Save date of \r" + quoted(trim(source)) +
                             "\ris later than that of \r" + quoted(trim(exported));
    const std::string caption = std::string(trim(x.program_name)) + " " + std::string(trim(x.simulation_name));
    if (message_box(text, caption, kBoxRetryCancelError) == kAnswerCancel) stop_process(1);
    return false;
  }
  to_console_and_log(gis_log_unit, save_line);
  if (x.exit_without_prompt) {
    write_stderr(save_line);
    stop_process(1);
  }
  if (!console_interactive()) {
    // Nobody can re-export the file while the run waits; the check would repeat forever.
    post_message(-2, save_line);
    gis_exits();
  }
  press_enter("Re-export mif file and press Enter, or close window.");
  return false;
}

}  // namespace kivran::core
