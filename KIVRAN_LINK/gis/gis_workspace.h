#pragma once
// The run's workspace files, which list the GIS layers of the model: the MapInfo workspace
// (.wor), the input-layers MapInfo layer ("_input_layers.mif"/".mid") and the QGIS project
// (.qgs). The heads are written once at the start of the run, the bodies grow as layers are
// opened and receive objects, and the tails are written when the workspace is closed.

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kivran::gis {

// One GIS layer of the QGIS project, written out when the project is finished: by then a
// layer of mixed objects shows which kinds it holds.
struct ProjectLayer {
  int position = 0;     // in the tracked list
  int shape_type = 0;
  bool is_input = false;
  std::string stem, name, source;  // the name with its suffix; the source as the project reads it
  std::string data_file;           // the file as this run opens it
  std::string line_colour, fill_colour;
};

struct WorkspaceFiles {
  int wor_unit = 0;        // a file is written while its unit is above 0
  int qgs_unit = 0;
  int input_mif_unit = 0;
  int input_mid_unit = 0;
  bool relative_paths = true;             // "GIS PROJECT PATH FORMAT": RELATIVE or ABSOLUTE
  std::string projection_text;            // the model projection, kept by the first pass
  std::string output_extension = ".mif";  // of the GIS layers the engine writes
  std::string table_extension = ".tab";
  std::vector<bool> in_legend;            // per tracked layer, 1-based: its map layer is written
  std::vector<ProjectLayer> project_layers;  // the project's layers, in the order they were met
  std::mt19937 colour_stream{20111};      // symbol colours of the project's map layers
  WorkspaceFiles();
  void reset();
};
WorkspaceFiles& workspace_files();

// Resets the GIS library (layer table, tracked layers, record texts) and writes the heads
// of the workspace files. A blank workspace base writes no .wor/.qgs; a blank input-layers
// base, or output that is not MapInfo, writes no input-layers layer.
void gisWriteWorkspace(int log_unit, std::string_view run_title, std::string_view workspace_base,
                       std::string_view input_layers_base);

// The opening lines of a MapInfo workspace on an open unit, the last one "!Contains " and
// what the workspace lists; the engine's workspace and the modules' share them.
void write_wor_head(int unit, std::string_view contains);

// The map layer of a GIS layer in the QGIS project, written at its first object written
// (is_input false) or read (is_input true). shape_type: 0 MapInfo without a single
// geometry, 1 point, 3 line, 5 region, 8 multipoint. A MapInfo layer without a single
// geometry is one map layer per kind of object it holds (all three for a layer still being
// written), each of its geometry, so that QGIS draws every object with the layer's style.
void gisWriteHeader_qgs(int id, int shape_type, bool is_input);

// Closes the .wor and input-layers files and writes the tail of the QGIS project (its layer
// tree of input and output layers, paths, projection). Safe to call again: a finished file is not touched twice.
void gisCloseWorkspace(int log_unit);

// Text for XML element content and attribute values.
std::string xml_escape(std::string_view text);

// How a projection text is written into the project.
struct ProjectProjection {
  std::string wkt;    // well-known text, when one is known
  std::string proj4;  // a PROJ.4 string, when the model gives one
};
// The WKT or PROJ.4 form of the model projection. A MapInfo CoordSys text is never used
// as either; the WKT then comes from the model's projection file, when there is one.
ProjectProjection project_projection();

}  // namespace kivran::gis
