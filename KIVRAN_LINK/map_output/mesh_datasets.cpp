/*
 * Writes one dataset step of a zone's mesh results, wet/dry activity first and values after, to
 * the zone's .dat units and XMDF datasets. map_output_dataset_step takes the domains in turn,
 * starting at 1: the first one writes the step heads and leaves the open handle in the zone's slot
 * table, and each domain appends its flags. The value stages follow for the same call:
 * mesh_time_step_open picks slot and time, mesh_domain_share appends a domain's points, and
 * mesh_last_domain adds the 1D lines, stores the extremes and closes the handle. Step numbers,
 * start indices, the chosen slot and the extremes pass between these calls in one module state, so
 * calls for two datasets must not interleave.
 */
#include "map_output/mesh_datasets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/not_available.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"
#include "map_output/gux_dat_file.h"
#include "map_output/map_output_labels.h"
#include "map_output/point_values.h"
#include "map_output/xmdf_output_file.h"
#include "xmdf_layer.h"

namespace kivran::map_output {
namespace {

MeshDatasetState g_state;
MeshDatasetServices g_services;

// Registered while statics are initialised. A reset drops the installed services as well as the
// state, so they must be set again before the next quadtree or 1D step.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_state.reset();
  g_services = MeshDatasetServices{};
});

// Type 22 passes in time-output calls alone, 12 can be written once for a fixed bed, and 21 takes
// its activity from cell corners.
constexpr int kTimes = 22, kBathymetry = 12, kRouteCategory = 21;
constexpr std::size_t kNameWidth = 40;

using core::not_available;

using core::trimmed;
// The 40-character texts of folders and names, without their blanks.
std::string text40(std::string_view s) { return trimmed(core::pad(s, kNameWidth)); }

std::size_t ix(int k) { return static_cast<std::size_t>(k); }

bool is_vector(int code) { return dat_type_is_vector(code); }

// Codes whose cells are flagged active however dry they are; cell_flag tests this before it reads
// any wetness.
bool always_active(int code) {
  return code == 11 || code == 12 || code == 14 || code == 15 || (code >= 25 && code <= 29) || code == 55;
}

// The types a final-output call lets through on the corner mesh. With two constituents 61, 62, 81
// and 82 pass; with extras and three hazards 41 to 43 pass too.
bool restricted_type(int code, bool extras, int n_hazards, int n_constituents) {
  if (code == 1 || code == 2 || code == 3 || code == 21 || code == 51) return true;
  // A constituent's concentration and mass keep their maxima and minima as the level does.
  if ((code > 60 && code <= 60 + n_constituents) || (code > 80 && code <= 80 + n_constituents)) return true;
  if (!extras) return false;
  return code == 9 || code == 23 || code == 24 || code == 30 || (code >= 41 && code <= 40 + n_hazards);
}

// An index outside the table reads as none, so a short or empty table means switched off. The sign
// is tested before the cast, which would turn a negative index into a huge one.
std::int32_t at_or(std::span<const std::int32_t> v, int k, std::int32_t none = -1) {
  return k >= 0 && ix(k) < v.size() ? v[ix(k)] : none;
}
int dat_unit(const DatasetZone& z, int code) { return code >= 0 && ix(code) < z.dat_units.size() ? z.dat_units[ix(code)] : -1; }
std::int32_t slot_value(const DatasetZone& z, int slot) { return at_or(z.slots, slot); }

bool has_dat(const DatasetZone& z, int code) { return z.dat && dat_unit(z, code) > 0; }
// Tests the slot of the type itself, even when the step goes to a maximum, minimum or time slot:
// the type's own slot is the switch for all its datasets.
bool has_xmdf(const DatasetZone& z, int code) { return z.xmdf && slot_value(z, code) > 0; }

std::string hazard_label_of_id(std::int32_t id) { return trimmed(control_passes::hazard_output_label(id)); }

// Hazard slots count from 1: slot 3 reads hazard_ids[2]. A slot past the list gives a blank label.
std::string hazard_label_of_slot(const DatasetRun& run, int j) {
  return j >= 1 && ix(j) <= run.hazard_ids.size() ? hazard_label_of_id(run.hazard_ids[ix(j - 1)]) : std::string();
}

std::string type_label(const DatasetRun& run, int code) {
  const std::string hazard = code >= 41 && code <= 50 ? hazard_label_of_slot(run, code - 40) : std::string();
  return trimmed(map_output_type_label(code, 2, hazard));
}

bool gauge_levels(const DatasetZone& z, const DatasetRun& run) { return z.zone == 0 && run.gauge_count > 0; }
bool temporal(const DatasetCall& c) { return c.statistic != 1 && c.statistic != -1; }
// One past the last threshold stands for the peak: with four thresholds, 5 is the peak pass and 1
// to 4 are cut-offs.
bool peak_threshold(const DatasetCall& c, const DatasetRun& run) {
  return c.threshold == static_cast<std::int32_t>(run.thresholds.size()) + 1;
}
double threshold_value(const DatasetCall& c, const DatasetRun& run) {
  return c.threshold >= 1 && ix(c.threshold) <= run.thresholds.size() ? run.thresholds[ix(c.threshold - 1)] : 0.0;
}

// The slot of a time-of statistic: listed types 350 + j, hazards 450 + j, the peaks of h
// and V 91 and 92, first exceedance 300 + k and durations 400 + k.
int time_of_slot(const DatasetCall& c, const DatasetRun& run) {
  // The two peak flags are tested before the threshold, because their position, not the threshold,
  // numbers the slot.
  if (c.listed_peak) return 350 + c.position;
  if (c.hazard_peak) return 450 + c.position;
  if (peak_threshold(c, run)) return c.selector == 1 ? 91 : 92;
  // Threshold 2 gives slot 302 with selector 1 and 402 with any other. Up to 50 thresholds keep
  // these ranges clear of the 350 + j and 450 + j slots.
  return (c.selector == 1 ? 300 : 400) + c.threshold;
}

std::string threshold_text(double v, int decimals) { return trimmed(core::real_to_text_decimals(real(v), decimals)); }

// Builds the dataset name with the same order of cases as time_of_slot, so name and slot describe
// the same statistic.
std::string time_name(const DatasetCall& c, const DatasetRun& run) {
  if (c.listed_peak) {
    const std::int32_t t = c.position >= 1 && ix(c.position) <= run.listed_types.size()
                               ? run.listed_types[ix(c.position - 1)]
                               : 0;
    return "Time of Peak " + type_label(run, t);
  }
  if (c.hazard_peak) return "Time of Peak " + type_label(run, 40 + c.position);
  if (peak_threshold(c, run)) return c.selector == 1 ? "Time of Peak h" : "Time of Peak V";
  const double v = threshold_value(c, run);
  // Kind -1 is a depth cut-off; other kinds are a hazard id plus 100, so kind 103 is labelled from
  // id 3.
  const std::int32_t kind = run.threshold_kind;
  const std::string length = run.us_units ? "ft" : "m", flux = run.us_units ? "ft2ps" : "m2ps";
  if (c.selector == 1) {
    if (kind == -1) return "Time of First Depth > " + threshold_text(v, 3) + length;
    if (kind == 100) return "Time of First VxD > " + threshold_text(v, 3) + flux;
    return "Time of First " + hazard_label_of_id(kind - 100) + " > " + threshold_text(v, 0);
  }
  if (kind == -1) return "Duration Above Depth " + threshold_text(v, 3) + length;
  // Kind 100 takes the label of id 0 here, not the fixed VxD text used for first exceedance, and
  // it is the one hazard kind that gets the flux unit.
  const std::string name = "Duration Above " + hazard_label_of_id(kind - 100) + " " + threshold_text(v, 3);
  return kind == 100 ? name + flux : name;
}

std::string gauge_name(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run) {
  // The output interval decides how fine the time in the name is: 60 shows seconds, 300 stops at
  // minutes and 7201 or more at hours.
  const char* layout = z.xmdf_interval < 121.0 ? "HHHH:MM:SS" : z.xmdf_interval < 7201.0 ? "HHHH:MM" : "HHHH";
  std::string t = trimmed(core::time_to_text(c.time, layout, ':', 20));
  if (run.end_time < 999.9 && t.size() > 3) t = t.substr(3);
  const std::string level = trimmed(core::real_to_text_zero_padded(real(run.gauge_level), 2, run.gauge_width));
  // The slash puts the type below a group for this level and time, so the types of one gauge
  // output sit together in the file.
  return "GL " + level + " (" + t + ")/" + type_label(run, c.code);
}

void debug_line(const DatasetRun& run, const std::string& text) {
  if (run.debug) core::write_console_and_log(run.log_unit, text);
}

void check_wll_service() {
  if (g_services.wll_step == nullptr) not_available("1D water level line map output is");
}

// Repeats an XMDF call until it succeeds, through the retry handler.
template <class F> void xmdf_call(std::string_view message, const std::string& detail, F&& call) {
  // The status starts negative and the loop has no retry limit of its own: it ends when the call
  // returns zero or more, or when the handler does not come back.
  g_state.xmdf_status = -1;
  while ((g_state.xmdf_status = call()) < 0) {
    if (!detail.empty()) core::message_record().detail(1) = detail;
    xmdf_retry(g_state.xmdf_status, message);
  }
  // Runs after a first-time success too, so the handler can close off a retry whether or not there
  // was one.
  xmdf_retry_done();
}

// Cells with code 0 are not part of the mesh unless all_cells is set. This must agree with the
// cell count given to XMDF for the step, or the portions would not fill it.
bool counts(const DatasetZone& z, const DatasetDomain& d, std::int32_t i, std::int32_t j) {
  return z.all_cells || d.codes[d.at(i, j)] != 0;
}

// One cell's activity: wet, and deeper than the cut-off that applies to it when that is above
// zero.
std::uint8_t cell_flag(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run, const DatasetDomain& d,
                       std::int32_t i, std::int32_t j) {
  if (always_active(c.code)) return 1;
  const std::size_t k = d.at(i, j);
  const bool wet = (d.wet[k] & 1) != 0;
  double m = std::max(z.cutoff_depth, 0.0);
  // In sub-grid modes above 1 the cell's own cut-off replaces the general depth. An exempt type
  // gets -1, which skips the depth test below and leaves wetness to decide.
  if (run.sgs && run.sgs_mode > 1 && k < d.sgs_cutoff.size()) m = run.sgs_exempt[ix(c.code)] ? -1.0 : d.sgs_cutoff[k];
  if (c.code == kRouteCategory) {
    // Sums the four corners around the cell, so i - 1 and j - 1 must still lie inside the arrays.
    // One corner of category 1 is enough to pass 0.5; four zeros are not.
    const double r = d.route[k] + d.route[d.at(i - 1, j)] + d.route[d.at(i, j - 1)] + d.route[d.at(i - 1, j - 1)];
    return wet && r > 0.5 ? 1 : 0;
  }
  if (m > 0.0) {
    // Level and bed are added, so the bed must carry the opposite sign to the level: level 10.2
    // and bed -10.0 give 0.2, which passes a cut-off of 0.05. A depth equal to the cut-off is
    // inactive.
    const double depth = run.sgs && run.sgs_mode == 6 && k < d.sgs_depth.size() ? d.sgs_depth[k] : d.level[k] + d.bed[k];
    return wet && m < depth ? 1 : 0;
  }
  return wet ? 1 : 0;
}

// Fills out through the quadtree service and returns how many flags count; callers size the vector
// beforehand and cut it to that number afterwards.
std::int32_t quadtree_flags(const DatasetCall& c, const DatasetZone& z, bool four, std::vector<std::uint8_t>& out) {
  if (g_services.ortis_output_activity == nullptr) not_available("Quadtree map output activity is");
  // A cut-off number goes along for time-of passes alone; other calls send 0.
  const std::int32_t time_cutoff = c.code == kTimes && c.time_output ? c.threshold : 0;
  return g_services.ortis_output_activity(c.code, four, always_active(c.code), std::max(z.cutoff_depth, 0.0),
                                          time_cutoff, out);
}

void fixed_grid_flags(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run, const DatasetDomain& d,
                      std::vector<std::uint8_t>& out) {
  out.clear();
  const bool into_mask = run.grid_mask_mode == 2 && !d.grid_mask.empty();
  for (std::int32_t i = d.i_first; i <= d.i_last; ++i)
    for (std::int32_t j = d.j_first; j <= d.j_last; ++j) {
      const std::size_t k = d.at(i, j);
      // Cells outside the zone or the mesh are left out altogether, not flagged 0, so the list
      // stays as dense as the zone's own mesh.
      if ((d.mask[k] & 1) == 0 || !counts(z, d, i, j)) continue;
      const std::uint8_t f = cell_flag(c, z, run, d, i, j);
      // The four triangles of a cell share its flag: three cells give twelve entries on the
      // triangle mesh and three otherwise.
      out.insert(out.end(), z.triangles ? 4 : 1, f);
      if (into_mask) d.grid_mask[k] = f;
    }
}

// Fills this domain's stretch of the whole-model flags, four per cell whatever mesh the zone uses.
// Cells outside the mask are kept as 0 so that later positions do not shift.
void model_wide_flags(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run, const DatasetDomain& d,
                      std::span<std::uint8_t> model_flags) {
  std::vector<std::uint8_t> four;
  if (run.solver == 3) {
    // Offers the service the room left after the domain's offset. The min keeps the unsigned
    // subtraction from wrapping when the offset lies past the end.
    four.resize(model_flags.size() - std::min<std::size_t>(model_flags.size(), static_cast<std::size_t>(g_state.domain_offset)));
    four.resize(static_cast<std::size_t>(quadtree_flags(c, z, true, four)));
  } else {
    for (std::int32_t i = d.i_first; i <= d.i_last; ++i)
      for (std::int32_t j = d.j_first; j <= d.j_last; ++j) {
        if (!counts(z, d, i, j)) continue;
        const std::uint8_t f = (d.mask[d.at(i, j)] & 1) != 0 ? cell_flag(c, z, run, d, i, j) : 0;
        four.insert(four.end(), 4, f);
      }
  }
  // The offset counts flags, not cells. The bounds test below has to come before the copy, which
  // would otherwise write past the end of model_flags.
  const auto offset = static_cast<std::size_t>(g_state.domain_offset);
  if (offset + four.size() > model_flags.size()) {
    core::console_line("Should not be here [model flags] - please contact support.");
    core::gis_exits();
  }
  std::copy(four.begin(), four.end(), model_flags.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The dataset's handle: created at its first step, opened by its path after.
void create_or_open(const DatasetCall& c, DatasetZone& z, const DatasetName& n, const DatasetRun& run) {
  // A slot below 2 has no dataset yet, 2 marks one that exists but is closed, and between opening
  // and closing the slot holds the handle. The table must reach the highest number time_of_slot
  // can give.
  std::int32_t& slot = z.slots[ix(n.slot)];
  std::int32_t handle = 0;
  if (slot < 2) {
    xmdf_call("ERROR 2424 - Could not create XMDF folder.", "XMDF Folder = " + n.path, [&] {
      return is_vector(c.code) ? xmdf::xfcreatevectordataset_f(z.parent_group, n.path, "", "Hours", z.compression, handle)
                               : xmdf::xfcreatescalardataset_f(z.parent_group, n.path, "", "Hours", z.compression, handle);
    });
    // The reference time belongs to the dataset, so it is set at creation and not when the dataset
    // is reopened.
    if (run.reference_julian_day > 0.0)
      xmdf_call("ERROR 2424 - Could not create XMDF folder.", "XMDF Folder = " + n.path,
                [&] { return xmdf::xfdatasetreftime_f(handle, run.reference_julian_day); });
  } else {
    xmdf_call("ERROR 2425 - Could not open XMDF folder.", "XMDF Folder = " + n.path,
              [&] { return xmdf::xfopengroup_f(z.parent_group, n.path, handle); });
  }
  // Later stages find the open dataset through this entry; mesh_last_domain puts 2 back once the
  // handle is closed.
  slot = handle;
}

}  // namespace

MeshDatasetState& mesh_dataset_state() { return g_state; }
MeshDatasetServices& mesh_dataset_services() { return g_services; }

// A constituent's dataset is named after the constituent in every folder: "Conc " or "Mass "
// and its name. Blank for any other code.
std::string constituent_dataset(const DatasetRun& run, int code) {
  const bool conc = code >= 61 && code <= 80, mass = code >= 81 && code <= 100;
  // Code 62 gives constituent 2 as "Conc " and code 83 gives constituent 3 as "Mass "; a number
  // past the list gives a blank name.
  const int k = conc ? code - 60 : code - 80;
  if (!(conc || mass) || k < 1 || ix(k) > run.constituents.size()) return {};
  return (conc ? "Conc " : "Mass ") + text40(run.constituents[ix(k - 1)]);
}

// Chooses folder, name and slot together, so one path belongs to one slot. value_slot must repeat
// the same numbering to find the handle again.
DatasetName dataset_name(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run) {
  DatasetName n;
  const std::string constituent = constituent_dataset(run, c.code);
  // Tested before the statistic, so a time-of pass is filed under Times whatever statistic the
  // call carries.
  if (c.time_output && c.extras) {
    n.folder = "Times";
    n.name = time_name(c, run);
    n.slot = time_of_slot(c, run);
  } else if (c.statistic == 1) {
    n.folder = c.code == 30 ? "Final" : "Maximums";
    n.name = constituent.empty() ? type_label(run, c.code) : constituent;
    n.slot = 100 + c.code;
  } else if (c.statistic == -1) {
    n.folder = "Minimums";
    n.name = constituent.empty() ? type_label(run, c.code) : constituent;
    n.slot = 200 + c.code;
  } else {
    n.slot = c.code;
    // A fixed bed changes the folder but not the slot, which stays the type code as for temporal
    // output.
    if (c.code == kBathymetry && run.bed_fixed) {
      n.folder = "Fixed";
      n.name = type_label(run, c.code);
    } else if (!gauge_levels(z, run)) {
      const bool ad = c.code >= 61 && c.code <= 100;
      n.folder = ad ? "AD" : "Temporal";
      n.name = ad ? constituent : type_label(run, c.code);
    } else {
      n.folder = "Gauge Levels";
      n.name = gauge_name(c, z, run);
    }
  }
  n.folder = text40(n.folder);
  n.name = text40(n.name);
  n.path = trimmed(run.root) + "/" + n.folder + "/" + n.name;
  return n;
}

// A .dat step is told apart by its time alone, so time-of statistics are coded into that number.
double dat_step_time(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run) {
  if (c.time_output && c.extras) {
    // Listed type 9 gives 900009 and hazard id 5 gives 900105; a position outside the list adds 0.
    if (c.listed_peak) return 900000.0 + at_or(run.listed_types, c.position - 1, 0);
    if (c.hazard_peak) return 900100.0 + at_or(run.hazard_ids, c.position - 1, 0);
    if (peak_threshold(c, run)) return 900000.0 + c.selector;
    // Selector 1 with threshold 0.5 gives 100000.5, so the threshold can be read back from the
    // time.
    return c.selector * 100000.0 + threshold_value(c, run);
  }
  if (c.time_output) return 910001.0;
  // Level and time share one number: level 12.5 at time 3 gives 1250.003.
  if (gauge_levels(z, run) && temporal(c)) return 100.0 * run.gauge_level + c.time / 1000.0;
  return c.time;
}

// The activity stage for one domain. It decides whether the type is written in this call, opens
// the step with domain 1, and calls the 1D service after the last domain. The XMDF handle stays
// open for the value stages.
void map_output_dataset_step(const DatasetCall& c, DatasetZone& z, const DatasetRun& run, const DatasetDomain& d,
                             std::span<std::uint8_t> model_flags) {
  MeshDatasetState& st = g_state;
  if (d.domain == 1) {
    st.activity_start_index = 1;
    st.domain_offset = 0;
  } else {
    // Adds the size of the domain before: with entries 400 and 200, domains 2 and 3 start at 400
    // and 600. Skipping or repeating a domain would shift all later ones.
    st.domain_offset += at_or(z.domain_entries, d.domain - 2, 0);
  }
  // Cleared before the selection tests, so a type that returns early leaves an empty mask and not
  // the flags of the type before.
  if (run.grid_mask_mode == 2) std::fill(d.grid_mask.begin(), d.grid_mask.end(), std::uint8_t{0});

  const int n_hazards = static_cast<int>(run.hazard_ids.size());
  bool forced = false;
  if (z.wrb && (!c.restricted || c.extras)) {
    // WRB output needs types 1 and 3, and in the final output its switched hazards, even if no map
    // switch asks for them. This gets past the selection test but opens no .dat or XMDF output by
    // itself.
    forced = c.code == 1 || c.code == 3 ||
             (c.restricted && c.code >= 41 && c.code <= 50 && at_or(z.hazard_switch, c.code) > 0);
  }
  // The whole model goes by its own switch table; other zones also count as selected through an
  // assigned .dat unit or XMDF slot.
  const bool selected = z.zone == 0 ? forced || at_or(z.zone0_switch, c.code) >= 0
                                    : forced || at_or(z.other_switch, c.code) >= 0 || dat_unit(z, c.code) >= 0 ||
                                          slot_value(z, c.code) >= 0;
  if (!selected) return;
  if (c.time_output) {
    // Type 22 and time-of passes belong strictly together: the pass takes no other code, and
    // outside a pass the code is dropped below.
    if (c.code != kTimes || !c.restricted) return;
  } else if (c.code == kTimes ||
             (c.restricted && c.code > 3 &&
              !(z.mesh_points ? mesh_point_statistic_type(c.code, c.extras, n_hazards)
                              : restricted_type(c.code, c.extras, n_hazards, static_cast<int>(run.constituents.size()))))) {
    return;
  }

  const bool dat = has_dat(z, c.code), xmdf = has_xmdf(z, c.code);
  DatasetName name;
  if (xmdf) name = dataset_name(c, z, run);
  // Heads and the activity step are made once, with domain 1, for all domains together; later
  // domains append.
  if (d.domain == 1) {
    if (dat) {
      const double t = dat_step_time(c, z, run);
      write_dat_step_head(dat_unit(z, c.code), t);
      if (c.code == 1)
        for (int u : z.time_list_units)
          if (u > 0) core::write_unit_text(u, " " + trimmed(core::real_to_text(real(t))));
    }
    if (xmdf) {
      create_or_open(c, z, name, run);
      const std::int32_t handle = z.slots[ix(name.slot)];
      // The count covers the whole zone, since XMDF needs the full length before the first portion
      // is written.
      const std::int32_t n = z.triangles ? z.n_triangles : z.n_cells;
      xmdf_call("ERROR 2426 - Could not initialise XMDF activity data.", "",
                [&] { return xmdf::xfinitializeactivitytimestep_f(handle, n, st.activity_step); });
    }
  }

  if (dat || xmdf) {
    if (run.solver == 3) {
      // Sized for the whole zone so that the service has room, then cut to the flags it returned.
      st.flags.assign(static_cast<std::size_t>(z.triangles ? z.n_triangles : z.n_cells), 0);
      st.flags.resize(static_cast<std::size_t>(quadtree_flags(c, z, z.triangles, st.flags)));
    } else {
      fixed_grid_flags(c, z, run, d, st.flags);
    }
    if (dat) write_dat_flags(dat_unit(z, c.code), st.flags);
    const auto n = static_cast<std::int32_t>(st.flags.size());
    // A domain without a cell in the zone has no portion to write and leaves the start index where
    // it is.
    if (xmdf && n > 0) {
      const std::int32_t handle = z.slots[ix(name.slot)];
      xmdf_call("ERROR 2427 - Could not write XMDF wet/dry flags.", "2D Domain Index = " + std::to_string(d.domain), [&] {
        return xmdf::xfwriteactivitytimestepportion_f(handle, st.activity_step, n, st.activity_start_index,
                                                      st.flags.data());
      });
      // Start indices count from 1: after 120 flags from domain 1, domain 2 starts at 121.
      st.activity_start_index += n;
    }
  }
  if (z.zone == 0 && z.model_flags_on) model_wide_flags(c, z, run, d, model_flags);

  // The 1D elements follow the 2D cells, so they wait for the last domain, when the start index
  // has passed all 2D flags.
  if (d.domain != run.n_domains || !(z.zone == 0 || dat || xmdf)) return;
  if (!run.wll_output && !run.direct_1d_mesh) return;
  check_wll_service();
  WllStep w;
  w.code = c.code;
  // -1 tells the service that this format is not written.
  w.dat_unit = dat ? dat_unit(z, c.code) : -1;
  w.dataset = xmdf ? z.slots[ix(name.slot)] : -1;
  w.statistic = c.statistic;
  w.time_output = c.time_output;
  w.scalar = !is_vector(c.code);
  w.activity_step = st.activity_step;
  w.start_index = st.activity_start_index;
  w.threshold = c.threshold;
  w.selector = c.selector;
  w.model_flags = model_flags;
  for (const bool direct : {false, true}) {
    if (direct ? !run.direct_1d_mesh : !run.wll_output) continue;
    w.direct = direct;
    g_services.wll_step(w);
  }
}

// ---- values --------------------------------------------------------------------------

namespace {

// Must give the slot dataset_name gave for the same call, because the handle was stored there.
int value_slot(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run) {
  if (c.time_output && c.extras) return time_of_slot(c, run);
  if (c.statistic == 1) return 100 + c.code;
  if (c.statistic == -1) return 200 + c.code;
  (void)z;
  return c.code;
}

// Statistics and gauge levels hold a single step per dataset, so they are stamped with the run's
// start time.
double value_time(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run) {
  if ((c.time_output && c.extras) || !temporal(c) || gauge_levels(z, run)) return run.start_time;
  return c.time;
}

void combine(int slot, float lo, float hi) {
  g_state.minimum[ix(slot)] = std::min(g_state.minimum[ix(slot)], lo);
  g_state.maximum[ix(slot)] = std::max(g_state.maximum[ix(slot)], hi);
}

void update_extremes(const DatasetCall& c, const DatasetRun& run, int slot, const ValueShare& s, std::size_t n) {
  constexpr float kBig = std::numeric_limits<float>::max();
  if (is_vector(c.code)) {
    float lo = kBig, hi = -kBig;
    for (std::size_t k = 0; k < n; ++k) {
      const float x = s.values[2 * k], y = s.values[2 * k + 1];
      const float sq = x * x + y * y;
      // The extremes of a vector are of its length: (3, 4) counts as 5. Squares up to 1e-8,
      // lengths up to 0.0001, count as 0.
      const float m = std::fabs(sq) > 1e-8f ? std::sqrt(sq) : 0.0f;
      lo = std::min(lo, m);
      hi = std::max(hi, m);
    }
    if (n > 0) combine(slot, lo, hi);
    return;
  }
  if (run.solver == 3 && !s.quadtree_results.empty()) {
    // The quadtree's own results of the type decide when they are handed over; without them
    // the values written decide, as on the grid.
    float lo = kBig, hi = -kBig;
    for (const float v : s.quadtree_results) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // Replaces the range instead of widening it, because the results handed over stand for the
    // type as a whole and not for one portion.
    g_state.minimum[ix(slot)] = lo;
    g_state.maximum[ix(slot)] = hi;
    if (c.code == 1 || c.code == 9) g_state.run_pair = {lo, hi};
    return;
  }
  float lo = kBig, hi = -kBig;
  for (std::size_t k = 0; k < n; ++k) {
    const float v = s.values[k];
    // The negated comparison also drops NaN, which compares false with any number.
    if (c.code == kTimes && (!(v > -9e28f) || v == kMapPointNoValue)) continue;  // never reached
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // If no value was kept, the limits are still at their extreme start values and combine changes
  // nothing.
  combine(slot, lo, hi);
  // The quadtree's corners take no pass of the grid's that would give the levels' pair: the
  // values written give it, in the model's units as the grid's pair.
  if (run.solver == 3 && (c.code == 1 || c.code == 9) && n > 0 && s.unit_factor != 0.0)
    g_state.run_pair = {static_cast<float>(lo / s.unit_factor), static_cast<float>(hi / s.unit_factor)};
}

}  // namespace

void mesh_time_step_open(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run, std::int32_t domain) {
  MeshDatasetState& st = g_state;
  if (slot_value(z, c.code) <= 0) return;
  if (!z.xmdf) {
    st.chosen_slot = 0;
    st.chosen_time = 0.0;
    return;
  }
  // Chosen anew for each domain, but the step itself is initialised with the first one and covers
  // the points of all domains.
  st.chosen_slot = value_slot(c, z, run);
  st.chosen_time = value_time(c, z, run);
  if (domain != 1) return;
  const std::int32_t handle = slot_value(z, st.chosen_slot);
  if (is_vector(c.code)) {
    xmdf_call("ERROR 2430 - Could not initialise XMDF vector data.", "", [&] {
      // The 0 and 99 only fill the range for now; mesh_last_domain overwrites them with the real
      // extremes.
      return xmdf::xfinitializevectortimestep_f(handle, st.chosen_time, z.n_values, 2, 0.0f, 99.0f, st.value_step);
    });
  } else {
    xmdf_call("ERROR 2428 - Could not initialise XMDF scalar data.", "", [&] {
      return xmdf::xfinitializescalartimestep_f(handle, st.chosen_time, z.n_values, 0.0f, 99.0f, st.value_step);
    });
  }
}

void mesh_domain_share(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run, std::int32_t domain,
                       const ValueShare& s) {
  MeshDatasetState& st = g_state;
  const bool vector = is_vector(c.code);
  // Vector values come as x, y pairs, so six floats are three points; counts and start indices are
  // in points.
  const std::size_t n = vector ? s.values.size() / 2 : s.values.size();
  if (has_dat(z, c.code)) write_dat_values(dat_unit(z, c.code), s.values);
  if (!has_xmdf(z, c.code)) return;
  const std::string kind = vector ? "vector" : "scalar";
  debug_line(run, "Writing " + kind + " XMDF data for n = " + std::to_string(c.code));
  const int slot = st.chosen_slot;
  if (domain == 1) {
    // Scalars start from an inverted range that the first value replaces. Vector lengths cannot be
    // below 0, so a vector's minimum stays 0.
    st.minimum[ix(slot)] = vector ? 0.0f : 9e29f;
    st.maximum[ix(slot)] = vector ? 0.0f : -9e29f;
  }
  const std::int32_t handle = slot_value(z, slot);
  const auto count = static_cast<std::int32_t>(n);
  if (count > 0) {
    if (vector) {
      xmdf_call("ERROR 2431 - Could not write XMDF vector data.", "", [&] {
        return xmdf::xfwritevectortimestepportion_f(handle, st.value_step, count, 2, s.start_index, 1, s.values.data());
      });
    } else {
      xmdf_call("ERROR 2429 - Could not write XMDF scalar data.", "", [&] {
        return xmdf::xfwritescalartimestepportion_f(handle, st.value_step, count, s.start_index, s.values.data());
      });
    }
  }
  update_extremes(c, run, slot, s, n);
  debug_line(run, "Done writing " + kind + " XMDF data for n = " + std::to_string(c.code));
}

void mesh_last_domain(const DatasetCall& c, DatasetZone& z, const DatasetRun& run, const ValueShare& s) {
  MeshDatasetState& st = g_state;
  const int slot = st.chosen_slot;
  const bool xmdf = z.xmdf && slot > 0 && slot_value(z, slot) > 0;
  if (run.wll_output || run.direct_1d_mesh) {
    check_wll_service();
    WllStep w;
    w.values = true;
    w.code = c.code;
    w.dat_unit = has_dat(z, c.code) ? dat_unit(z, c.code) : -1;
    w.dataset = xmdf ? slot_value(z, slot) : -1;
    w.statistic = c.statistic;
    w.time_output = c.time_output;
    w.scalar = !is_vector(c.code);
    w.activity_step = st.value_step;
    // Starts the 1D values behind any points passed in with the share: five points from 96 on give
    // 101.
    w.start_index = s.start_index + static_cast<std::int32_t>(is_vector(c.code) ? s.values.size() / 2 : s.values.size());
    w.threshold = c.threshold;
    w.selector = c.selector;
    w.hazard_slot = c.code >= 41 && c.code <= 50 ? c.code - 40 : 0;
    if (slot > 0) {
      // The service gets the extremes by address, so 1D values can widen them. That is why the
      // range is read and written after the service calls.
      w.minimum = &st.minimum[ix(slot)];
      w.maximum = &st.maximum[ix(slot)];
    }
    w.run_pair = &st.run_pair;
    w.unit_conversion = s.unit_conversion;
    w.unit_factor = s.unit_factor;
    for (const bool direct : {false, true}) {
      if (direct ? !run.direct_1d_mesh : !run.wll_output) continue;
      w.direct = direct;
      g_services.wll_step(w);
    }
  }
  if (!xmdf) return;
  const std::int32_t handle = slot_value(z, slot);
  // A step without a wet point has no range of levels: the values written give its extremes.
  if ((c.code == 1 || c.code == 9) && st.run_pair[0] <= st.run_pair[1]) {
    // The pair is in model units and the file in output units: with a factor of 2, a range of 10
    // to 12 is stored as 20 to 24. It overrides what was gathered from the values.
    st.minimum[ix(slot)] = static_cast<float>(st.run_pair[0] * s.unit_factor);
    st.maximum[ix(slot)] = static_cast<float>(st.run_pair[1] * s.unit_factor);
  }
  const float lo = st.minimum[ix(slot)], hi = st.maximum[ix(slot)];
  // Written while the handle is still open; the group is closed right after.
  xmdf_call("ERROR 2349 - Could not write min/max values to XMDF file.", "",
            [&] { return xmdf::xfsetdatasettimestepminmax_f(handle, st.value_step, lo, hi); });
  xmdf_call("ERROR 2432 - Could not close XMDF group.", "XMDF Group = " + std::to_string(handle),
            [&] { return xmdf::xfclosegroup_f(handle); });
  z.slots[ix(slot)] = 2;
  auto both = [&](int k, std::int32_t v) {
    // The slot changes in the record's table too, so the new state outlasts this view of the zone.
    z.slots[ix(k)] = v;
    if (ix(k) < z.record_slots.size()) z.record_slots[ix(k)] = v;
  };
  // The -1 replaces the 2 set above and makes has_xmdf false for later steps.
  if (c.code == kBathymetry && run.bed_fixed) both(kBathymetry, -1);  // ZH once while the bed stays
  // Back to 1, below the 2 of an existing dataset, so the next step creates a new dataset under
  // its own name instead of opening this one.
  if (z.zone == 0 && temporal(c) && gauge_levels(z, run)) both(c.code, 1);  // each gauge level a dataset
}

}  // namespace kivran::map_output
