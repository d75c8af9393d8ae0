/*
 * Keeps the plot-output tables of a 2D domain for two passes that make the same calls. After
 * start_counting the appends move only the counters in `made`; after start_storing they also keep
 * the data, and an append beyond the counts in `space` ends the run. The numbers returned are
 * 1-based and agree between the passes as long as the calls come in the same order. The per-cell
 * arrays are sized separately, and the plot layers and gauge display are single shared objects
 * that the module reset puts back to their defaults.
 */
#include "commands/pass2_records.h"

#include <string>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

namespace {

// Trailing blanks go before the cut, so they never use up any of the 30 characters; a longer label
// loses its end.
std::string fit_name(const std::string& label) {
  std::string name(core::trim_right(label));
  if (name.size() > static_cast<std::size_t>(kPoLabelLength)) name.resize(kPoLabelLength);
  return name;
}

}  // namespace

void plot_output_space_exceeded(const char* what, int reserved) {
  gis::gis_fatal_located(std::string("ERROR 0590 - More ") + what + " than the space reserved for them.",
                         "Reserved = " + std::string(core::trim(core::int_to_text(reserved))));
}

void PlotOutputTables::start_counting() {
  *this = PlotOutputTables{};
  counting = true;
}

void PlotOutputTables::start_storing(const PlotOutputCounts& reserved) {
  // The 1D set-up shares this counter, so its value is carried across the wipe of the tables,
  // whereas start_counting begins it again at 0.
  const int structures = structure_counter;
  *this = PlotOutputTables{};
  structure_counter = structures;
  counting = false;
  space = reserved;
  entries.reserve(static_cast<std::size_t>(reserved.entries));
  type_list.reserve(static_cast<std::size_t>(reserved.series));
  flow_lines.reserve(static_cast<std::size_t>(reserved.flow_lines));
  profiles.reserve(static_cast<std::size_t>(reserved.profile_segments));
  gauge_names.reserve(static_cast<std::size_t>(reserved.gauges));
}

int PlotOutputTables::add_entry(const PoEntry& e, bool series) {
  // The test comes before the increment: with 3 reserved, the third append finds 2 made and
  // passes, the fourth finds 3 and ends the run.
  if (!counting && made.entries >= space.entries) plot_output_space_exceeded("plot-output locations", space.entries);
  if (series && !counting && made.series >= space.series)
    plot_output_space_exceeded("plot-output time series", space.series);
  ++made.entries;
  if (series) ++made.series;
  if (!counting) {
    entries.push_back(e);
    entries.back().name = fit_name(e.name);
    if (series) type_list.push_back(e.type);
  }
  return made.entries;
}

int PlotOutputTables::add_flow_line(int n_object_vertices, const double* x, const double* y) {
  if (!counting && made.flow_lines >= space.flow_lines)
    plot_output_space_exceeded("plot-output flow lines", space.flow_lines);
  ++made.flow_lines;
  if (!counting) {
    // Each record gets room for the longest line counted, whatever its own length: a longest line
    // of 40 elements gives 41.
    FlowlineRecord r;
    r.n_object_vertices = n_object_vertices;
    r.object_x.assign(x, x + n_object_vertices);
    r.object_y.assign(y, y + n_object_vertices);
    // A face-path vertex may run one ahead of the elements.
    r.elements.resize(static_cast<std::size_t>(space.longest_flow_line) + 1);
    flow_lines.push_back(std::move(r));
  }
  return made.flow_lines;
}

void PlotOutputTables::end_flow_line(int n_elements) {
  // Only the maximum is kept, and the value counted here is what later sizes the elements of the
  // stored records.
  if (n_elements > made.longest_flow_line) made.longest_flow_line = n_elements;
}

void PlotOutputTables::add_profile(const LongProfileEntry& e) {
  if (!counting && made.profile_segments >= space.profile_segments)
    plot_output_space_exceeded("long-profile segments", space.profile_segments);
  ++made.profile_segments;
  if (!counting) {
    profiles.push_back(e);
    profiles.back().name = fit_name(e.name);
  }
}

void PlotOutputTables::add_gauge(const std::string& label) {
  if (!counting && made.gauges >= space.gauges) plot_output_space_exceeded("gauges", space.gauges);
  ++made.gauges;
  if (!counting) gauge_names.push_back(fit_name(label));
}

void DomainCellArrays::resize(int nx_padded, int ny_padded) {
  nx = nx_padded;
  ny = ny_padded;
  const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  iwl.assign(n, real(0));
  auto_terminate.assign(n, 0);
  // An empty cell_code is what constriction_arrays() tests, so clearing it makes a new domain
  // allocate the group again at its own size.
  cell_code.clear();
  for (auto* v : {&u_contraction, &v_contraction, &u_constriction, &v_constriction, &bc_inverse_n, &u_inverse_n2,
                  &v_inverse_n2, &floating_deck_level, &zc, &zh, &zu, &zv, &u_form_loss, &v_form_loss, &u_obvert,
                  &v_obvert})
    v->clear();
  floating_deck = false;
}

// Takes its size from nx and ny, so resize must have run for the domain first; a repeated call
// overwrites whatever the arrays held.
void DomainCellArrays::allocate_constriction_arrays() {
  const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  cell_code.assign(n, 0);
  for (auto* v : {&u_contraction, &v_contraction}) v->assign(n, real(1));
  for (auto* v : {&u_constriction, &v_constriction, &bc_inverse_n, &u_inverse_n2, &v_inverse_n2,
                  &floating_deck_level, &zc, &zh, &zu, &zv, &u_form_loss, &v_form_loss})
    v->assign(n, real(0));
  // Faces without an obvert yet.
  for (auto* v : {&u_obvert, &v_obvert}) v->assign(n, real(99999));
}

PlotObjectLayers& plot_object_layers() {
  static PlotObjectLayers p;
  return p;
}

GaugeDisplay& gauge_display() {
  static GaugeDisplay d;
  return d;
}

// The constant exists for its initialiser, which registers the reset during static initialisation.
// Tables and cell arrays are not covered, as their owners hold them.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  plot_object_layers().reset();
  gauge_display().reset();
});

}  // namespace kivran::commands
