#include "map_output/xmdf_output_file.h"

#include <filesystem>

#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "map_output/map_output_services.h"
#include "map_output/map_state.h"
#include "xmdf_layer.h"

namespace kivran::map_output {

namespace {
constexpr std::string_view kCouldNotOpen = "ERROR 2422 - Could not open XMDF output file.";
}  // namespace

void xmdf_retry(int status, std::string_view message) {
  if (map_output_services().xmdf_error_retry != nullptr) {
    map_output_services().xmdf_error_retry(status, message);
    return;
  }
  // Without the handler there is nobody to wait: report and end the run.
  core::post_message(1, message, std::string("XMDF Error = ") + std::to_string(status) + ".");
  core::gis_exits();
}

void xmdf_retry_done() {
  if (map_output_services().xmdf_retry_reset != nullptr) map_output_services().xmdf_retry_reset();
}

MapOutputServices& map_output_services() {
  static MapOutputServices services;
  return services;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { map_output_services() = MapOutputServices{}; });

void create_xmdf_output(const std::string& path, int log_unit, std::int32_t& file_id) {
  const std::string name(core::trim(path));
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Attempting to create XMDF file \"" + name + "\"");
  // The layer takes a path of this machine; the engine name may use "\\" and a drive letter.
  const std::string host = core::to_host_path(name);
  int status = -1;
  while ((status = xmdf::xfcreatefile_f(host.data(), host.size(), file_id, true)) < 0) {
    xmdf_retry(status, "ERROR 2421 - Could not create XMDF output file.");
  }
  xmdf_retry_done();
  control_passes::note_xmdf_file(name, false);
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Created XMDF file \"" + name + "\"");
  // The writers open the file at each output time; it must not stay open in between.
  close_xmdf_output(file_id);
}

void open_xmdf_output(const std::string& path, std::int32_t& file_id) {
  if (file_id > 0) {
    core::console_line("Should not be here [open xmdf] - please contact support.");
    core::gis_exits();
  }
  const std::string name(core::trim(path));
  // A file deleted or held by another program since the last output time is found before
  // the opening is tried, when the run asks for the check.
  const bool checked = map_run_settings().xmdf_check_file_status && map_output_services().xmdf_check_file != nullptr;
  if (checked) map_output_services().xmdf_check_file(name, kCouldNotOpen);
  const std::string host = core::to_host_path(name);
  int status = -1;
  while ((status = xmdf::xfopenfile_f(host.data(), host.size(), file_id, false)) < 0) {
    // A file deleted after the check and before the opening is as gone as one deleted
    // before it: the check ends the run rather than wait for a file that will not come back.
    std::error_code ec;
    if (checked && !std::filesystem::exists(host, ec))
      map_output_services().xmdf_check_file(name, kCouldNotOpen);
    core::message_record().detail(1) = "XMDF File = " + name;
    xmdf_retry(status, kCouldNotOpen);
  }
  xmdf_retry_done();
  control_passes::note_xmdf_file(name, true);
}

void open_xmdf_datasets_group(std::int32_t file_id, std::int32_t& group_id) {
  int status = -1;
  while ((status = xmdf::xfopenmultidatasetsgroup_f(file_id, "/", group_id)) < 0) {
    core::message_record().detail(1) = std::string("XMDF File Unit = ") + std::to_string(file_id);
    xmdf_retry(status, kCouldNotOpen);
  }
  xmdf_retry_done();
}

void write_xmdf_root_only(const std::string& path, std::string_view root) {
  std::int32_t file_id = 0, group_id = 0;
  open_xmdf_output(path, file_id);
  int status = -1;
  while ((status = xmdf::xfopenmultidatasetsgroup_f(file_id, root, group_id)) < 0) {
    core::message_record().detail(1) = std::string("XMDF File Unit = ") + std::to_string(file_id);
    xmdf_retry(status, kCouldNotOpen);
  }
  xmdf_retry_done();
  xmdf::xfclosegroup_f(group_id);
  close_xmdf_output(file_id);
}

void close_xmdf_output(std::int32_t& file_id) {
  if (file_id <= 0) return;
  int status = -1;
  while ((status = xmdf::xfclosefile_f(file_id)) < 0) {
    core::message_record().detail(1) = std::string("XMDF File Unit = ") + std::to_string(file_id);
    xmdf_retry(status, "ERROR 2423 - Could not close XMDF file.");
  }
  file_id = 0;
  xmdf_retry_done();
}

}  // namespace kivran::map_output
