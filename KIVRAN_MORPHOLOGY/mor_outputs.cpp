/*
 * Writes the bed-change dataset, the check layer and the workspace listing. For the dataset, the
 * header comes first; each output then takes the flags and the values domain by domain. Domain 1
 * restarts the running count and the last domain pads it to the header's count, so domains must
 * come in order from 1. The check layer follows the same pattern, opening its files at domain 1
 * and closing them at the last. File units and counts live in the run settings, except the check
 * layer's two units, which are kept here.
 */
#include "mor_outputs.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "core/gux_dat_file.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_header_write.h"
#include "gis/gis_open.h"
#include "gis_objects/module_check_cells.h"
#include "kivran/module_reset.h"

namespace kivran::morphology {

namespace {

// Looked up afresh for each write; a closed unit ends the run here, so callers need no test of
// their own.
int dat_unit() {
  const int unit = morphology_state().run.dat_unit;
  if (core::unit_file(unit) == nullptr) fatal("ERROR - The morphology map output file _morDH.dat is not open.");
  return unit;
}

// Zero bytes or values up to the count the header announced; never past it.
void pad_flags(std::int64_t& written, std::int64_t count) {
  // Also keeps the difference positive for the unsigned cast below. With 100 announced and 80
  // written, 20 zeros follow.
  if (written >= count) return;
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(count - written), 0);
  core::write_dat_flags(dat_unit(), zeros);
  written = count;
}
void pad_values(std::int64_t& written, std::int64_t count) {
  if (written >= count) return;
  const std::vector<float> zeros(static_cast<std::size_t>(count - written), 0.0f);
  core::write_dat_values(dat_unit(), zeros);
  written = count;
}

// The two unit numbers must outlast a call, since the layer is written over one call per domain.
struct CheckLayer {
  int mif = 0, mid = 0;
};
CheckLayer& check_layer() {
  static CheckLayer c;
  return c;
}
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { check_layer() = CheckLayer{}; });

std::string f_field(double v, int w, int d) { return core::edit_f(v, w, d); }
std::string i_field(std::int64_t v, int w) { return core::edit_i(v, w); }

}  // namespace

void write_dat_header(const std::string& name) {
  const RunSettings& r = morphology_state().run;
  // The prefix takes 5 characters, so the dataset name is at most 40 long.
  core::write_dat_header(dat_unit(), false, r.dat_value_count, r.dat_flag_count,
                         "DELH " + name.substr(0, std::min<std::size_t>(name.size(), 35)));
}

void write_dat_flags(const DatFlagsCall& c) {
  RunSettings& r = morphology_state().run;
  if (c.domain == 1) {
    r.dat_flags_written = 0;
    // With a gauge domain set, the stamp combines time and level: time 2500 and level 3.2 give 2.5
    // + 320 = 322.5.
    core::write_dat_step_head(dat_unit(), r.gauge_domain > 0 ? c.time / 1000.0 + 100.0 * c.gauge_level : c.time);
  }
  std::vector<std::uint8_t> flags;
  auto at = [&](int i, int j) {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(c.nxp);
  };
  // Flags go out with j running fastest, although the arrays hold i contiguously; swapping the
  // loops would reorder the file.
  for (int i = c.first_i; i <= c.last_i; ++i)
    for (int j = c.first_j; j <= c.last_j; ++j) {
      const std::size_t k = at(i, j);
      // A skipped cell adds no flag at all, so the flags are matched to elements by their order
      // alone.
      if (c.code[k] == c.skip_code) continue;
      // Only the low bit of the logical counts. zc is positive downwards, so zc + level is the
      // depth: zc -2 and level 2.05 give 0.05, dry under a cutoff of 0.1. A cutoff of 0 or less
      // drops the depth test.
      const bool wet = (c.wet[k] & 1) != 0 &&
                       (r.cutoff_depth <= 0 || static_cast<double>(c.zc[k]) + static_cast<double>(c.level[k]) > r.cutoff_depth);
      flags.push_back(wet ? 1 : 0);
    }
  // Flags beyond the announced count are cut off, because a longer block would not fit the header.
  const std::int64_t room = std::max<std::int64_t>(0, r.dat_flag_count - r.dat_flags_written);
  const std::size_t n = std::min<std::size_t>(flags.size(), static_cast<std::size_t>(room));
  core::write_dat_flags(dat_unit(), std::span<const std::uint8_t>(flags.data(), n));
  r.dat_flags_written += static_cast<std::int64_t>(n);
  if (c.domain == c.domain_count) pad_flags(r.dat_flags_written, r.dat_flag_count);
}

void write_dat_results(const DatResultsCall& c, DomainSlices& s) {
  RunSettings& r = morphology_state().run;
  if (c.domain == 1) r.dat_values_written = 0;
  const std::size_t nodes = std::min(c.node_i.size(), c.node_j.size());
  // Zeros from the start, so a domain without morphology still writes one value per node and later
  // domains keep their places.
  std::vector<float> values(nodes, 0.0f);
  if (c.morphology) {
    const real* dz = s.r[kDz];
    real* corner = s.r[kDzCorner];
    // Corner (i, j) is the mean of cells (i, j), (i+1, j), (i, j+1) and (i+1, j+1). Starting one
    // before the first cell covers the corners on the low edges; stopping at nxp - 1 and nyp - 1
    // keeps the +1 reads inside the slice.
    const int i0 = std::max(c.first_i - 1, 1), j0 = std::max(c.first_j - 1, 1);
    const int i1 = std::min<int>(c.last_i, static_cast<int>(s.nxp) - 1), j1 = std::min<int>(c.last_j, static_cast<int>(s.nyp) - 1);
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i)
        corner[s.at(i, j)] =
            real(0.25) * (dz[s.at(i, j)] + dz[s.at(i + 1, j)] + dz[s.at(i, j + 1)] + dz[s.at(i + 1, j + 1)]);
    for (std::size_t k = 0; k < nodes; ++k) {
      const int i = c.node_i[k], j = c.node_j[k];
      // A node outside the grid keeps its zero.
      if (i >= 1 && i <= s.nxp && j >= 1 && j <= s.nyp) values[k] = static_cast<float>(corner[s.at(i, j)]);
    }
  }
  const std::int64_t room = std::max<std::int64_t>(0, r.dat_value_count - r.dat_values_written);
  const std::size_t n = std::min<std::size_t>(values.size(), static_cast<std::size_t>(room));
  core::write_dat_values(dat_unit(), std::span<const float>(values.data(), n));
  r.dat_values_written += static_cast<std::int64_t>(n);
  if (c.domain == c.domain_count) pad_values(r.dat_values_written, r.dat_value_count);
}

void write_dat_end() { core::write_dat_end(dat_unit()); }

void write_check_layer(const CheckLayerCall& c, const DomainSlices* s) {
  CheckLayer& layer = check_layer();
  const RunSettings& r = morphology_state().run;
  // A run that writes no check files (no check folder given, or -nc) writes none here
  // either: a blank base would put the layer, unnamed, in the folder the program was
  // started from.
  if (core::str_is_blank(r.check_base)) return;
  if (c.domain == 1) {
    gis::OpenmifFile(r.check_base + "_mor_check.mif", layer.mif, layer.mid, "O ", false);
    gis::GisFieldSchema schema;
    for (const auto& [name, type, width] :
         {std::tuple{"n", "Integer", 0}, {"m", "Integer", 0}, {"Grid_Ref", "Char", 13}, {"Code", "Integer", 0},
          {"ZC", "Float", 0}, {"Domain_Index", "Integer", 0}, {"mor_d50", "Float", 0}, {"mor_d90", "Float", 0},
          {"mor_IVR", "Float", 0}, {"mor_DVR", "Float", 0}, {"mor_Bed_Limit_Z", "Float", 0},
          {"mor_Bed_Code", "Integer", 0}})
      schema.add(name, type, width);
    gis::mifWriteHeader(schema, layer.mif);
  }
  // Looked up again on each call; a call for a later domain without the opening one at domain 1
  // ends in the fatal message.
  core::UnitFile* mif = core::unit_file(layer.mif);
  core::UnitFile* mid = core::unit_file(layer.mid);
  if (mif == nullptr || mid == nullptr) fatal("ERROR - The morphology check layer _mor_check is not open.");
  auto at = [&](int i, int j) {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(c.nxp);
  };
  // The slices of a domain without morphology hold a single element, so indexing them by cell
  // would run past the end.
  const bool with_values = c.morphology && s != nullptr && s->morphology;
  for (int i = c.first_i; i <= c.last_i; ++i)
    for (int j = c.first_j; j <= c.last_j; ++j) {
      const std::size_t k = at(i, j);
      if (c.code[k] == 0) continue;
      const gis_objects::ModuleCheckCell cell =
          gis_objects::module_check_cell(i, j, c.origin_x, c.origin_y, c.cell_a, c.cell_b, c.offset_i, c.offset_j);
      mif->write_line("Region  1");
      // MIF states a polygon's point count ahead of its points, so this number must agree with the
      // corners written below.
      mif->write_line("  5");
      for (std::size_t v = 0; v < cell.x.size(); ++v)
        mif->write_line(f_field(cell.x[v], 15, 3) + f_field(cell.y[v], 15, 3));
      mif->write_line("    Pen (1,2,0)");
      mif->write_line("    Brush (1,0,16777215)");
      // The fields must follow the schema's order. A MID row belongs to the region at the same
      // position in the MIF file, so each region written needs exactly one row. zc changes sign to
      // become an elevation.
      std::string line = i_field(cell.n, 6) + "," + i_field(cell.m, 6) + ",\"" + cell.grid_ref + "\"," +
                         i_field(c.code[k], 3) + "," +
                         f_field(-static_cast<double>(c.zc[k]), 12, 3) + "," + i_field(c.domain, 4) + ",";
      if (with_values) {
        const std::size_t e = s->at(i, j);
        line += f_field(s->r[kD50][e], 10, 6) + "," + f_field(s->r[kD90][e], 10, 6) + "," +
                f_field(s->r[kInsituVoids][e], 5, 3) + "," + f_field(s->r[kDepositionVoids][e], 5, 3) + "," +
                f_field(s->r[kBedLimit][e], 10, 3) + "," + i_field(s->bed_code[e], 4);
      } else {
        // Zeros fill the sediment columns, so the row keeps its full number of fields.
        line += f_field(0, 10, 6) + "," + f_field(0, 10, 6) + "," + f_field(0, 5, 3) + "," + f_field(0, 5, 3) + "," +
                f_field(0, 10, 3) + "," + i_field(0, 4);
      }
      mid->write_line(line);
    }
  if (c.domain == c.domain_count) {
    core::close_unit(layer.mif);
    core::close_unit(layer.mid);
  }
}

void list_workspace_layer(int /*id*/, std::string_view file_name, bool output) {
  RunSettings& r = morphology_state().run;
  if (output || r.workspace_unit <= 0) return;
  // Compared without extension and regardless of case, so a layer read again under another
  // extension is listed once.
  const std::string name = core::path_without_extension(core::trimmed(file_name));
  for (const std::string& listed : r.workspace_layers)
    if (core::str_equal_nocase(listed, name)) return;
  // Once the limit is reached, further layers are left out of the listing and the run goes on.
  if (r.workspace_layer_count >= kMaxWorkspaceLayers) return;
  r.workspace_layers.push_back(name);
  ++r.workspace_layer_count;
  core::write_unit_line(r.workspace_unit, "Open Table \"" + name + "\"");
}

}  // namespace kivran::morphology
