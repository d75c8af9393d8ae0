#include "structure_hydraulics/jolda_abort.h"

#include <string>

#include "core/messages.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"

namespace kivran::structure_hydraulics {

namespace {
constexpr std::size_t kMessageLineLength = 10000;
}

void jolda_abort(std::string_view text) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(core::trim_right(text).substr(0, kMessageLineLength));
  // The messages layer's own anchor, so the message goes among the unlocated ones.
  double y = gis::gis_settings().default_message_y;
  gis::gisWriteMessage(1, gis::gis_settings().default_message_x, y);
  gis::gisExits();
}

}  // namespace kivran::structure_hydraulics
