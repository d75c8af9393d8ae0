// Conditional data: a field of values per cell from one time of an earlier run's mesh
// results (a binary dataset at mesh nodes and its quadrilateral mesh), tested by the GIS
// commands with the condition option.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_commands.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_reader.h"

namespace kivran::geometry_control {

namespace {

using core::str_contains_nocase;

using core::trimmed;
[[noreturn]] void dataset_ends() {
  kgc_fatal("ERROR 2092 - Unexpected end of geometry control file encountered, kdrdgcf");
}

[[noreturn]] void info_error(const std::string& line) {
  kgc_fatal("ERROR 2090 - Reading parameter(s) from .2dm.info file.", "Invalid Command = " + trimmed(line));
}

// The counts of the mesh's companion file.
void read_mesh_info(const std::string& info, int& nodes, int& elements) {
  int unit = 0;
  core::open_unit(unit, "I ", info, 0);
  core::UnitFile* f = core::unit_file(unit);
  std::string line;
  // Both counts start at 0 and stay 0 when the file cannot be read or lacks the line;
  // conditional_data takes a 0 as a failed read and ends the run.
  nodes = elements = 0;
  while (f != nullptr && f->read_line(line)) {
    std::string text = core::str_remove_tabs(line);
    // Text from the first ! or # is dropped before the search for ==, so a commented-out count is
    // skipped like any line without ==.
    const std::size_t comment = text.find_first_of("!#");
    if (comment != std::string::npos) text.resize(comment);
    const std::size_t eq = text.find("==");
    if (eq == std::string::npos) continue;
    const std::string command = text.substr(0, eq);
    const bool e = str_contains_nocase(command, "Total Number Elements");
    const bool n = str_contains_nocase(command, "Total Number Nodes");
    if (!e && !n) continue;
    const std::vector<std::string> items = core::free_form_items(text.substr(eq + 2));
    std::int64_t v = 0;
    // The upper limit keeps the 64-bit value within int for the cast that follows.
    if (items.empty() || !core::parse_int(core::trim(items[0]), v) || v < 0 || v > 2000000000) info_error(line);
    (e ? elements : nodes) = static_cast<int>(v);
  }
  core::close_unit(unit);
}

// Takes values off the binary dataset strictly in file order, so each card's data must be consumed
// before the next card is read. It does not own the file; conditional_data closes the unit.
// Running out of data at a card is a normal end, returned as false, while running out inside a
// record ends the run.
class Dataset {
 public:
  explicit Dataset(core::UnitFile* f) : f_(f) {}
  bool card(std::int32_t& c) { return f_->read_value(c); }
  std::int32_t int4() {
    std::int32_t v = 0;
    if (!f_->read_value(v)) dataset_ends();
    return v;
  }
  float real4() {
    float v = 0;
    if (!f_->read_value(v)) dataset_ends();
    return v;
  }
  std::uint8_t byte() {
    std::uint8_t v = 0;
    if (!f_->read_bytes(&v, 1)) dataset_ends();
    return v;
  }
  std::string text(std::size_t n) {
    std::string s(n, ' ');
    if (!f_->read_bytes(s.data(), n)) dataset_ends();
    return s;
  }

 private:
  core::UnitFile* f_;
};

}  // namespace

// Loads one time of a mesh dataset into one plane of the conditional data; INPUT DATA with ON or
// OFF only flips a switch and returns. The value has up to three fields split by |: dataset, time
// and mesh. The steps depend on each other: the companion counts size the node and element arrays,
// the dataset fills them, and the E4Q lines of the mesh turn node values into cell values.
void conditional_data(KgcContext& ctx) {
  KgcLayerState& ls = kgc_layer_state();
  const std::string cmd = trimmed(ctx.line.command);
  const std::string field1 = trimmed(core::get_field(ctx.line.value, '|', 1));
  int layer = 0;  // 0 input data, 1 test data
  if (str_contains_nocase(cmd, "TEST DATA")) {
    layer = 1;
  } else if (str_contains_nocase(cmd, "INPUT DATA")) {
    if (core::str_equal_nocase(field1, "ON")) {
      if (!ls.conditional_input_read)
        kgc_fatal("ERROR 2325 - Cannot use Conditional Input Data == ON if no conditional input data previously "
                  "read.");
      ls.conditional_input_on = true;
      return;
    }
    if (core::str_equal_nocase(field1, "OFF")) {
      ls.conditional_input_on = false;
      return;
    }
  } else {
    kgc_fatal("ERROR 2326 - Invalid Conditional == option specified.", "Command = " + cmd);
  }

  const std::string dataset = core::path_join(ctx.folder, field1);
  const std::string ext = core::file_extension_lower(dataset);
  if (ext != ".dat")
    kgc_fatal("ERROR 2329 - File extension of " + trimmed(ext) + " not recognised for Conditional Data == command.");
  const std::string time_field = core::get_field(ctx.line.value, '|', 2);
  // Without a number in the time field this value stays the target, and the dataset must then hold
  // that very time.
  float target = 99999.0f;
  if (core::count_numbers_in_text(time_field) != 0) {
    double t = 0;
    if (!core::parse_real(core::trim(core::free_form_items(time_field).front()), t)) kgc_bad_data_line(ctx);
    target = static_cast<float>(t);
  }
  const std::string mesh_field = trimmed(core::get_field(ctx.line.value, '|', 3));
  // An empty third field means the mesh is looked for beside the dataset under a name derived from
  // it. The counts come from the mesh path with .info added, as in m.2dm and m.2dm.info.
  const std::string mesh = mesh_field.empty() ? core::path_without_extension_suffix(dataset) + ".2dm"
                                              : core::path_join(ctx.folder, mesh_field);
  const std::string info = trimmed(mesh) + ".info";

  int dat_unit = 0, mesh_unit = 0;
  core::open_unit(dat_unit, "BI", dataset, 0);
  core::open_unit(mesh_unit, "I ", mesh, 0);
  int n_nodes = 0, n_elements = 0;
  read_mesh_info(info, n_nodes, n_elements);
  report(ctx, "Total Number of Mesh Nodes = " + std::to_string(n_nodes));
  report(ctx, "Total Number of Mesh Elements = " + std::to_string(n_elements));
  if (n_nodes == 0 || n_elements == 0) {
    core::MessageRecord& rec = core::message_record();
    rec.line(1) = "ERROR 2324 - Failed to extract information from .2dm.info file.";
    rec.line(2) = "Check that you are using the 2011 release or later.";
    rec.detail(1) = "2dm.info File: " + info;
    core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
    core::gis_exits();
  }
  // Nodes beyond the count given in the dataset keep the value 0, and elements beyond its count
  // stay active.
  std::vector<float> values(static_cast<std::size_t>(n_nodes), 0.0f);
  std::vector<std::uint8_t> active(static_cast<std::size_t>(n_elements), 1);
  const Domain2D& dom = domain_2d();
  const std::size_t plane = static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny);
  // One array holds two planes, input data first and test data from index `plane` on. It is
  // created once and then kept, so loading one kind leaves the other in place.
  if (!ls.conditional_data_allocated) {
    ls.conditional_data.assign(2 * plane, 0.0f);
    ls.conditional_data_allocated = true;
  }

  report(ctx, " Scanning " + trimmed(mesh) + "...");
  core::UnitFile* mf = core::unit_file(mesh_unit);
  std::string line;
  // A mesh that cannot be read leaves the line empty, which fails the MESH2D test and ends the run
  // before `mf` is used again further down.
  if (mf == nullptr || !mf->read_line(line)) line.clear();
  if (line.rfind("MESH2D", 0) != 0)
    kgc_fatal("ERROR 2326 - Could not find \"MESH2D\" in first 6 characters of first line.", "Found: " + trimmed(line));
  if (core::trim(line).size() < 10) kgc_fatal("ERROR 2325 - No KIVRAN geo-referencing information in .2dm file.");
  report(ctx, "Checking geo-referencing information...");
  report(ctx, " Reading .dat file...");

  Dataset d(core::unit_file(dat_unit));
  bool vector = false, found = false, searching = false;
  int num_data = 0, num_cells = 0;
  std::string name(40, ' ');
  std::int32_t card = 0;
  // Each pass takes one card and its data. The arrays are overwritten by every time step, and the
  // loop stops right after the matching one so that its values are the ones left in them.
  while (!found && d.card(card)) {
    switch (card) {
      // These cards carry one integer that is not used but must be read, or it would be taken for
      // the next card.
      case 100: case 110: case 120: case 150: case 160: d.int4(); break;
      case 130: vector = false; break;
      case 140: vector = true; break;
      case 170:
        num_data = d.int4();
        // This limit, and the one on cells below, keeps the loops of card 200 inside `values` and
        // `active`, which are sized from the companion counts.
        if (num_data > n_nodes || num_data < 0)
          kgc_fatal("ERROR 2327 - Number of 2D cell nodes in .dat file is greater than those in .2dm file.",
                    "Number of Nodes in .dat file = " + std::to_string(num_data));
        break;
      case 180:
        num_cells = d.int4();
        if (num_cells > n_elements || num_cells < 0)
          kgc_fatal("ERROR 2327 - Number of 2D cell elements in .dat file is greater than those in .2dm file.",
                    "Number of Elements in .dat file = " + std::to_string(num_cells));
        break;
      case 190: name = d.text(40); break;
      case 200: {
        if (!searching) {
          searching = true;
          report(ctx, "Searching for time " + trimmed(core::real4_to_text_precise(target)) + " and reading data for " +
                          trimmed(name) + " (please wait) ...");
        }
        // A step without flags has all elements active, so flags from an earlier step must be
        // cleared here.
        std::fill(active.begin(), active.end(), std::uint8_t{1});
        const std::uint8_t istat = d.byte();
        const float time = d.real4();
        if (istat == 1)
          for (int k = 0; k < num_cells; ++k) active[static_cast<std::size_t>(k)] = d.byte();
        // Steps that do not match are read in full too, since the next card begins only after
        // their last value.
        for (int k = 0; k < num_data; ++k) {
          float v = d.real4();
          if (vector) {
            const float y = d.real4();
            // A vector dataset stores two components per node and only the length is kept: 3 and 4
            // give 5.
            v = std::sqrt(v * v + y * y);
          }
          values[static_cast<std::size_t>(k)] = v;
        }
        // From about 128 upwards neighbouring float values lie further apart than this tolerance,
        // so the two times must then be equal as floats.
        if (std::fabs(time - target) < 1e-5f) found = true;
        break;
      }
      // A break here leaves only the switch; the value -1 carries the stop to the test after it.
      case 210: card = -1; break;
      default: break;
    }
    if (card == -1) break;
  }
  if (!found) {
    report(ctx, "...NOT FOUND.");
    kgc_fatal("ERROR 2328 - Could not find time " + trimmed(core::real4_to_text_precise(target)) + " in .dat file.");
  }
  report(ctx, "...found.");
  float* out = ls.conditional_data.data() + static_cast<std::size_t>(layer) * plane;
  // Cells that no active element of this domain covers end up as 0, not as values from an earlier
  // load.
  std::fill(out, out + plane, 0.0f);
  int count = 0;
  const int domain = domains_2d().current;
  // Reading goes on from the line after the MESH2D header.
  while (mf->read_line(line)) {
    if (line.rfind("E4Q", 0) != 0) continue;
    if (count % 10000 == 0 && count > 0) core::console_text(core::pad_left(std::to_string(count), 8));
    ++count;
    const std::vector<std::string> items = core::free_form_items(line.substr(3));
    // Of the ten integers, 0 is the element, 1 to 4 its nodes, 6 and 7 the cell and 9 the domain.
    // "E4Q 7 11 12 13 14 1 3 5 0 1" is element 7 with nodes 11 to 14 at cell (3, 5) of domain 1.
    std::int64_t v[10] = {};
    if (items.size() < 10) info_error(line);
    for (int k = 0; k < 10; ++k)
      if (!core::parse_int(core::trim(items[static_cast<std::size_t>(k)]), v[k])) info_error(line);
    // Elements of other domains are passed over before the index checks, because their cells need
    // not fit this grid.
    if (v[9] != domain) continue;
    // Every index is checked before it is used: a mesh of another model must not reach
    // outside the node values, the flags or the grid.
    const std::int64_t element = v[0], i = v[6] + kDomainPadding, j = v[7] + kDomainPadding;
    bool bad = element < 1 || element > n_elements || i < 1 || i > dom.nx || j < 1 || j > dom.ny;
    for (int k = 1; k <= 4; ++k) bad = bad || v[k] < 1 || v[k] > n_nodes;
    if (bad)
      kgc_fatal("ERROR 2770 - Mesh element refers to a node, element or cell outside the mesh or the 2D domain.",
                "Line = " + trimmed(line));
    if (core::at1(active, element) == 0) continue;
    float sum = 0;
    for (int k = 1; k <= 4; ++k) sum += core::at1(values, v[k]);
    // The cell gets the mean of its four nodes: 1, 2, 3 and 6 give 3.
    out[core::index0(i) + core::index0(j) * static_cast<std::size_t>(dom.nx)] = 0.25f * sum;
  }
  report(ctx, "...finished.");
  core::close_unit(dat_unit);
  core::close_unit(mesh_unit);
  // Loading input data also switches it on; loading test data leaves both flags as they were.
  if (layer == 0) {
    ls.conditional_input_read = true;
    ls.conditional_input_on = true;
  }
}

}  // namespace kivran::geometry_control
