/*
 * Turns a mesh file into the files of a new model. The mesh is read whole into memory, then the
 * reader goes over the held lines to count nodes, read nodes, count elements and read elements,
 * while callbacks write the TIN and the boundary layer as the data arrives. Mesh carries the
 * collected coordinates, extents and areas on to the grid suggestion and the control files, so
 * these steps must run in that order. The GIS calls also share global coordinate, record and
 * schema buffers.
 */
#include "packaging/mesh_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "elevation/mesh_2dm_cards.h"
#include "elevation/mesh_2dm_reader.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "packaging/mesh_cards.h"

namespace kivran::packaging {
namespace {

// Module data: none; one call per engine start.

constexpr std::size_t kMaxNodestringPoints = 10000;

std::string count_text(std::int64_t v) { return std::string(core::trim(core::int8_to_text(v))); }
std::string real_text(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }
std::string precise_text(double v) { return std::string(core::trim(core::real_to_text_precise(v))); }

[[noreturn]] void stop(const std::string& line1, const std::string& line2 = {}) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

[[noreturn]] void stop_read() { stop("ERROR 2419 - Reading TIN file or premature end of file."); }

// The numbers of a card from column `from` on, blank-, tab- or comma-separated; reading stops
// at the first item that is not a number (what follows is taken as a comment).
std::vector<double> numbers(const std::string& line, std::size_t from) {
  std::vector<double> v;
  std::size_t k = std::min(from, line.size());
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == ',')) ++k;
    if (k >= line.size()) break;
    std::size_t e = k;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t' && line[e] != ',') ++e;
    double d = 0.0;
    const char* first = line.data() + k;
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over.
    if (*first == '+') ++first;
    const auto r = std::from_chars(first, line.data() + e, d);
    // The whole item must be used up, so 12a ends the reading just as a word does: NS 4 9 -3 end,
    // read from column 2, gives 4, 9 and -3.
    if (r.ec != std::errc() || r.ptr != line.data() + e || !std::isfinite(d)) break;
    v.push_back(d);
    k = e;
  }
  return v;
}

// The bound keeps the value well inside the range of the integer cast in node_of; NaN fails it as
// well.
bool whole(double d) { return std::abs(d) < 2.0e9 && d == std::trunc(d); }

double round_half_away(double v) { return std::round(v); }

// Above 1 the step is cut down to a whole number, otherwise it is rounded to tenths: 3.33 gives 3,
// 0.37 gives 0.4.
double step_of(double x) { return x > 1.0 ? std::trunc(x) : round_half_away(10.0 * x) / 10.0; }

// The mesh's lines, held in memory for the passes of the reader.
class HeldLines : public elevation::TinLines {
 public:
  std::vector<std::string> lines;
  bool next(std::string& line) override {
    if (at_ >= lines.size()) return false;
    line = lines[at_++];
    return true;
  }
  void rewind() override { at_ = 0; }

 private:
  std::size_t at_ = 0;
};

// The words of the conversion's console lines around the reader's passes.
elevation::Mesh2dmWords import_words() {
  elevation::Mesh2dmWords w;
  w.counting_nodes = "Counting .2dm nodes...";
  w.counted_nodes = "Counted ";
  w.reading_nodes = "Reading .2dm nodes and writing TIN...";
  w.counting_elements = "Counting .2dm elements...";
  w.reading_elements = "Reading .2dm elements...";
  w.unsupported_line2 = "Please contact " + std::string(core::kSupportContact) + " if you need it.";
  w.say = [](const std::string& text) { core::console_line(text); };
  w.progress = [](std::int64_t n) { core::console_line(count_text(n)); };
  return w;
}

struct Mesh {
  std::string path;
  HeldLines held;
  // Members are built in the order they are declared, so held has to stand before the reader made
  // from it.
  elevation::Mesh2dmReader reader{held, import_words()};
  std::vector<double> x, y, z;
  // Low and high start swapped at huge values, so that the first node replaces them.
  double xmin = 9e29, ymin = 9e29, xmax = -9e29, ymax = -9e29, zmax = -9e29;
  std::int64_t elements = 0, triangles = 0;
  double area = 0.0, smallest = 9e29, largest = 0.0;
};

// The node's order, or the end of the run for an id no ND card defined.
std::int32_t node_of(const Mesh& m, double id, const std::string& line) {
  // An id that is fractional or out of range is looked up as 0. The result counts from 1, so
  // callers subtract 1 to index x, y and z.
  return m.reader.node(whole(id) ? static_cast<std::int64_t>(id) : 0, line);
}

// An empty list still creates the file, which is how the materials file and the boundary database
// are made.
void write_file(const std::string& name, const std::vector<std::string>& lines) {
  int unit = 0;
  core::open_unit(unit, "O ", name, 0);
  for (const std::string& l : lines) core::write_unit_line(unit, l);
  core::close_unit(unit);
}

void read_nodes(Mesh& m, int tin) {
  // The TIN states its vertex count ahead of the vertices, so the nodes are counted in a pass of
  // their own; the callback uses the count to reserve the arrays.
  const std::int64_t n = m.reader.count_nodes([&m](std::int64_t count) {
    m.x.reserve(static_cast<std::size_t>(count));
    m.y.reserve(static_cast<std::size_t>(count));
    m.z.reserve(static_cast<std::size_t>(count));
  });
  core::write_unit_line(tin, "TIN");
  core::write_unit_line(tin, "BEGT");
  core::write_unit_line(tin, "VERT " + count_text(n));
  m.reader.read_nodes([&m, tin](const elevation::Mesh2dmNode& v) {
    // The arrays grow in reading order and are later indexed by a node's order number less one, so
    // no node may be skipped here.
    m.x.push_back(v.x);
    m.y.push_back(v.y);
    m.z.push_back(v.z);
    m.xmin = std::min(m.xmin, v.x);
    m.xmax = std::max(m.xmax, v.x);
    m.ymin = std::min(m.ymin, v.y);
    m.ymax = std::max(m.ymax, v.y);
    m.zmax = std::max(m.zmax, v.z);
    core::write_unit_line(tin, real_field(v.x, 16, 4) + real_field(v.y, 16, 4) + real_field(v.z, 12, 4));
  });
}

void count_elements(Mesh& m, int tin) {
  const elevation::Mesh2dmElementCount n = m.reader.count_elements();
  m.elements = n.elements;
  m.triangles = n.triangles;
  core::write_unit_line(tin, "TRI " + count_text(m.triangles));
}

void write_nodestring(const Mesh& m, int layer, const std::vector<double>& ids, const std::string& first_line) {
  if (ids.empty()) return;
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  gis::GisCoords& c = gis::gis_coords();
  // Points are stored from slot 1, so the buffer holds one point less than its size; a longer
  // string is cut there.
  const std::size_t n = std::min(ids.size(), c.x.size() - 1);
  for (std::size_t k = 0; k < n; ++k) {
    // The id that ends a string is still negative here; its absolute value is the node.
    const std::int32_t s = node_of(m, std::abs(ids[k]), first_line);
    c.x[k + 1] = m.x[static_cast<std::size_t>(s - 1)];
    c.y[k + 1] = m.y[static_cast<std::size_t>(s - 1)];
  }
  c.vertex_count = static_cast<int>(n);
  if (n == 2)
    obj.is_line = true;
  else
    obj.is_pline = true;
  // One placeholder for each field declared in open_layer, in the same order: three texts, then
  // five numbers.
  gis::gis_record_text() = "\"???\",\"???\",\"???\",0.,0.,0.,0.,0.";
  gis::gisWriteObject(layer, obj);
  gis::gisWriteRecord(layer, obj);
}

void read_elements(Mesh& m, int tin, const std::string& layer_file) {
  int layer = 0;
  auto open_layer = [&layer, &layer_file] {
    gis::GisFieldSchema& schema = gis::gis_field_schema();
    schema.reset();
    schema.add("Type", "Char", 2);
    schema.add("Flags", "Char", 3);
    schema.add("Name", "Char", 100);
    for (const char* f : {"f", "d", "td", "a", "b"}) schema.add(f, "Float");
    layer = gis::OpenGIS(layer_file, "L", "O ", false);
    gis::gisWriteHeader(layer);
  };
  auto element = [&m, tin](elevation::Mesh2dmCard kind, const int* s) {
    const int v = elevation::mesh_2dm_corners(kind);
    std::array<real, 4> px{}, py{};
    for (int k = 0; k < v; ++k) {
      px[static_cast<std::size_t>(k)] = static_cast<real>(m.x[static_cast<std::size_t>(s[k] - 1)]);
      py[static_cast<std::size_t>(k)] = static_cast<real>(m.y[static_cast<std::size_t>(s[k] - 1)]);
    }
    core::write_unit_line(tin, int_field(s[0], 8) + int_field(s[1], 8) + int_field(s[2], 8));
    // A quadrilateral is split along the diagonal from its first to its third corner: 11 12 13 14
    // gives 11 12 13 and 13 14 11, both running the same way round.
    if (v == 4) core::write_unit_line(tin, int_field(s[2], 8) + int_field(s[3], 8) + int_field(s[0], 8));
    // The absolute value makes the direction of the corners irrelevant. A quadrilateral counts
    // once with its full area, so the statistics are per element and not per TIN triangle.
    const double a = std::abs(static_cast<double>(gis::polygon_area(px.data(), py.data(), v)));
    m.area += a;
    m.smallest = std::min(m.smallest, a);
    m.largest = std::max(m.largest, a);
  };
  // These carry an unfinished nodestring from one call of the callback to the next.
  std::vector<double> string_ids;
  std::string string_line;
  bool in_string = false;
  auto nodestring = [&](const std::string& l) {
    const bool ns = elevation::mesh_2dm_card(l) == elevation::Mesh2dmCard::nodestring;
    // Lines without the NS card are passed over only while no string is open; with one open they
    // are taken as its continuation.
    if (!ns && !in_string) return;
    // A nodestring runs over NS lines until an id written negative; the number behind that
    // id is the nodestring's own and is dropped.
    if (!in_string) string_line = l;
    in_string = true;
    for (const double d : numbers(l, 2)) string_ids.push_back(d);
    // The test comes before the trailing number is dropped, so that number counts towards the
    // limit.
    if (string_ids.size() > kMaxNodestringPoints)
      stop("ERROR 2301 - Exceeded maximum allowed points in a NS nodestring.",
           "Limit = " + count_text(static_cast<std::int64_t>(kMaxNodestringPoints)));
    bool ended = false;
    // With 5 6 -7 2 the last value but one is negative, so the 2 is dropped and 5 6 -7 remains; 5
    // 6 -7 alone ends at its last id in the branch below.
    if (string_ids.size() >= 2 && string_ids[string_ids.size() - 2] < 0) {
      string_ids.pop_back();
      ended = true;
    } else if (!string_ids.empty() && string_ids.back() < 0) {
      ended = true;
    }
    if (!ended) return;
    write_nodestring(m, layer, string_ids, string_line);
    string_ids.clear();
    in_string = false;
  };
  m.reader.read_elements(element, nodestring, open_layer);
  // A nodestring whose lines run to the end of the file ends there.
  if (in_string) write_nodestring(m, layer, string_ids, string_line);
  gis::gisCloseLayer(layer);
}

}  // namespace

SuggestedGrid suggested_grid(double smallest_area, double average_area) {
  // The size does not fall below half the side of an average square element, so one tiny element
  // cannot set the grid alone: areas 4 and 400 give max(2, 10) = 10. Negative areas count as zero,
  // which keeps the roots real.
  const double s = std::max(std::sqrt(std::max(smallest_area, 0.0)), 0.5 * std::sqrt(std::max(average_area, 0.0)));
  SuggestedGrid g;
  // Rounds in three bands: whole numbers above 2.99, halves rounded down above 0.99, tenths below.
  // 12.4 gives 12; 1.74 is 17 tenths, which hold three fives, so 1.5; 0.26 gives 0.3.
  if (s > 2.99)
    g.cell_size = round_half_away(s);
  else if (s > 0.99)
    g.cell_size = std::trunc(round_half_away(10.0 * s) / 5.0) * 5.0 / 10.0;
  else
    g.cell_size = round_half_away(10.0 * s) / 10.0;
  // A cell of 10 gives 3.33, cut to 3, here and 1.11, cut to 1, for English units.
  g.step_metric = step_of(g.cell_size / 3.0);
  g.step_english = step_of(g.cell_size / 9.0);
  return g;
}

void import_2dm_model(const std::string& mesh_file) {
  Mesh m;
  m.path = std::string(core::trim(mesh_file));
  {
    // Binary mode leaves the line ends untouched on every platform; carriage returns are taken off
    // below, once all lines are held.
    std::ifstream in(m.path, std::ios::binary);
    std::string first;
    if (!in || !std::getline(in, first) || !elevation::is_mesh_2dm_header(first)) {
      core::console_line(std::string(elevation::kMesh2dmNotMesh));
      core::gis_exits();
    }
    std::vector<std::string>& lines = m.held.lines;
    lines.push_back(first);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // The loop also stops at the normal end of the file; bad tells a read error from that.
    if (in.bad()) stop_read();
    for (std::string& l : lines)
      if (!l.empty() && l.back() == '\r') l.pop_back();
  }
  // The new model's folders sit beside the mesh.
  const std::string folder = core::path_folder(m.path);
  const std::string name = core::file_stem(m.path) + core::file_extension(m.path);
  const std::string root = core::path_join(folder, "kivran");
  const std::string model = root + "/model/";
  const std::string tin_file = model + "tin/" + name + ".tin";
  const std::string layer_file = model + "gis/" + name + "_2d_bc.mif";
  const std::string kcf = root + "/runs/" + name + ".kcf";
  const std::string kgc = model + name + ".kgc";
  const std::string kbc = model + name + ".kbc";
  const std::string kmf = model + name + ".kmf";
  const std::string csv = root + "/bc_dbase/" + name + ".csv";
  // A MIF layer comes with a MID file of the same stem for its attributes, so that name is checked
  // as well.
  const std::string mid = layer_file.substr(0, layer_file.size() - 4) + ".mid";
  // A model made before is the modeller's: nothing is written over it.
  for (const std::string& f : {tin_file, layer_file, mid, kcf, kgc, kbc, kmf, csv}) {
    // The checks finish before the first folder or file is made, so a refusal leaves the disk
    // unchanged.
    if (std::filesystem::exists(f))
      stop("ERROR 2434 - A file of the new model exists already and is not overwritten.", "File = " + f);
  }
  for (const std::string& f : {tin_file, layer_file, kcf, kgc, csv})
    std::filesystem::create_directories(std::filesystem::path(f).parent_path());

  gis::gis_layer_table().reset();
  int tin = 0;
  // The TIN stays open across the node and element passes, which append their sections to it in
  // turn.
  core::open_unit(tin, "O ", tin_file, 0);
  read_nodes(m, tin);
  // Needs the extents from read_nodes, and has to be in the settings before read_elements opens
  // the layer. The same text becomes the projection line of the main control file.
  const std::string coordsys = "CoordSys NonEarth Units \"survey ft\" Bounds (" +
                               std::string(core::trim(core::real_to_text_decimals_2(m.xmin, 3))) + ", " +
                               std::string(core::trim(core::real_to_text_decimals_2(m.ymin, 3))) + ") (" +
                               std::string(core::trim(core::real_to_text_decimals_2(m.xmax, 3))) + ", " +
                               std::string(core::trim(core::real_to_text_decimals_2(m.ymax, 3))) + ")";
  gis::gis_settings().gis_coordsys_line = coordsys;
  count_elements(m, tin);
  read_elements(m, tin, layer_file);
  core::close_unit(tin);

  const double average = m.area / static_cast<double>(m.elements);
  for (const std::string& l :
       {std::string(), "Number of elements   = " + count_text(m.elements), "Total area elements  = " + real_text(m.area),
        "Average element area = " + real_text(average), "Minimum element area = " + real_text(m.smallest),
        "Maximum element area = " + real_text(m.largest), std::string()})
    core::console_line(l);
  const SuggestedGrid g = suggested_grid(m.smallest, average);
  const double c = g.cell_size;

  // The paths are relative to the runs folder, where this file is written. The question marks
  // stand for values the mesh does not supply, and the suggested steps sit behind the comment
  // sign, so the timestep has no value until one is typed in.
  write_file(kcf, {"",
                   "! Created by KIVRAN from " + m.path,
                   "",
                   "Units == English  ! Comment out or delete if model is in metric.",
                   "",
                   "MI Projection == " + coordsys,
                   "GIS Format == MIF  ! SHP",
                   "",
                   "Geometry Control File == ..\\model\\" + name + ".kgc",
                   "BC Control File == ..\\model\\" + name + ".kbc",
                   "",
                   "BC Database == ..\\bc_dbase\\bc_dbase.csv",
                   "Set IWL == ???",
                   "",
                   "Materials File == ..\\model\\" + name + ".kmf",
                   "",
                   "Start Time (h) == ???",
                   "End Time (h) == ???",
                   "Timestep (s) == ! Try " + real_text(g.step_english) + " for English Units or " +
                       real_text(g.step_metric) + " for Metric",
                   "",
                   "Output Folder == ..\\results",
                   "Map Output Interval (s) == ???",
                   "Map Output Data Types == h V d",
                   "Store Maximums and Minimums == ON MAXIMUMS ONLY",
                   "Map Output Format == GUX XMDF",
                   "",
                   "Write Check Files == ..\\check\\",
                   ""});
  // The grid reaches one cell beyond the mesh on each side: for x from 0 to 100 and a cell of 10,
  // the origin is -10 and the size 120. The last elevation lies 10 above the highest node, which
  // sets it apart from those of the mesh.
  write_file(kgc, {"Origin == " + precise_text(m.xmin - c) + ", " + precise_text(m.ymin - c),
                   "Grid Size (X,Y) == " + precise_text(m.xmax - m.xmin + 2 * c) + ", " +
                       precise_text(m.ymax - m.ymin + 2 * c),
                   "Orientation Angle == 0.", "Cell Size == " + real_text(c), "",
                   "Read TIN Zpts == .\\tin\\" + name + ".tin", "Set Code and Clean Zpts == " + real_text(m.zmax + 10),
                   "", "Set Mat == 1", ""});
  write_file(kbc, {"", "Read GIS BC == .\\gis\\" + name + "_2d_bc.mif", ""});
  write_file(kmf, {});
  write_file(csv, {});
}

}  // namespace kivran::packaging
