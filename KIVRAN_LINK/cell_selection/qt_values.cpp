/*
 * Computes elevations from the quadtree model and releases its memory. Linked corners are
 * recalculated from face elevations and written back to the model, so this has to run before the
 * point values are read if those are to show the current faces. Both steps check the element
 * numbers they use against the table sizes and end the run on a bad one. The two release functions
 * split the model between them: one drops the nesting polygons, the other everything else.
 */
#include "cell_selection/qt_values.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/units.h"

namespace kivran::cell_selection {

namespace {

// Since k is unsigned, a negative index converted to it becomes huge and fails this single
// comparison.
bool in(std::size_t k, std::size_t n) { return k < n; }

[[noreturn]] void bad_link(const std::string& what) {
  core::post_message(1, "ERROR 2858 - " + what + ", which is not in the quadtree mesh tables.");
  core::gis_exits();
}

}  // namespace

void set_qt_linked_values() {
  QtModel& q = qt_model();
  for (const QtCornerLink& l : q.corner_links) {
    // The sign of the source picks the table: 4 reads the fourth entry of zu, -4 the fourth of zv.
    // Zero names no face and is rejected.
    const std::size_t face = core::index0(std::abs(l.source));
    if (l.source == 0 || !in(face, l.source > 0 ? q.zu.size() : q.zv.size()) ||
        !in(core::index0(l.corner), q.zh.size()) || !in(core::index0(l.shape), q.shapes.size()) ||
        (q.second_corner_elevations && !in(core::index0(l.corner), q.zh2.size())))
      bad_link("A variable Z link of corner " + std::to_string(l.corner) + " refers to face " + std::to_string(l.source) +
               " or shape " + std::to_string(l.shape));
    const double v = l.source > 0 ? core::at1(q.zu, l.source) : q.zv[static_cast<std::size_t>(-l.source - 1)];
    const std::array<double, 2>& shape = core::at1(q.shapes, l.shape);
    // With base 1, factor 2, face elevation 5 and shape {3, 4} this gives 1 + 2 * (5 - 3) / 4 = 2.
    const double z = l.base + l.factor * (v - shape[0]) / shape[1];
    core::at1(q.zh, l.corner) = z;
    if (q.second_corner_elevations) core::at1(q.zh2, l.corner) = z;
  }
}

void qt_cell_values(int mode, const QtPointElevations& points, std::span<float> pairs) {
  const QtModel& q = qt_model();
  // Both lists must be empty for the implied numbering. With 4 corners, k = 3 is then corner 4 and
  // k = 4 is cell 1.
  const bool whole_model = points.element.empty() && points.kind.empty();
  const std::size_t corners = q.corners.size();
  const std::size_t listed = whole_model ? corners + q.cells.size() : std::min(points.element.size(), points.kind.size());
  // The shortest input sets the count, so points without a full pair in the output are passed over
  // silently.
  const std::size_t n_points = std::min(listed, pairs.size() / 2);
  for (std::size_t k = 0; k < n_points; ++k) {
    const std::int32_t element = whole_model ? static_cast<std::int32_t>(k < corners ? k + 1 : k - corners + 1)
                                             : points.element[k];
    const bool cell = whole_model ? k >= corners : points.kind[k] == 1;
    const std::size_t e = core::index0(element);
    // The limit comes from the very table that the mode will read, as the second elevations may
    // have a different length from the mesh.
    const std::size_t n = cell ? (mode == 1 ? q.cells.size() : points.second_cell.size())
                               : (mode == 1 ? q.zh.size() : points.second_corner.size());
    if (element < 1 || !in(e, n))
      bad_link("Mesh point " + std::to_string(k + 1) + " refers to element " + std::to_string(element));
    double z = 0;
    if (cell)
      z = mode == 1 ? q.cells[e].zc : static_cast<double>(points.second_cell[e]);
    else
      z = mode == 1 ? q.zh[e] : static_cast<double>(points.second_corner[e]);
    pairs[2 * k] = static_cast<float>(z);
  }
}

void free_quadtree_preproc(int log_unit) {
  core::write_console_and_log(log_unit, "Deallocating Quadtree pre-processing memory.");
  // Swapping with an empty temporary gives the storage back, whereas clear() would keep the
  // capacity.
  std::vector<QtNestPolygon>().swap(qt_model().nesting);
  core::write_console_and_log(log_unit, "... Finished deallocating Quadtree pre-processing memory.");
}

void free_2d_memory(int log_unit) {
  core::write_console_and_log(log_unit, "Deallocating Quadtree memory.");
  // The nesting polygons belong to the pre-processing and are released there.
  std::vector<QtNestPolygon> nesting = std::move(qt_model().nesting);
  // The nesting polygons must be out of the model before this call and go back after it, so that
  // they outlive the reset.
  qt_model().reset();
  qt_model().nesting = std::move(nesting);
  core::console_line("... Finished deallocating Quadtree memory.");
  core::write_unit_line(log_unit, "... Finished deallocating Quadtree  memory.");
}

}  // namespace kivran::cell_selection
