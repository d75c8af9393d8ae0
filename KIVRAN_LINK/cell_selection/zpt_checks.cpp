/*
 * Walks the four kinds of elevation point through one table, so that centres, faces and corners
 * share the same loop. Each point is tested for NaN first, then skipped unless a cell sharing it
 * is active, then compared with the limits. Findings are posted at the point's coordinates, and
 * the count, range and error flag accumulate in the caller's variables.
 */
#include "cell_selection/zpt_checks.h"

#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::cell_selection {

namespace gc = kivran::geometry_control;

namespace {

// Only the first n_neighbours offsets are read; the zeros after them are filler.
struct PointKind {
  const char* name;
  const GridView<real>* z;
  void (gc::Domain2D::*place)(int, int, double&, double&) const;
  int n_neighbours;                 // cells sharing the point
  int di[4];                        // their offsets from (i, j)
  int dj[4];
};

void post_at(const std::string& text, double x, double y) {
  core::post_message(1, text, {}, {}, x, y);
}

}  // namespace

void check_zpt_values(int /*log_unit*/, const gc::Domain2D& d, const ZptGrids& g, const std::string& msg_class,
                      const ZptCheckSettings& s, int& n_messages, real& z_min, real& z_max, bool& error_flag) {
  const std::string cls(core::trim(msg_class));
  const bool is_error = core::trim(msg_class) == "ERROR";
  const PointKind kinds[] = {
      {"ZC", &g.zc, &gc::Domain2D::cell_centre, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"ZU", &g.zu, &gc::Domain2D::u_face_point, 2, {0, 0, 0, 0}, {0, 1, 0, 0}},
      {"ZV", &g.zv, &gc::Domain2D::v_face_point, 2, {0, 1, 0, 0}, {0, 0, 0, 0}},
      {"ZH", &g.zh, &gc::Domain2D::corner_point, 4, {0, 0, 1, 1}, {0, 1, 0, 1}},
  };
  for (const PointKind& k : kinds) {
    const GridView<real>& z = *k.z;
    // Starting one row and column early takes in the low-side faces and corners of the first
    // cells, which are stored under the index before.
    for (int i = d.first_row - 1; i <= d.last_row; ++i) {
      for (int j = d.first_col - 1; j <= d.last_col; ++j) {
        const real stored = z(i, j);
        double x = 0, y = 0;
        // This must come before the range test: comparisons with NaN are false, so it would pass
        // unseen. The continue also keeps it out of z_min and z_max.
        if (std::isnan(stored)) {
          (d.*k.place)(i, j, x, y);
          std::string text = cls;
          text.append(" 2445 - Invalid (NaN) ").append(k.name).append(
              " value. Please send the model's check files to the software's support team.");
          post_at(text, x, y);
          ++n_messages;
          if (is_error) error_flag = true;
          continue;
        }
        bool active = s.land_cells_included;
        // Corner (3, 4) looks at cells (3, 4), (3, 5), (4, 4) and (4, 5); one nonzero code is
        // enough.
        for (int n = 0; n < k.n_neighbours && !active; ++n) active = g.code(i + k.di[n], j + k.dj[n]) != 0;
        if (!active) continue;
        const real value = -stored;
        if (value < s.lower || value > s.upper) {
          (d.*k.place)(i, j, x, y);
          std::string text = cls;
          text.append(" 2444 - ").append(k.name).append(" of ");
          text.append(core::trim(core::real_to_text_decimals(value, 3))).append(" outside Zpt Range Check.");
          post_at(text, x, y);
          ++n_messages;
          if (is_error) error_flag = true;
        }
        // Out-of-range values count here as well, so the range shows how far they stray.
        z_min = std::min(z_min, value);
        z_max = std::max(z_max, value);
      }
    }
  }
}

}  // namespace kivran::cell_selection
