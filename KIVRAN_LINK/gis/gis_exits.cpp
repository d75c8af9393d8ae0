#include "gis/gis_exits.h"

#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "gis/gis_tracking.h"
#include "gis/gis_workspace.h"
#include "gis/mif_freeform.h"
#include "kivran/module_reset.h"

namespace kivran::gis {

namespace {

bool g_exits_running = false;

constexpr std::size_t kCsvItems = 6;  // number, class, x, y, text, first detail

// One row of the messages CSV file; false when it cannot be read as a whole row.
bool read_row(const std::string& line, std::string& text, std::string& detail) {
  const FreeformItems row = freeform_items(line, kCsvItems);
  if (row.malformed || row.items.size() < kCsvItems) return false;
  std::int32_t whole = 0;
  double value = 0.0;
  for (std::size_t i = 0; i < 2; ++i)
    if (row.items[i] && !core::text_to_int(*row.items[i], whole)) return false;
  for (std::size_t i = 2; i < 4; ++i)
    if (row.items[i] && !core::text_to_real8(*row.items[i], value)) return false;
  text = row.items[4].value_or(std::string());
  detail = row.items[5].value_or(std::string());
  return true;
}

}  // namespace

bool gis_exits_running() { return g_exits_running; }

void reset_gis_exits_guard() { g_exits_running = false; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_gis_exits_guard);

[[noreturn]] void gisExits() {
  if (g_exits_running) {
    core::console_line(cat({"Should not be here [gisExits called recursively.", support_request(), "]"}));
    core::radez_exits();
  }
  g_exits_running = true;
  bool closed = false;
  gisCloseAllLayers(closed);
  // gisCloseAllLayers finishes the workspaces through its hook; this covers a library in
  // which the hook was not installed, and does nothing otherwise.
  gisCloseWorkspace(gis_settings().gis_log_unit);
  core::radez_exits();
}

void read_messages_csv(int unit) {
  core::UnitFile* file = core::unit_file(unit);
  if (!file) return;
  const GisSettings& settings = gis_settings();
  std::string line;
  while (file->read_line(line)) {
    if (core::str_is_blank(line) || line == core::kMessagesCsvHeading) continue;
    std::string text;
    std::string detail;
    double y = settings.default_message_y;
    core::MessageRecord& rec = core::message_record();
    if (!read_row(line, text, detail)) {
      rec.line(1) = "WARNING 0300 - Problem with reading messages.csv file" + support_request();
      rec.line(2) = "               Some or all non-spatial messages may not appear in _messages GIS layer.";
      gisWriteMessage(1, settings.default_message_x, y);
      return;
    }
    rec.line(1) = text;
    rec.detail(1) = detail;
    // The message was counted when it was first written; the replay only places it.
    const core::MessageCounts counts = core::message_counts();
    gisWriteMessage(-99, settings.default_message_x, y);
    core::message_counts() = counts;
  }
}

void write_message_at(int n_blank, double x, double y) { gisWriteMessage(n_blank, x, y); }

void remove_gis_message_hooks() {
  core::set_gis_message_writer(nullptr);
  core::set_gis_exits(nullptr);
  set_input_layer_tracker(nullptr);
  set_qgs_layer_writer(nullptr);
  set_workspace_closer(nullptr);
}

void reset_gis_message_services() {
  messages_layer_state().reset();
  tracked_layer_list().reset();
  workspace_files().reset();
  reset_gis_exits_guard();
}

}  // namespace kivran::gis
