#include "network_outputs/culvert_blockage.h"
// Module data: none (the matrix and the settings belong to their readers).

#include <algorithm>
#include <cmath>
#include <string>

#include "boundary_database/blockage_matrix.h"
#include "commands/extras_commands.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "network_reader/channel_structures.h"

namespace kivran::network_outputs {

namespace {

using core::trimmed;

[[noreturn]] void stop(const std::string& text) {
  core::post_message(1, text);
  gis::gisExits();
}

}  // namespace

double matrix_blockage(int category, double ari) {
  const boundary_database::BlockageMatrix& m = boundary_database::blockage_matrix();
  const int c = m.event_count;
  if (c <= 0) return 0.0;
  const auto v = [&](int k) { return core::at1(m.event_ari, k); };
  if (ari <= v(1)) return m.value(1, category);
  if (ari >= v(c)) return m.value(c, category);
  int k = 2;
  while (k < c && v(k) < ari) ++k;
  const double t = (ari - v(k - 1)) / (v(k) - v(k - 1));
  return (1.0 - t) * m.value(k - 1, category) + t * m.value(k, category);
}

CulvertBlockage set_culvert_blockage(std::string_view blockage_text, std::string_view channel_id, double x,
                                     double y) {
  const commands::ExtrasSettings& s = commands::extras();
  std::string category;
  real numeric = real(0);
  bool has_number = false;
  if (s.blockage_override_given) {
    category = s.blockage_override;
  } else {
    has_number = core::text_to_real(blockage_text, numeric);
    if (has_number && numeric > real(0.001))
      core::post_message(1, "WARNING 1618 - For channel " + trimmed(channel_id) +
                                " a numeric blockage is specified, this is being added to the matrix blockage used.",
                         {}, {}, x, y);
    if (has_number || core::str_is_blank(blockage_text)) {
      if (!s.blockage_default_given) stop("ERROR 1619 - Blockage type is blank for culvert.");
      category = s.blockage_default;
    } else {
      category = trimmed(blockage_text).substr(0, 50);
    }
  }
  const boundary_database::BlockageMatrix& m = boundary_database::blockage_matrix();
  int row = 0;
  for (int b = 1; b <= m.category_count && row == 0; ++b)
    if (core::str_equal_nocase(core::at1(m.category_labels, b), category)) row = b;
  if (row == 0) stop("ERROR 1620 - Blockage category " + trimmed(category) + " not found in matrix.");
  double b = matrix_blockage(row, static_cast<double>(s.blockage_event_ari));
  // A negative number on the culvert can lower the matrix blockage, never below none.
  if (has_number) b = std::clamp(b + static_cast<double>(numeric), 0.0, 100.0);
  CulvertBlockage out;
  const double f = (100.0 - b) / 100.0;
  out.open_fraction = static_cast<real>(f);
  out.factor = static_cast<real>(std::pow(std::max(f, 0.0), 1.25));
  return out;
}

real culvert_open_fraction(const std::string& p_blockage, const network_reader::NwkObject& obj) {
  return set_culvert_blockage(p_blockage, obj.a.id, obj.label_x, obj.label_y).open_fraction;
}

}  // namespace kivran::network_outputs
