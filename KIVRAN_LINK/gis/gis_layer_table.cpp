#include "gis/gis_layer_table.h"

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::gis {

void LayerTable::reset() {
  for (auto& s : slots) s = GisLayer{};
}

LayerTable& gis_layer_table() {
  static LayerTable table;
  return table;
}

GisSettings& gis_settings() {
  static GisSettings settings;
  return settings;
}

void gisInitialiseLayer(int id) {
  if (id < 1 || id > kMaxGisLayers) gis_internal_error("gisInitialiseLayer[gisID=0]");
  GisLayer& layer = gis_layer_table()[id];
  // The object counter and the open flag belong to OpenGIS and gisCloseLayer.
  const int object_count = layer.object_count;
  const bool open = layer.open;
  layer = GisLayer{};
  layer.object_count = object_count;
  layer.open = open;
}

namespace {
QgsLayerWriter g_qgs_writer = nullptr;
InputLayerTracker g_tracker = nullptr;
}  // namespace

// A layer left open by a test names a unit the next test's table no longer holds.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  gis_layer_table().reset();
  gis_settings().reset();
  g_qgs_writer = nullptr;
  g_tracker = nullptr;
});

QgsLayerWriter& qgs_layer_writer() { return g_qgs_writer; }

QgsLayerWriter set_qgs_layer_writer(QgsLayerWriter fn) {
  QgsLayerWriter previous = g_qgs_writer;
  g_qgs_writer = fn;
  return previous;
}

void gis_write_header_qgs(int id, int geometry_kind, bool input_layer) {
  if (g_qgs_writer) g_qgs_writer(id, geometry_kind, input_layer);
}

InputLayerTracker& input_layer_tracker() { return g_tracker; }

InputLayerTracker set_input_layer_tracker(InputLayerTracker fn) {
  InputLayerTracker previous = g_tracker;
  g_tracker = fn;
  return previous;
}

void gis_track_layer(int id, std::string_view file_name, bool output) {
  if (g_tracker) g_tracker(id, file_name, output);
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (auto p : parts) out.append(p);
  return out;
}

std::string gis_int_text(int value) { return std::string(core::trim(core::int_to_text(value))); }

void gis_message(int n_blank, std::string_view line1, std::string_view line2) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  if (!line2.empty()) rec.line(2) = std::string(line2);
  core::write_message(n_blank);
}

std::string support_request() {
  return "  Please contact " + std::string(core::kSupportContact);
}

void gis_log_line(std::string_view text) {
  const int log = gis_settings().gis_log_unit;
  if (log > 0) {
    if (core::UnitFile* f = core::unit_file(log)) f->write_line(text);
  }
}

void gis_console_and_log(std::string_view text) {
  core::console_line(text);
  gis_log_line(text);
}

void gis_fatal(std::string_view line1, std::string_view line2, std::string_view line3,
               int n_blank) {
  if (!line3.empty()) core::message_record().line(3) = std::string(line3);
  gis_message(n_blank, line1, line2);
  core::gis_exits();
}

void gis_message_located(int n_blank, std::string_view line1, std::string_view line2) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  if (!line2.empty()) rec.line(2) = std::string(line2);
  core::gis_write_message(n_blank, gis_settings().default_message_x,
                          gis_settings().default_message_y);
}

void gis_fatal_located(std::string_view line1, std::string_view line2, int n_blank) {
  gis_message_located(n_blank, line1, line2);
  core::gis_exits();
}

void gis_internal_error_message(std::string_view what, std::string_view line2) {
  gis_fatal(cat({"Should not be here ", what, support_request()}), line2);
}

void gis_internal_error(std::string_view what) {
  gis_console_and_log("Should not be here " + std::string(what) + support_request());
  core::gis_exits();
}

}  // namespace kivran::gis
