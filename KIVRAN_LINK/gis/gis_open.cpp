/*
 * Takes the lowest free slot of the layer table, picks the format from the file extension and
 * opens the files behind the layer, leaving their units in the slot. OpenGIS drives this: a
 * MapInfo pair goes through OpenmifFile, each shapefile set through OpenshpFile, and a CSV file is
 * opened directly as an attribute unit. For input layers the projection is compared with the
 * model's while the files are being opened, and the settings decide whether a difference stops the
 * run or only warns. The slot is marked open as the last step, so an open that ends early leaves
 * it free for the next layer.
 */
#include "gis/gis_open.h"

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/save_date.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/mif_header.h"
#include "gis/mif_reader.h"
#include "gis/prj_projection.h"

namespace kivran::gis {

namespace {

// Modes arrive blank-padded to two characters, so "I " and "I" both count as input. The binary
// modes "BI" and "BO" match neither test; they are chosen further down and go only to open_unit.
bool is_input(std::string_view mode) { return core::trim(mode) == "I"; }
bool is_output(std::string_view mode) { return core::trim(mode) == "O"; }
bool exists(std::string_view name) { return core::find_input_path(name).has_value(); }

constexpr std::string_view kProjectionHint =
    "Use \"GIS Projection Check == WARNING\" to change message to a WARNING.";

// The projection check of an input .mif: its CoordSys line against the MI projection text.
void check_mif_projection(int mif_unit) {
  const GisSettings& s = gis_settings();
  bool found = false;
  const std::string line = mif_find_coordsys_line(mif_unit, &found);
  // The search has read into the header, so the unit goes back to its start for whoever reads the
  // layer next, whether or not a line was found.
  if (core::UnitFile* f = core::unit_file(mif_unit)) f->rewind();
  if (!found) {
    // Without a CoordSys line there is nothing to compare.
    gis_message(1, "WARNING 0306 - Problems finding CoordSys line in .mif file.");
    return;
  }
  // Both sides pass through the same normalisation, and the bounds are dropped from both or from
  // neither, so that differences in spelling alone do not count as a different projection.
  std::string layer = mif_normalise_coordsys(line);
  std::string model = mif_normalise_coordsys(s.mi_projection_text);
  if (s.projection_ignore_bounds) {
    layer = mif_coordsys_without_bounds(layer);
    model = mif_coordsys_without_bounds(model);
  }
  if (core::trim_right(layer) == core::trim_right(model)) return;
  if (s.projection_check_error) {
    gis_fatal_located(
        "ERROR 0305 - Projection of .mif file is different to that specified by the MI Projection == command.",
        kProjectionHint, 0);
  }
  gis_message_located(
      0, "WARNING 0305 - Projection of .mif file is different to that specified by the MI Projection == command.");
}

// The projection check of an input shapefile set against the SHP projection.
void check_shp_projection(const std::string& prj_name, ShpFileGroup& shp) {
  const GisSettings& s = gis_settings();
  core::open_unit(shp.prj_unit, "I ", prj_name, 1);
  std::string line;
  bool ok = false;
  if (core::UnitFile* f = core::unit_file(shp.prj_unit)) ok = f->read_line(line);
  core::close_unit(shp.prj_unit);
  // The unit was needed for one line only. Zero keeps the file group from referring to a unit that
  // is already closed.
  shp.prj_unit = 0;
  if (!ok || core::str_is_blank(line)) gis_fatal("ERROR 0420 - Could not read projection line in .prj file.");
  // The cut comes before the trim, so leading blanks use up part of the permitted length.
  if (line.size() > static_cast<std::size_t>(kPrjTextLength)) line.resize(kPrjTextLength);
  line = core::str_adjustl_trim(core::str_upper(line));
  bool match = false;
  // Method 2 parses the line and compares projections through prjEqual; other methods compare
  // plain text. The file's line is in upper case by now while the setting only has its blanks
  // trimmed, so for a text match the setting must already hold upper case.
  if (s.shp_projection_check_method == 2) {
    PrjFile local;
    prjReadProjection(line, local);
    match = prjEqual(s.model_projection, local);
    prjRelease(local);
  } else {
    match = core::trim_right(line) == core::trim_right(core::trim_left(s.shp_projection_text));
  }
  if (match) return;
  if (s.projection_check_error) {
    gis_fatal(
        "ERROR 0305 - Projection of .shp file is different to that specified by the SHP Projection == command.",
        kProjectionHint);
  }
  gis_message(0, "WARNING 0305 - Projection of .shp file is different to that specified by the SHP Projection == command.");
}

// Opens one output set per letter, each in its own group of the slot: "PLR" for roads.shp gives
// roads_P.shp, roads_L.shp and roads_R.shp in groups 1, 2 and 3. The letter itself becomes the
// suffix, so its case carries over into the file name.
void open_output_shp_letters(int id, std::string_view file_name, std::string_view letters) {
  GisLayer& layer = gis_layer_table()[id];
  for (char c : core::trim(letters)) {
    int group = 0;
    int type = 0;
    switch (c) {
      case 'P': case 'p': group = 1; type = 1; break;
      case 'L': case 'l': group = 2; type = 3; break;
      case 'R': case 'r': group = 3; type = 5; break;
      default: gis_internal_error("[OpenshpFileType]");
    }
    layer.shp[static_cast<std::size_t>(group)].shape_type = type;
    OpenshpFile(file_name, std::string_view(&c, 1), layer.dbf[static_cast<std::size_t>(group)],
                layer.shp[static_cast<std::size_t>(group)], "O ", false);
  }
}

}  // namespace

// The comparison is case-sensitive, so the caller passes the extension in lower case, as OpenGIS
// does. A name without extension counts as MapInfo, and .dbf and .csv are accepted only when
// attributes alone are wanted.
int gisCheckFileFormat(std::string_view extension, bool attribute_only) {
  const std::string_view ext = core::trim_right(extension);
  if (ext == ".mif" || ext == ".mid" || ext.empty()) return kKindMapInfo;
  if (ext == ".shp") return kKindShapefile;
  if (attribute_only && ext == ".dbf") return kKindShapefile;
  if (attribute_only && ext == ".csv") return kKindCsv;
  gis_fatal(cat({"ERROR 0252 - ", core::trim(ext), " is not a supported GIS file format."}));
}

int OpenGIS(std::string_view file_name, std::string_view geometry_letters, std::string_view mode,
            bool attribute_only) {
  const std::string name = core::path_native_separators(core::trim(file_name));
  gis_console_and_log(cat({"Opening GIS Layer: ", name}));
  LayerTable& table = gis_layer_table();
  int id = 0;
  // Ids run from 1, which leaves 0 free to mean that no slot was found. A closed layer's id is
  // handed out again.
  for (int k = 1; k <= kMaxGisLayers; ++k) {
    if (!table[k].open) {
      id = k;
      break;
    }
  }
  if (id == 0) {
    gis_fatal(cat({"ERROR 0251 - Cannot have more than ", gis_int_text(kMaxGisLayers),
                   " GIS layers open at once."}));
  }
  gis_console_and_log(cat({"GIS Layer assigned ID of ", gis_int_text(id)}));
  gisInitialiseLayer(id);
  GisLayer& layer = table[id];
  std::string ext = core::file_extension_lower(core::trim(file_name));
  if (ext.size() > 16) ext.resize(16);
  layer.kind = gisCheckFileFormat(ext, attribute_only);
  if (is_input(mode)) {
    layer.output = false;
  } else if (is_output(mode)) {
    layer.output = true;
  } else {
    gis_internal_error("[OpenGIS]");
  }
  gis_track_layer(id, core::trim(file_name), layer.output);

  const std::string_view open_mode = layer.output ? "O " : "I ";
  if (layer.kind == kKindMapInfo) {
    OpenmifFile(file_name, layer.mif.mif_unit, layer.mif.mid_unit, open_mode, attribute_only);
    const std::string_view letters = core::trim(geometry_letters);
    layer.mif.shape_type = 0;
    // Only a single letter fixes the shape type: "L" gives 3, while "PLR" or an empty text leaves
    // 0.
    if (layer.output && letters.size() == 1) {
      switch (letters[0]) {
        case 'P': case 'p': layer.mif.shape_type = 1; break;
        case 'L': case 'l': layer.mif.shape_type = 3; break;
        case 'R': case 'r': layer.mif.shape_type = 5; break;
        default: break;
      }
    }
  } else if (layer.kind == kKindShapefile) {
    // Output with geometry may need several sets, one per letter. Input and attribute-only layers
    // have a single set, kept in group 1, with the letters used as a name suffix.
    if (layer.output && !attribute_only) {
      open_output_shp_letters(id, file_name, geometry_letters);
    } else if (!OpenshpFile(file_name, geometry_letters, layer.dbf[1], layer.shp[1], open_mode,
                            attribute_only)) {
      // A missing input set is an answer to the caller, not an error. The slot was never marked
      // open, so the next call can take it.
      layer.kind = kKindNone;
      return 0;
    }
  } else if (layer.kind == kKindCsv) {
    // A CSV layer has no geometry unit. Its file sits on the .mid unit and the kind is changed to
    // MapInfo, so later code handles it as an attribute-only MapInfo layer.
    layer.mif.mif_unit = 0;
    core::open_unit(layer.mif.mid_unit, open_mode, core::trim(file_name), 1);
    layer.kind = kKindMapInfo;
  } else {
    gis_internal_error("[gisOpenLayer]");
  }
  layer.open = true;
  layer.file_name = std::string(core::trim(file_name));
  return id;
}

void OpenmifFile(std::string_view file_name, int& mif_unit, int& mid_unit, std::string_view mode,
                 bool attribute_only) {
  const GisSettings& s = gis_settings();
  for (;;) {
    mif_unit = 0;
    mid_unit = 0;
    std::string work = core::str_adjustl_trim(file_name);
    std::string attribute_name;
    bool date_check_applies = false;
    if (!attribute_only) {
      const std::string ext = core::file_extension_lower(work);
      // Only the two MapInfo extensions are removed. A name such as roads.v2 keeps its ending and
      // becomes roads.v2.mif.
      if (ext == ".mif" || ext == ".mid") work = core::path_without_extension(work);
      core::open_unit(mif_unit, mode, work + ".mif", 80);
      if (is_input(mode) && !core::str_is_blank(s.mi_projection_text)) check_mif_projection(mif_unit);
      attribute_name = work + ".mid";
      date_check_applies = true;
    } else {
      attribute_name = work;
      // With attributes only, the name is used as given, and the save date is checked only if it
      // is a .mid file.
      date_check_applies = core::file_extension_lower(work) == ".mid";
    }
    core::open_unit(mid_unit, mode, attribute_name, 80);
    if (!(is_input(mode) && s.mi_save_date_check && date_check_applies)) return;
    // The companion has the attribute file's name with the configured extension: roads.mid and a
    // setting of ".tab" give roads.tab.
    const std::string companion =
        cat({core::path_without_extension(attribute_name), core::trim(s.mi_save_date_extension)});
    if (core::check_gis_save_date(attribute_name, companion, mif_unit, mid_unit,
                                  s.mi_save_date_error, s.gis_log_unit))
      return;
    // The user re-exported the layer: open the new files.
  }
}

bool OpenshpFile(std::string_view file_name, std::string_view geometry_letters, DbfFileGroup& dbf,
                 ShpFileGroup& shp, std::string_view mode, bool attribute_only) {
  // These units are cleared before anything can fail, so a return of false leaves no stale unit
  // from an earlier use of the group.
  dbf.dbf_unit = 0;
  shp.shp_unit = shp.shp_be_unit = shp.shx_unit = shp.shx_be_unit = 0;
  shp.indexed = false;
  std::string suffix(core::trim(geometry_letters));
  if (suffix.size() > 8) suffix.resize(8);
  if (!is_input(mode) && !is_output(mode)) gis_internal_error("[OpenshpFile]");
  const std::string_view expected = attribute_only ? ".dbf" : ".shp";
  if (core::file_extension_lower(core::trim(file_name)) != expected)
    gis_fatal(cat({"ERROR 0426 - ", expected, " file not specified."}));

  std::string shp_name(core::trim(file_name));
  if (!attribute_only) {
    if (is_input(mode)) {
      // With a suffix P, roads.shp is looked up as roads_P.shp, and its absence returns false
      // before any file is opened. Without a suffix the name is opened as it stands.
      if (!suffix.empty()) {
        shp_name = cat({core::path_without_extension(core::trim(file_name)), "_", suffix, ".shp"});
        if (!exists(shp_name)) return false;
      }
    } else {
      if (suffix.empty()) gis_internal_error("[OpenshpFileO]");
      shp_name = cat({core::path_without_extension(core::trim(file_name)), "_", suffix, ".shp"});
    }
    const std::string stem = core::path_without_extension(shp_name);
    const std::string prj_name = stem + ".prj";
    // The check needs both a configured projection and a .prj file; if either is absent the set is
    // opened with no comparison.
    if (is_input(mode) && !core::str_is_blank(gis_settings().shp_projection_text) && exists(prj_name))
      check_shp_projection(prj_name, shp);
    const std::string shx_name = stem + ".shx";
    shp.shp_name = shp_name;
    if (is_input(mode)) {
      if (exists(shx_name)) {
        core::open_unit(shp.shp_unit, "BI", shp_name, 1);
        core::open_unit(shp.shx_be_unit, "BI", shx_name, 1);
        shp.indexed = true;
        shp.shx_name = shx_name;
      } else {
        gis_message(0, "No .shx file found.  Sequential reading of .shp file being used.");
        core::open_unit(shp.shp_unit, "BI", shp_name, 1);
      }
    } else {
      // One handle per file with explicit byte order; "BO" replaces an older, longer file.
      core::open_unit(shp.shp_unit, "BO", shp_name, 1);
      core::open_unit(shp.shx_be_unit, "BO", shx_name, 1);
      shp.shx_name = shx_name;
      // The .prj file is created only when there is projection text to put in it, and its unit
      // stays open in the group.
      if (!core::str_is_blank(gis_settings().output_projection_text))
        core::open_unit(shp.prj_unit, "O ", prj_name, 1);
    }
  }
  // The stem comes from shp_name, which by now carries any suffix, so roads_P.shp is paired with
  // roads_P.dbf. For an attribute-only open it is still the given .dbf name.
  dbf.dbf_name = core::path_without_extension(shp_name) + ".dbf";
  core::open_unit(dbf.dbf_unit, is_input(mode) ? "BI" : "BO", dbf.dbf_name, 1);
  return true;
}

}  // namespace kivran::gis
