#include "gis/gis_messages_layer.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/status_log.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/mif_object_writer.h"
#include "kivran/module_reset.h"

namespace kivran::gis {

MessagesLayerState& messages_layer_state() {
  static MessagesLayerState state;
  return state;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { messages_layer_state().reset(); });

void reset_unlocated_reference() {
  gis_settings().default_message_x = core::kNoLocation;
  gis_settings().default_message_y = core::kNoLocation;
  messages_layer_state().unlocated_spacing = core::kNoLocation;
  messages_layer_state().unlocated_count = 0;
}

namespace {

enum class Counter { kNone, kError, kWarning, kCheck };

// Label font, counters and target layer of each message class, indexed by the class.
struct ClassStyle {
  std::string_view font;
  Counter counter;
  bool check_layer;
};
constexpr std::string_view kMagenta = R"(Font ("Arial",257,0,16711935,0))";
constexpr std::array<ClassStyle, 6> kClassStyles = {{
    {R"(Font ("Arial",257,0,53248,16777215))", Counter::kNone, true},  // unclassified
    {kMagenta, Counter::kError, false},                                 // ERROR
    {R"(Font ("Arial",257,0,16776960,0))", Counter::kWarning, false},  // WARNING
    {R"(Font ("Arial",257,0,255,16777215))", Counter::kCheck, true},   // CHECK
    {kMagenta, Counter::kNone, false},                                  // UNSTABLE
    {kMagenta, Counter::kWarning, false},                               // INFORMATION:
}};

constexpr double kUnlocatedRadius = 1.0;
constexpr double kZeroExtent = 1e-6;

// In 8-byte reals in both precisions: model coordinates are large, and a message lying
// near the reference point must not be taken for an unlocated one through rounding.
double location_distance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  if (std::abs(dx) < kZeroExtent && std::abs(dy) < kZeroExtent) return 0.0;
  return std::hypot(dx, dy);
}

void count_message(Counter counter, bool totals) {
  core::MessageCounts& c = core::message_counts();
  switch (counter) {
    case Counter::kError:
      ++c.layer_errors;
      if (totals) ++c.total_errors;
      break;
    case Counter::kWarning:
      ++c.layer_warnings;
      if (totals) ++c.total_warnings;
      break;
    case Counter::kCheck:
      ++c.layer_checks;
      if (totals) ++c.total_checks;
      break;
    case Counter::kNone: break;
  }
}

// The inner text in double quotes, at most `limit` characters: a long text loses its end,
// never its closing quote, and a doubled quote is never split.
std::string quoted_within(std::string inner, std::size_t limit) {
  if (inner.size() + 2 > limit) {
    inner.resize(limit - 2);
    std::size_t run = 0;
    while (run < inner.size() && inner[inner.size() - 1 - run] == '"') ++run;
    if (run % 2 == 1) inner.pop_back();
  }
  return "\"" + inner + "\"";
}

// Lines 1 to 4 of the message joined by the separator, quotes doubled; n_lines counts the
// lines when they are joined by MapInfo line breaks.
std::string joined_lines(const core::MessageRecord& rec, bool line_breaks, int& n_lines) {
  std::string inner = core::str_double_quotes(rec.msg_line[0]);
  n_lines = 1;
  for (std::size_t i = 1; i < rec.msg_line.size(); ++i) {
    if (core::str_is_blank(rec.msg_line[i])) continue;
    inner += line_breaks ? "\\n" : "  ";
    if (line_breaks) ++n_lines;
    inner += core::str_double_quotes(rec.msg_line[i]);
  }
  return quoted_within(std::move(inner), kMaxRecordText);
}

// The object buffers are shared with the caller, which may be building an object of its
// own when it reports a message: what the label uses is given back afterwards.
class SharedObjectBuffers {
 public:
  SharedObjectBuffers() : record_(gis_record_text()), count_(gis_coords().vertex_count) {
    for (int j = 1; j <= 3; ++j) {
      x_[j - 1] = gis_coords().x[static_cast<std::size_t>(j)];
      y_[j - 1] = gis_coords().y[static_cast<std::size_t>(j)];
    }
  }
  ~SharedObjectBuffers() {
    gis_record_text() = record_;
    gis_coords().vertex_count = count_;
    for (int j = 1; j <= 3; ++j) {
      gis_coords().x[static_cast<std::size_t>(j)] = x_[j - 1];
      gis_coords().y[static_cast<std::size_t>(j)] = y_[j - 1];
    }
  }
  SharedObjectBuffers(const SharedObjectBuffers&) = delete;
  SharedObjectBuffers& operator=(const SharedObjectBuffers&) = delete;

 private:
  std::string record_;
  int count_;
  double x_[3];
  double y_[3];
};

// The label object and its attribute record in the target layer.
void write_label(int target, const ClassStyle& style, double x, double y) {
  core::MessageRecord& rec = core::message_record();
  const MessagesLayerState& st = messages_layer_state();
  GisLayer& layer = gis_layer_table()[target];
  const bool mapinfo = layer.kind == kKindMapInfo;
  if (!mapinfo) rec.one_line = true;

  SharedObjectBuffers saved;
  GisObject obj;
  gisInitialiseObject(obj);
  obj.is_text = true;
  obj.nr = 1;
  obj.ir[1] = 1;
  int n_lines = 1;
  const std::string object_text = joined_lines(rec, !rec.one_line, n_lines);

  GisCoords& c = gis_coords();
  c.vertex_count = 1;
  const double half_box = n_lines * 0.5 * st.label_height;
  c.x[1] = x;
  c.y[1] = y;
  c.x[2] = x + st.label_height;
  c.y[2] = y - half_box;
  c.x[3] = x + st.label_height + st.label_width;
  c.y[3] = y + half_box;

  if (mapinfo) {
    layer.mif.style1 = cat({"    ", core::trim(style.font)});
    layer.mif.style2 =
        cat({"    Label Line Arrow ", core::edit_f_whole(x, 16, 3), core::edit_f_whole(y, 16, 3)});
  }
  gis_record_text() = object_text;
  gisWriteObject(target, obj);  // a shapefile layer takes the label as a point

  int unused = 1;
  std::string record = n_lines > 1 ? joined_lines(rec, false, unused) : object_text;
  if (rec.msg_number > 0) {
    record += cat({",\"", core::str_double_quotes(rec.wiki_link), "\""});
  } else {
    record += ",\"\"";
  }
  gis_record_text() = record;
  gisWriteRecord(target, obj);
}

}  // namespace

void gisWriteMessage(int mode, double x, double& y) {
  core::MessageRecord& rec = core::message_record();
  MessagesLayerState& st = messages_layer_state();
  const GisSettings& settings = gis_settings();

  // The no-location pair means the same as the reference point, also once set-up has moved
  // the reference point next to the model.
  const bool unlocated =
      location_distance(x, y, settings.default_message_x, settings.default_message_y) < kUnlocatedRadius ||
      location_distance(x, y, core::kNoLocation, core::kNoLocation) < kUnlocatedRadius;

  const int msg_class = core::classify_message(rec);
  const ClassStyle& style = kClassStyles[static_cast<std::size_t>(msg_class)];
  const int target = style.check_layer ? st.check_messages_layer_id : st.messages_layer_id;
  bool placed = !unlocated || (msg_class != core::kClassNone && st.unlocated_spacing > 0.0);
  if (placed && target < 1) gis_internal_error("gisWriteObject[gisID=0]");
  // Once its layer has been closed (the end of set-up closes every layer) a message still
  // reaches the log and the messages CSV file; a closed slot cannot take it.
  if (placed && (target > kMaxGisLayers || !gis_layer_table()[target].open)) placed = false;
  if (placed && !unlocated) rec.msg_prefix = "XY:";
  // A message that goes to write_message without a prefix is counted in the totals there;
  // counting it here too would count it twice.
  const bool totals_counted_by_writer = !placed && mode != -99;
  count_message(style.counter, !totals_counted_by_writer);

  if (msg_class >= core::kClassError && msg_class <= core::kClassUnstable && rec.msg_number > 0)
    core::add_status_log_message(rec.msg_line[0]);

  if (unlocated && placed) {
    ++st.unlocated_count;
    x = settings.default_message_x;
    y = settings.default_message_y - st.unlocated_count * st.unlocated_spacing;
    rec.msg_prefix = "NoXY:";
  }

  std::string line4;
  if (!core::str_is_blank(rec.msg_detail[0])) line4 = core::trim(rec.msg_detail[0]);
  for (std::size_t i = 1; i < rec.msg_detail.size(); ++i) {
    if (!core::str_is_blank(rec.msg_detail[i])) line4 += cat({"; ", core::trim(rec.msg_detail[i])});
  }
  rec.msg_line[3] = line4;

  if (placed) {
    write_label(target, style, x, y);
    rec.msg_x = x;
    rec.msg_y = y;
  }
  if (mode == -99) {
    core::clear_message();
  } else {
    core::write_message(mode);
  }
}

}  // namespace kivran::gis
