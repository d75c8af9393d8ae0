/*
 * Builds the workspace of a run: a MapInfo .wor head, a QGIS .qgs project and, for .mif output, a
 * .mif/.mid pair for the input layers. gisWriteWorkspace has to come first: it clears the layer
 * tables, opens the files and writes their heads. gisWriteHeader_qgs then writes nothing itself
 * but records a layer's source, name and colours in the shared WorkspaceFiles. gisCloseWorkspace
 * turns these records into map layers, writes them with the layer tree, projection and view
 * extent, and closes the project. A unit number of zero stands for a file that is not open, and
 * writing to it does nothing.
 */
#include "gis/gis_workspace.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>

#include "core/exit_state.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_tracking.h"
#include "kivran/module_reset.h"

namespace kivran::gis {

// Positions in the tracked list start at 1, so the vector has one element more than the limit and
// element 0 stays unused.
WorkspaceFiles::WorkspaceFiles() : in_legend(kMaxTrackedLayers + 1, false) {}

// Assigning a fresh object puts all members back at once, the random stream behind the layer
// colours included, so a new member needs no line here.
void WorkspaceFiles::reset() { *this = WorkspaceFiles{}; }

// The object is built on first use, so it exists whenever a reset or another module's start-up
// code asks for it, whatever the order of static initialisation.
WorkspaceFiles& workspace_files() {
  static WorkspaceFiles files;
  return files;
}

// The constant exists for its initialiser, which registers the reset while static objects are set
// up; its value is not read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { workspace_files().reset(); });

namespace {

class UnitWriter {
 public:
  // A unit of zero or below gives a null file, and line() then drops its text, so callers need no
  // test of their own. The writer does not own the file: the unit must stay open as long as the
  // writer is used.
  explicit UnitWriter(int unit) : file_(unit > 0 ? core::unit_file(unit) : nullptr) {}
  // One line: `indent` blanks, then the text.
  void line(int indent, std::string_view text) {
    // The indent must not be negative, since the cast to size_t would turn it into a huge count of
    // blanks.
    if (file_) file_->write_line(std::string(static_cast<std::size_t>(indent), ' ') + std::string(text));
  }

 private:
  core::UnitFile* file_;
};

// Layer identifiers of the project: the position in the tracked list, 17 digits.
std::string layer_identifier(int k) { return std::string(core::trim(core::int_to_text_zero_padded(k, 17))); }

std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }

// ---- map-layer styles by shape type ------------------------------------------------------

struct ShapeStyle {
  int shape_type;
  std::string_view geometry;
  std::string_view symbol_type;
  std::string_view symbol_class;
  // Goes into the layer's name. The "(?)" of shape type 0 is a placeholder that map_layers
  // replaces by the letter of each geometry.
  std::string_view suffix;
  // Put after the base name of an output shapefile; empty leaves the name as it is.
  std::string_view shapefile_ending;
};

// Shape type 0 is a layer of mixed objects, which map_layers splits into 1, 3 and 5 before any
// style is drawn. Type 8 shares the names and file ending of type 1, but renderer_symbols gives it
// no properties of its own.
constexpr ShapeStyle kShapeStyles[] = {
    {0, "Point", "marker", "SimpleMarker", "(?)", ""},
    {1, "Point", "marker", "SimpleMarker", "(P)", "_P.shp"},
    {3, "Line", "line", "MarkerLine", "(L)", "_L.shp"},
    {5, "Polygon", "fill", "SimpleFill", "(R)", "_R.shp"},
    {8, "Point", "marker", "SimpleMarker", "(P)", "_P.shp"},
};

// Returns a pointer into the constant table, or null for a shape type that is not listed.
const ShapeStyle* shape_style(int shape_type) {
  for (const auto& s : kShapeStyles)
    if (s.shape_type == shape_type) return &s;
  return nullptr;
}

struct Prop {
  std::string key;
  std::string value;
};
// The class name is a view and is not copied, so it must point to a literal or to the style table.
struct SymbolLayer {
  std::string_view layer_class;
  std::vector<Prop> props;
};
struct Symbol {
  std::string_view alpha;
  std::string_view type;
  // QGIS links symbols by name: "0" is the main symbol and "@0@1" the marker drawn by its layer 1,
  // counted from 0. Adding or reordering layers of the main symbol means renaming these.
  std::string_view name;
  std::vector<SymbolLayer> layers;
};

// The fourth number is the alpha, fully opaque: {0, 62, 125} gives "0,62,125,255".
std::string colour(const int c[3]) {
  return cat({int_text(c[0]), ",", int_text(c[1]), ",", int_text(c[2]), ",255"});
}

// The symbols of a map layer in the renderer form, chosen by name and shape type.
std::vector<Symbol> renderer_symbols(const ShapeStyle& style, std::string_view stem,
                                     const std::string& line_colour, const std::string& fill_colour,
                                     bool& shifted_indent) {
  shifted_indent = false;
  const int type = style.shape_type;
  // The tests on the name come before those on the shape type, as they override the general style.
  // "nwk" counts for lines only; points or regions of such a layer fall through to the general
  // styles.
  if (core::ifind(stem, "nwk") != std::string_view::npos && type == 3) {
    // The channel's direction as an arrowhead at its last vertex: QGIS 3 has no line
    // decoration layer, and drops one it meets.
    return {{"1", style.symbol_type, "0",
             {{"SimpleLine",
               {{"capstyle", "square"}, {"color", "0,0,255,255"}, {"customdash", "5;2"},
                {"joinstyle", "bevel"}, {"offset", "0"}, {"penstyle", "solid"},
                {"use_custom_dash", "0"}, {"width", "0.26"}}},
              {"MarkerLine", {{"interval", "3"}, {"offset", "0"}, {"placement", "lastvertex"}, {"rotate", "1"}}}}},
            {"1", "marker", "@0@1",
             {{"SimpleMarker",
               {{"angle", "0"}, {"color", "0,0,0,255"}, {"color_border", "0,0,0,255"},
                {"name", "filled_arrowhead"}, {"offset", "0,0"}, {"size", "2"}}}}}};
  }
  // The fill style "no" leaves the inside empty, so only the outlines show and the layers
  // underneath stay visible. The shape type is not tested here.
  if (core::ifind(stem, "grd_check") != std::string_view::npos) {
    return {{"1", style.symbol_type, "0",
             {{"SimpleFill",
               {{"color", "233,253,173,255"}, {"color_border", "119,119,119,255"}, {"offset", "0,0"},
                {"style", "no"}, {"style_border", "solid"}, {"width_border", "0.26"}}}}}};
  }
  if (type == 1) {
    return {{"1", "marker", "0",
             {{"SimpleMarker",
               {{"angle", "0"}, {"color", fill_colour}, {"color_border", "0,0,0,255"},
                {"name", "circle"}, {"offset", "0,0"}, {"size", "2"}}}}}};
  }
  if (type == 3) {
    // Only this form asks write_renderer for the shifted indent; all others keep the false set at
    // the top.
    shifted_indent = true;
    return {{"1", "line", "0",
             {{"SimpleLine",
               {{"capstyle", "flat"}, {"color", line_colour}, {"customdash", "5;2"},
                {"joinstyle", "round"}, {"offset", "0"}, {"penstyle", "solid"},
                {"use_custom_dash", "0"}, {"width", "0.5"}}},
              {"MarkerLine",
               {{"interval", "3"}, {"offset", "0"}, {"placement", "lastvertex"}, {"rotate", "1"}}}}},
            {"1", "marker", "@0@1",
             {{"SimpleMarker",
               {{"angle", "0"}, {"color", line_colour}, {"color_border", "255,255,255,255"},
                {"name", "circle"}, {"offset", "0,0"}, {"size", "1"}}}}}};
  }
  if (type == 5) {
    // The two helpers differ only in marker size and placement. The colour is captured by
    // reference, which holds because the lambda is used before the function returns.
    auto marker = [&fill_colour](std::string_view size) {
      return SymbolLayer{"SimpleMarker",
                         {{"angle", "0"}, {"color", fill_colour}, {"color_border", "0,0,0,255"},
                          {"name", "rectangle"}, {"offset", "0,0"}, {"size", std::string(size)}}};
    };
    auto marker_line = [](std::string_view placement) {
      return SymbolLayer{"MarkerLine",
                         {{"interval", "3"}, {"offset", "0"}, {"placement", std::string(placement)},
                          {"rotate", "1"}}};
    };
    // The whole symbol is half transparent. Layer 1 marks the vertices through "@0@1" with size 1,
    // and layer 2 marks the first vertex through "@0@2" with size 2, so the start of a ring stands
    // out. The order of the two marker lines and of the two markers must agree.
    return {{"0.5", "fill", "0",
             {{"SimpleFill",
               {{"color", fill_colour}, {"color_border", "0,0,0,255"}, {"offset", "0,0"},
                {"style", "solid"}, {"style_border", "solid"}, {"width_border", "0.26"}}},
              marker_line("vertex"),
              marker_line("firstvertex")}},
            {"1", "marker", "@0@1", {marker("1")}},
            {"1", "marker", "@0@2", {marker("2")}}};
  }
  // Shape type 8 ends here: one symbol layer of the table's class without properties, which leaves
  // its look to the defaults of QGIS. The random colours are not used.
  return {{"1", style.symbol_type, "0", {{style.symbol_class, {}}}}};
}

void write_renderer(UnitWriter& out, const std::vector<Symbol>& symbols, bool shifted_indent) {
  out.line(12, R"(<renderer-v2 symbollevels="0" type="singleSymbol">)");
  out.line(16, "<symbols>");
  bool first_symbol = true;
  for (const Symbol& s : symbols) {
    // With the shift, the opening tag of the first symbol stands at 19 instead of 20 and that of
    // its first layer at 23 instead of 24. Closing tags and properties are not moved. It changes
    // blanks between elements only, so the meaning of the XML is the same.
    const int shift = first_symbol && shifted_indent ? 1 : 0;
    out.line(20 - shift, cat({R"(<symbol outputUnit="MM" alpha=")", s.alpha, R"(" type=")", s.type,
                              R"(" name=")", s.name, R"(">)"}));
    bool first_layer = true;
    for (const SymbolLayer& l : s.layers) {
      out.line(24 - (first_layer ? shift : 0),
               cat({R"(<layer pass="0" class=")", l.layer_class, R"(" locked="0">)"}));
      for (const Prop& p : l.props)
        out.line(28, cat({R"(<prop k=")", p.key, R"(" v=")", p.value, R"("/>)"}));
      out.line(24, "</layer>");
      first_layer = false;
    }
    out.line(20, "</symbol>");
    first_symbol = false;
  }
  out.line(16, "</symbols>");
  out.line(12, "</renderer-v2>");
}

// The srs content of a map layer and of the project: WKT when known, else PROJ.4.
void write_spatialrefsys(UnitWriter& out, int indent, const ProjectProjection& p) {
  out.line(indent, "<spatialrefsys>");
  // WKT wins when both texts are set. With neither, an empty proj4 element is written. The text is
  // escaped because WKT is full of double quotes.
  if (!p.wkt.empty()) {
    out.line(indent + 4, cat({"<wkt>", xml_escape(p.wkt), "</wkt>"}));
  } else {
    out.line(indent + 4, cat({"<proj4>", xml_escape(p.proj4), "</proj4>"}));
  }
  out.line(indent, "</spatialrefsys>");
}

bool starts_with_nocase(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && core::iequals(text.substr(0, word.size()), word);
}

// Needs both an opening square bracket and a known keyword at the start. "PROJCS[..." passes,
// while a MapInfo text such as "CoordSys Earth Projection 8, 79" has no bracket and fails at once.
bool looks_like_wkt(std::string_view text) {
  const std::string_view t = core::trim(text);
  if (t.find('[') == std::string_view::npos) return false;
  for (std::string_view key : {"PROJCS", "GEOGCS", "GEOCCS", "COMPD_CS", "LOCAL_CS", "VERT_CS",
                               "PROJCRS", "GEOGCRS", "GEODCRS", "COMPOUNDCRS", "ENGCRS", "BOUNDCRS"}) {
    if (starts_with_nocase(t, key)) return true;
  }
  return false;
}

// One map layer of the project: a GIS layer, or one geometry of a layer of mixed objects.
struct MapLayer {
  // Points into the vector given to map_layers, so that vector must not grow or be cleared while
  // the map layers are in use.
  const ProjectLayer* layer;
  int shape;  // 1 point, 3 line, 5 region: the geometry the map layer reads
  // The same id is written in the map layer and in the tree, which is how the tree entry finds its
  // layer, so it must be unique in the project.
  std::string id, name, source;
};

std::vector<int> mif_object_shapes(const std::string& path);

// The map layers of the project's GIS layers: one for a layer of one geometry, one per kind
// of object for a MapInfo layer of mixed objects, each reading its own geometry.
std::vector<MapLayer> map_layers(const std::vector<ProjectLayer>& layers) {
  std::vector<MapLayer> out;
  for (const ProjectLayer& l : layers) {
    // A layer of one geometry keeps its plain identifier: position 3 becomes "00000000000000003".
    if (l.shape_type != 0) {
      out.push_back({&l, l.shape_type, layer_identifier(l.position), l.name, l.source});
      continue;
    }
    // A mixed layer is split by what its file holds. Position 3 with points and regions gives two
    // map layers, "00000000000000003_P" and "00000000000000003_R", both reading the same file.
    for (const int shape : mif_object_shapes(l.data_file)) {
      const std::string_view letter = shape == 1 ? "P" : shape == 3 ? "L" : "R";
      const std::string_view geometry = shape == 1 ? "Point" : shape == 3 ? "LineString" : "Polygon";
      std::string name = l.name;
      // Swaps only the question mark: "soil (?) {4}" becomes "soil (P) {4}". The search runs from
      // the end because the suffix comes after the stem, which might hold the same characters.
      if (const std::size_t at = name.rfind("(?)"); at != std::string::npos) name.replace(at + 1, 1, letter);
      // The part after the bar is the OGR provider's own syntax for reading one geometry type out
      // of a mixed source.
      out.push_back({&l, shape, cat({layer_identifier(l.position), "_", letter}), name,
                     cat({l.source, "|geometrytype=", geometry})});
    }
  }
  return out;
}

void write_map_layer(UnitWriter& out, const MapLayer& m, const ProjectProjection& projection) {
  // The shape comes from map_layers, so it is 1, 3, 5 or a type that gisWriteHeader_qgs has
  // already found in the table; the pointer is therefore not tested.
  const ShapeStyle* style = shape_style(m.shape);
  out.line(8, cat({R"(<maplayer minimumScale="0" maximumScale="1e+08" geometry=")", style->geometry,
                   R"(" type="vector" hasScaleBasedVisibilityFlag="0">)"}));
  out.line(12, cat({"<id>", m.id, "</id>"}));
  out.line(12, cat({"<datasource>", xml_escape(m.source), "</datasource>"}));
  out.line(12, cat({"<layername>", xml_escape(m.name), "</layername>"}));
  out.line(12, R"(<provider encoding="UTF-8">ogr</provider>)");
  out.line(12, "<srs>");
  write_spatialrefsys(out, 16, projection);
  out.line(12, "</srs>");
  bool shifted = false;
  const auto symbols = renderer_symbols(*style, m.layer->stem, m.layer->line_colour, m.layer->fill_colour, shifted);
  write_renderer(out, symbols, shifted);
  out.line(8, "</maplayer>");
}

// One group of the layer tree: the map layers of the tracked layers whose state is +-state.
void write_tree_group(UnitWriter& out, std::string_view name, int state, const std::vector<MapLayer>& layers) {
  const TrackedLayerList& list = tracked_layer_list();
  const WorkspaceFiles& w = workspace_files();
  // Every layer is drawn when the workspace opens, so it opens as a map.
  out.line(8, cat({R"(<layer-tree-group name=")", name, R"(" checked="Qt::Checked" expanded="1">)"}));
  out.line(12, "<customproperties/>");
  for (const MapLayer& m : layers) {
    const auto i = static_cast<std::size_t>(m.layer->position);
    // The bounds test comes first, since it protects both indexed reads; a negative position turns
    // into a huge value by the cast and is skipped too. The sign of the state is ignored. A layer
    // whose state fits neither group called for still has its maplayer element, but no entry in
    // the tree.
    if (i < 1 || i >= w.in_legend.size() || !w.in_legend[i] || std::abs(list.states[i]) != state) continue;
    out.line(12, cat({R"(<layer-tree-layer id=")", m.id, R"(" name=")", xml_escape(m.name), R"(" source=")",
                      xml_escape(m.source), R"(" providerKey="ogr" checked="Qt::Checked" expanded="1">)"}));
    out.line(16, "<customproperties/>");
    out.line(12, "</layer-tree-layer>");
  }
  out.line(8, "</layer-tree-group>");
}

// The kinds of object a MapInfo layer holds, as the shape types of their map layers (point,
// line, region); all three when the file cannot be read.
std::vector<int> mif_object_shapes(const std::string& path) {
  const std::vector<int> all{1, 3, 5};
  std::ifstream in(path);
  if (!in) return all;
  // Nothing is counted until the line "Data" has passed, so a column in the header with a name
  // like "Line" is not taken for an object.
  bool data = false, point = false, line = false, region = false;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();  // a file written on Windows
    const std::string_view t = core::trim(l);
    if (!data) {
      data = core::iequals(t, "Data");
      continue;
    }
    // Only the first word counts: "Pline 12" gives "Pline", and a line without a blank is taken
    // whole. Coordinate lines begin with a number and match nothing.
    const std::string_view word = t.substr(0, t.find(' '));
    point = point || core::iequals(word, "Point") || core::iequals(word, "MultiPoint");
    line = line || core::iequals(word, "Line") || core::iequals(word, "Pline") || core::iequals(word, "Arc");
    region = region || core::iequals(word, "Region") || core::iequals(word, "Rect") ||
             core::iequals(word, "RoundRect") || core::iequals(word, "Ellipse");
  }
  std::vector<int> shapes;
  if (point) shapes.push_back(1);
  if (line) shapes.push_back(3);
  if (region) shapes.push_back(5);
  // A file without a "Data" line, or with no known object yet, gives all three kinds as well: an
  // empty map layer does less harm than objects that are not shown.
  return data && !shapes.empty() ? shapes : all;
}

// Takes the unit by reference and sets it to zero, so a second call does nothing and later writers
// see the file as closed.
void close_if_open(int& unit) {
  if (unit > 0) core::close_unit(unit);
  unit = 0;
}

}  // namespace

// Goes once over the input, so the ampersands it adds are not escaped again: "a<b & c" becomes
// "a&lt;b &amp; c". Text that is already escaped must not be passed, as "&amp;" would become
// "&amp;amp;". Other bytes are copied unchanged.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Fills at most one of the two texts. The projection text of the workspace is tried first, as WKT
// and then as PROJ.4; both stay empty when nothing usable is found, and the callers accept that.
ProjectProjection project_projection() {
  ProjectProjection p;
  const std::string model(core::trim(workspace_files().projection_text));
  if (looks_like_wkt(model)) {
    p.wkt = model;
    return p;
  }
  if (starts_with_nocase(model, "+proj")) {
    p.proj4 = model;
    return p;
  }
  // A MapInfo CoordSys text means nothing to the project: take the model's projection
  // file instead, when the run has one.
  const GisSettings& s = gis_settings();
  // The order is the preference: the first text that looks like WKT ends the search. A PROJ.4
  // string in these settings is passed over.
  for (const std::string* text : {&s.gis_projection_text, &s.output_projection_text, &s.shp_projection_text}) {
    if (looks_like_wkt(*text)) {
      p.wkt = std::string(core::trim(*text));
      break;
    }
  }
  return p;
}

void write_wor_head(int unit, std::string_view contains) {
  UnitWriter wor(unit);
  wor.line(0, "!Workspace");
  wor.line(0, "!Version 600");
  wor.line(0, "!Charset WindowsLatin1");
  wor.line(0, cat({"!Contains ", contains}));
}

void gisWriteWorkspace(int log_unit, std::string_view run_title, std::string_view workspace_base,
                       std::string_view input_layers_base) {
  // Everything known about layers is dropped here, so the call belongs before the first layer of
  // the run is opened.
  gis_record_text().clear();
  gis_record_text_large().clear();
  gis_settings().gis_log_unit = log_unit;
  gis_layer_table().reset();
  tracked_layer_list().reset();
  WorkspaceFiles& w = workspace_files();
  // Units left open by an earlier workspace are closed before their numbers are overwritten below,
  // otherwise those files could no longer be reached through this state.
  for (int* unit : {&w.wor_unit, &w.qgs_unit, &w.input_mif_unit, &w.input_mid_unit}) close_if_open(*unit);
  w.in_legend.assign(kMaxTrackedLayers + 1, false);
  w.project_layers.clear();
  w.table_extension = ".tab";

  const std::string base(core::trim_right(workspace_base));
  // With a blank base the two units stay zero, and gisWriteHeader_qgs and the project part of
  // gisCloseWorkspace then return at once.
  if (!core::trim(base).empty()) {
    core::open_unit(w.wor_unit, "O ", base + ".wor", 1);
    write_wor_head(w.wor_unit, cat({"GIS input layers from KIVRAN simulation ", core::trim_right(run_title)}));

    core::open_unit(w.qgs_unit, "O ", base + ".qgs", 1);
    UnitWriter qgs(w.qgs_unit);
    // The release whose reader the workspace is checked against: an older number makes
    // QGIS warn on every open.
    qgs.line(0, R"(<qgis projectname="KIVRAN" version="3.22.16">)");
    qgs.line(4, cat({"<title>", xml_escape(core::path_native_separators(base)), "</title>"}));
    // The qgis and projectlayers elements stay open from here; gisCloseWorkspace writes their
    // content and end tags. Nothing else may be written to this unit in between.
    qgs.line(4, R"(<projectlayers layercount="?">)");
  }

  const std::string input_base(core::trim_right(input_layers_base));
  if (!core::trim(input_base).empty() && core::trim(w.output_extension) == ".mif") {
    core::open_unit(w.input_mif_unit, "O ", input_base + "_input_layers.mif", 80);
    core::open_unit(w.input_mid_unit, "O ", input_base + "_input_layers.mid", 80);
    UnitWriter mif(w.input_mif_unit);
    // The number after "Columns" must match the column lines that follow, and the values in the
    // .mid must keep their order and the comma named as delimiter.
    for (std::string_view l : {"Version 300", "Charset \"WindowsLatin1\"", "Delimiter \",\"", "Columns 3",
                               "  ID Integer", "  Open_ID Integer", "  Layer Char(254)", "Data", ""})
      mif.line(0, l);
  }
}

// Call it once for each layer to be shown: every call that passes the tests adds an entry, and a
// second one for the same layer would repeat its id in the project.
void gisWriteHeader_qgs(int id, int shape_type, bool is_input) {
  WorkspaceFiles& w = workspace_files();
  // Without an open project, or with an id outside the table, the layer is left out silently; the
  // same holds below for a layer that is not in the tracked list.
  if (w.qgs_unit <= 0 || id < 1 || id > kMaxGisLayers) return;
  const GisLayer& layer = gis_layer_table()[id];
  const int k = layer.input_layer_ref;
  if (k <= 0 || k > kMaxTrackedLayers) return;
  TrackedLayerList& list = tracked_layer_list();
  const auto ki = static_cast<std::size_t>(k);
  list.states[ki] = std::abs(list.states[ki]);

  const std::string full = full_layer_path(layer.file_name);
  const std::string stem = core::file_stem(core::trim(layer.file_name));
  const std::string extension = core::file_extension_lower(core::trim(layer.file_name));
  const ShapeStyle* style = shape_style(shape_type);
  if (!style) gis_internal_error("[gisWriteHeader_qgs]");

  std::string source = full;
  // The source must name the file that really holds this geometry. An output layer "run.shp" of
  // regions is written as "run_R.shp"; shape type 0 has no ending and keeps the name it has.
  if (layer.kind == kKindShapefile && !style->shapefile_ending.empty() && extension == ".shp") {
    if (!is_input) {
      source = core::path_without_extension(full) + std::string(style->shapefile_ending);
    } else if (!layer.shp[1].shp_name.empty()) {
      // An input set opened with a suffix is read from its own file.
      source = full_layer_path(layer.shp[1].shp_name);
    }
  } else if (layer.kind == kKindMapInfo && layer.mif.mif_unit > 0 && extension != ".mif") {
    // Objects live in the .mif, whatever name the layer was opened by.
    source = core::path_without_extension(full) + ".mif";
  }
  // Kept before the path is made relative or its drive letter replaced, because mif_object_shapes
  // opens this file itself when the workspace is closed.
  const std::string data_file = source;
  // A relative path is worked out from the place of the project file, so that the project and its
  // layers can be moved together.
  if (w.relative_paths) {
    const core::UnitFile* f = core::unit_file(w.qgs_unit);
    source = workspace_path(f ? full_layer_path(f->path()) : std::string(), source);
  }
  // The suffix is held to 8 characters: "(R) {12}" just fits, while "(R) {123}" loses its closing
  // brace. The geometry part stands in front and survives the cut, which map_layers needs to find
  // "(?)".
  std::string suffix = cat({core::trim(style->suffix), " {", int_text(k), "}"});
  if (suffix.size() > 8) suffix.resize(8);
  w.in_legend[ki] = true;
  // Applied to output layers only, and after the path has been settled; a blank letter means no
  // replacement.
  if (!is_input && core::exit_state().output_drive_letter != ' ')
    core::replace_drive_letter(source, std::string(1, core::exit_state().output_drive_letter));

  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  double r[3];
  // Three draws for each recorded layer, so its colours depend on how many layers were recorded
  // before it.
  for (double& v : r) v = uniform(w.colour_stream);
  auto channels = [&r](double base, double span, int c[3]) {
    for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(std::lround(base + span * r[i]));
  };
  int line_rgb[3], fill_rgb[3];
  // Line and fill share the same three draws and so have a related hue, with the line darker: a
  // draw of 0.4 gives 50 for the line and 132 for the fill. The ranges 0 to 125 and 50 to 255 stay
  // within a colour byte.
  channels(0.0, 125.0, line_rgb);
  channels(50.0, 205.0, fill_rgb);
  ProjectLayer entry;
  entry.position = k;
  entry.shape_type = shape_type;
  entry.is_input = is_input;
  entry.stem = std::string(core::trim(stem));
  entry.name = cat({core::trim(stem), " ", core::trim(suffix)});
  entry.source = core::path_native_separators(source);
  entry.data_file = data_file;
  entry.line_colour = colour(line_rgb);
  entry.fill_colour = colour(fill_rgb);
  w.project_layers.push_back(std::move(entry));
}

void gisCloseWorkspace(int /*log_unit*/) {
  WorkspaceFiles& w = workspace_files();
  close_if_open(w.wor_unit);
  // The two files are opened as a pair, so the unit of the .mif decides for both.
  if (w.input_mif_unit > 0) {
    close_if_open(w.input_mif_unit);
    close_if_open(w.input_mid_unit);
  }
  if (w.qgs_unit <= 0) return;

  UnitWriter out(w.qgs_unit);
  const ProjectProjection projection = project_projection();
  // The layers still being written show what they hold so far.
  for (auto& [unit, file] : core::unit_table().files)
    if (file) file->flush();
  // Has to follow the flush: mif_object_shapes reads the .mif files from disk, and objects still
  // in a buffer would be missed or make it fall back to all three kinds.
  const std::vector<MapLayer> layers = map_layers(w.project_layers);
  for (const MapLayer& m : layers) write_map_layer(out, m, projection);
  out.line(4, "</projectlayers>");
  out.line(4, "<layer-tree-group>");
  out.line(8, "<customproperties/>");
  // The states 1 and 3 select the group, whatever the sign they carry in the tracked list.
  write_tree_group(out, "Input Layers", 1, layers);
  write_tree_group(out, "Output Layers", 3, layers);
  out.line(4, "</layer-tree-group>");
  // Written only with WKT; otherwise the PROJ.4 entry in the properties is the project's only
  // projection. With WKT that entry is still written, but empty.
  if (!projection.wkt.empty()) {
    // Read by QGIS in place of the PROJ.4 entry below.
    out.line(4, "<projectCrs>");
    write_spatialrefsys(out, 8, projection);
    out.line(4, "</projectCrs>");
  }
  out.line(4, "<properties>");
  out.line(8, "<Paths>");
  // Must agree with how gisWriteHeader_qgs stored the sources, and so hangs on the same switch.
  out.line(12, w.relative_paths ? R"(<Absolute type="bool">false</Absolute>)"
                                : R"(<Absolute type="bool">true</Absolute>)");
  out.line(8, "</Paths>");
  out.line(8, "<SpatialRefSys>");
  out.line(12, cat({R"(<ProjectCRSProj4String type="QString">)", xml_escape(projection.proj4),
                    "</ProjectCRSProj4String>"}));
  out.line(12, R"(<ProjectionsEnabled type="int">1</ProjectionsEnabled>)");
  out.line(8, "</SpatialRefSys>");
  out.line(4, "</properties>");
  // The view opens on the 2D model, not on the extent of every layer: the labels of the
  // messages placed beside the model reach far beyond it.
  const GisSettings& gs = gis_settings();
  // The extent is written only when it has a width and a height; with equal or reversed limits the
  // canvas element is left out.
  if (gs.model_x_min < gs.model_x_max && gs.model_y_min < gs.model_y_max) {
    out.line(4, R"(<mapcanvas name="theMapCanvas" annotationsVisible="1">)");
    out.line(8, "<extent>");
    out.line(12, cat({"<xmin>", core::format_fixed(gs.model_x_min, 3), "</xmin>"}));
    out.line(12, cat({"<ymin>", core::format_fixed(gs.model_y_min, 3), "</ymin>"}));
    out.line(12, cat({"<xmax>", core::format_fixed(gs.model_x_max, 3), "</xmax>"}));
    out.line(12, cat({"<ymax>", core::format_fixed(gs.model_y_max, 3), "</ymax>"}));
    out.line(8, "</extent>");
    out.line(8, "<rotation>0</rotation>");
    out.line(4, "</mapcanvas>");
  }
  out.line(0, "</qgis>");
  // Comes after the last line, since the writer still points to the file. The unit is then zero,
  // so a repeated call, or a layer recorded later, leaves the finished project alone.
  close_if_open(w.qgs_unit);
}

}  // namespace kivran::gis
