/*
 * Runs cell, face and corner elevations of the mesh through one shared test that posts a message
 * at the element's position and updates the caller's count, extremes and error flag. Nothing in
 * the mesh is changed, and checking goes on after a report, so one call lists all the bad values.
 */
#include "quadtree_results/qt_zpt_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::quadtree_results {

void ortis_check_zpt_range(const std::string& class_word, double lower, double upper, std::int32_t& reports,
                           double& lowest, double& highest, bool& error) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  const std::string word = core::trimmed(class_word);
  const bool strict = word == "ERROR";
  // The place of element k (0-based) of a kind, from its level position.
  auto place = [&q](const char* kind, int level, int i, int j, double& x, double& y) {
    real px[4], py[4];
    // A level outside the mesh, or a position that yields no point, still gets its message, only
    // without a location.
    if (level < 1 || level > static_cast<int>(q.levels.size()) ||
        cell_selection::qt_level_points(q.level(level), i, j, kind, px, py) < 1) {
      x = y = core::kNoLocation;
      return;
    }
    x = static_cast<double>(px[0]);
    y = static_cast<double>(py[0]);
  };
  auto check = [&](const char* name, const char* kind, double v, int level, int i, int j) {
    double x = 0, y = 0;
    // Tested first, because comparisons with NaN are false and it would pass the range test
    // unseen. Returning here also keeps it out of the extremes.
    if (std::isnan(v)) {
      place(kind, level, i, j, x, y);
      core::post_message(1, word + " 2445 - Invalid (NaN) " + name +
                                " value.  Please send the model's check files to the software's support team.",
                         {}, {}, x, y);
      ++reports;
      error = error || strict;
      return;
    }
    if (v < lower || v > upper) {
      place(kind, level, i, j, x, y);
      core::post_message(1, word + " 2444 - " + name + " of " +
                                core::trimmed(core::real_to_text_decimals(static_cast<real>(v), 3)) +
                                " outside Zpt Range Check.",
                         {}, {}, x, y);
      ++reports;
      error = error || strict;
    }
    // Out-of-range values count too: with a range of -10 to 100, a value of 120 is reported and
    // can still become the highest.
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  };
  // An element beyond the end of its elevation array is checked as 0.0, which enters the extremes
  // like any other value.
  auto at = [](const std::vector<double>& v, std::size_t k) { return k < v.size() ? v[k] : 0.0; };
  for (const cell_selection::QtCell& c : q.cells) check("ZC", "C", c.zc, c.level, c.i, c.j);
  for (std::size_t k = 0; k < q.u_faces.size(); ++k)
    check("ZU", "U", at(q.zu, k), q.u_faces[k].level, q.u_faces[k].i, q.u_faces[k].j);
  for (std::size_t k = 0; k < q.v_faces.size(); ++k)
    check("ZV", "V", at(q.zv, k), q.v_faces[k].level, q.v_faces[k].i, q.v_faces[k].j);
  for (std::size_t k = 0; k < q.corners.size(); ++k)
    check("ZH", "H", at(q.zh, k), q.corners[k].level, q.corners[k].i, q.corners[k].j);
}

}  // namespace kivran::quadtree_results
