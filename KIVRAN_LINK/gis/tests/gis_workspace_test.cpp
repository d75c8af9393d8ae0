/*
 * Drives the GIS workspace writer in a test folder and checks the .wor, .qgs and input layer files
 * it leaves there. A test puts its options in the library's settings, starts the workspace, opens
 * layers and writes objects, closes them, and then reads the project text back from disk. The
 * Workspace fixture holds these steps, and the parameterised classes built on it run one test body
 * over a table of cases. The settings, the layer table and the tracked layer list belong to the
 * library, not to the fixture: starting a workspace resets the table and the list but keeps the
 * settings made before it.
 */
#include "gis/gis_workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "gis/gis_close.h"
#include "gis/gis_tracking.h"
#include "gis2_test_support.h"

namespace kivran::testing {
namespace {

// The adjacent literals join into one line of WKT. It serves both as the model's projection and as
// the text of a projection file, and its quotes must come out as &quot; in the project.
constexpr const char* kWkt =
    R"(PROJCS["GDA94 / MGA zone 56",GEOGCS["GDA94",DATUM["Geocentric_Datum_of_Australia_1994",)"
    R"(SPHEROID["GRS 1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],)"
    R"(PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",153],)"
    R"(PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",10000000],)"
    R"(UNIT["metre",1]])";

// Goes through the text once from left to right and never rescans what it has produced, so
// "&amp;lt;" becomes "&lt;" and not "<". An ampersand that starts none of the five names is copied
// as it stands.
std::string xml_unescape(std::string_view s) {
  constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool entity = false;
    for (const auto& [name, c] : kEntities) {
      // Near the end of the text substr returns a shorter view, which compares unequal, so a
      // cut-off entity cannot read past the end.
      if (s.substr(i, name.size()) == name) {
        out += c;
        i += name.size();
        entity = true;
        break;
      }
    }
    if (!entity) out += s[i++];
  }
  return out;
}

class Workspace : public GisServicesTest {
 protected:
  // The two bases differ on purpose: the .wor and .qgs go under log/, the input layer .mif and
  // .mid under check/. Checks on relative paths rely on the project lying one folder below the
  // test folder.
  void start_workspace() { gis::gisWriteWorkspace(0, "run1", path("log/run1"), path("check/run1")); }
  std::string project() { return read_text(dir_ / "log/run1.qgs"); }
  // Hides the base fixture's function to give each output layer here the same two columns.
  int open_output(const std::string& name, const std::string& letters) {
    return GisServicesTest::open_output(name, letters, {{"ID", "Char", 12}, {"Value", "Float", 0}});
  }
  // A whole project with one layer holding one point.
  void project_with_one_point(const std::string& name, const std::string& letters) {
    start_workspace();
    int id = open_output(name, letters);
    write_point(id, 1.0, 1.0);
    // Closing sets the caller's id to 0, so a test that needs the layer's table entry must look at
    // it before this call.
    gis::gisCloseLayer(id);
    gis::gisCloseWorkspace(0);
  }
  void write_square(int id) {
    gis::GisObject obj;
    obj.is_region = true;
    // The ring repeats its first vertex to close itself and runs clockwise, the order a shapefile
    // uses for an outer ring.
    write_object(id, obj, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
  }
  // The project of a run with an input layer that delivered objects, one that did not, and
  // two output layers.
  void write_run_project() {
    // Set before the start, because the projection has to be known when the project is written;
    // the start does not clear it.
    gis::workspace_files().projection_text = kWkt;
    start_workspace();
    const int roads = open_roads_input("gis");
    gis::gisWriteHeader_qgs(roads, 0, true);  // as the reader does at the first object read
    // This layer is opened and never read, so it takes no position: roads gets {1} and the two
    // output layers get {2} and {3}.
    const int unread = gis::OpenGIS(path("gis/roads.mid"), "", "I ", true);
    // The ampersand and angle brackets in the name force XML escaping in the data source and in
    // the layer name.
    const int labels = open_output("check/roads & <rivers>.mif", "");
    write_point(labels, 1.0, 2.0);
    write_point(labels, 3.0, 4.0);
    // This layer gets a point and a region, yet the project lists it once, by its points, which
    // keeps the data sources at three.
    const int checks = open_output("check/run1_zpt_check.shp", "PR");
    write_point(checks, 5.0, 6.0);
    write_square(checks);
    ASSERT_EQ(gis::gis_layer_table()[unread].input_layer_ref, -1);
    bool closed = false;
    // No gisCloseWorkspace follows, and the callers read a finished project, so closing all layers
    // must also end the project file.
    gis::gisCloseAllLayers(closed);
  }
  // The <tag>...</tag> texts of the project, in order.
  std::vector<std::string> elements(const std::string& tag) {
    std::vector<std::string> found;
    // The pattern takes plain text content only: a tag with attributes or with child elements does
    // not match. Escaped brackets such as &lt; contain no "<" and so pass.
    const std::regex re("<" + tag + ">([^<]*)</" + tag + ">");
    // The iterator keeps pointers into both the text and the regex, so each needs a named variable
    // that outlives the loop; iterating over project() directly would leave it dangling.
    const std::string text = project();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
      found.push_back((*it)[1]);
    return found;
  }
};

TEST_F(Workspace, HeadsOfTheThreeFiles) {
  start_workspace();
  gis::gisCloseWorkspace(0);
  EXPECT_EQ(read_lines(dir_ / "log/run1.wor"),
            (std::vector<std::string>{"!Workspace", "!Version 600", "!Charset WindowsLatin1",
                                      "!Contains GIS input layers from KIVRAN simulation run1"}));
  const auto qgs = read_lines(dir_ / "log/run1.qgs");
  ASSERT_GE(qgs.size(), 3u);
  EXPECT_EQ(qgs[0], R"(<qgis projectname="KIVRAN" version="3.22.16">)");
  // The title is the base path as passed to gisWriteWorkspace, with its folder and without an
  // extension.
  EXPECT_EQ(qgs[1], "    <title>" + path("log/run1") + "</title>");
  EXPECT_EQ(qgs[2], R"(    <projectlayers layercount="?">)");
  EXPECT_EQ(read_lines(dir_ / "check/run1_input_layers.mif"),
            (std::vector<std::string>{"Version 300", "Charset \"WindowsLatin1\"", "Delimiter \",\"", "Columns 3",
                                      "  ID Integer", "  Open_ID Integer", "  Layer Char(254)", "Data", ""}));
}

// One way of starting a workspace and the files expected from it. An empty base stands for a base
// that is not given.
struct FilesCase {
  const char* name;
  const char* workspace_base;
  const char* input_base;
  const char* output_extension;
  bool wor_and_qgs;
  bool input_layers;
};

class WorkspaceFiles : public Workspace, public ::testing::WithParamInterface<FilesCase> {};

TEST_P(WorkspaceFiles, WrittenAsTheBasesAndFormatAsk) {
  const FilesCase& c = GetParam();
  // Whatever the library held before is reset.
  gis::gis_layer_table()[5].open = true;
  bool stored = false;
  // Gives the list an entry, so that the count of 0 checked below can only come from the reset.
  gis::add_tracked_layer("old", gis::kTrackedNewInput, stored);
  gis::workspace_files().output_extension = c.output_extension;
  // An empty base must stay empty; path("") would turn it into a real location and the writer
  // would take it as given.
  const auto base = [this](const char* b) { return *b ? path(b) : std::string(); };
  gis::gisWriteWorkspace(0, "run1", base(c.workspace_base), base(c.input_base));
  gis::gisCloseWorkspace(0);

  EXPECT_FALSE(gis::gis_layer_table()[5].open);
  EXPECT_EQ(gis::tracked_layer_list().count, 0);
  EXPECT_EQ(fs::exists(dir_ / "log/run1.wor"), c.wor_and_qgs);
  EXPECT_EQ(fs::exists(dir_ / "log/run1.qgs"), c.wor_and_qgs);
  EXPECT_EQ(fs::exists(dir_ / "check/run1_input_layers.mif"), c.input_layers);
  EXPECT_EQ(fs::exists(dir_ / "check/run1_input_layers.mid"), c.input_layers);
}

// The input layer pair needs both its base and .mif output: with .shp it is missing although the
// base is given, and with an empty base it is missing although the format is .mif. With both bases
// empty no file is written, but the reset still takes place.
INSTANTIATE_TEST_SUITE_P(
    Workspace, WorkspaceFiles,
    ::testing::Values(FilesCase{"MapInfoOutput", "log/run1", "check/run1", ".mif", true, true},
                      FilesCase{"ShapefileOutput", "log/run1", "check/run1", ".shp", true, false},
                      FilesCase{"CheckFilesOff", "log/run1", "", ".mif", true, false},
                      FilesCase{"MeshImportOnlyResets", "", "", ".mif", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Compared with tests/data/gis2/project.qgs (the test folder written as @DIR@). To
// regenerate it after a reviewed change, run the test with KIVRAN_REGENERATE_GOLDEN=1 and
// review the diff of the data file.
TEST_F(Workspace, ProjectOfARun) {
  write_run_project();
  std::string text = project();
  // The search starts from the beginning after each replacement and ends once the folder's path no
  // longer occurs, which holds because "@DIR@" does not contain it.
  for (std::size_t at; (at = text.find(dir_.string())) != std::string::npos;)
    text.replace(at, dir_.string().size(), "@DIR@");
  const fs::path golden = data_dir() / "gis2/project.qgs";
  // When regenerating, the file is written before the comparison, so the text is compared with
  // itself and passes; a change then shows only in the diff.
  if (std::getenv("KIVRAN_REGENERATE_GOLDEN")) write_text(golden, text);
  EXPECT_EQ(text, read_text(golden));

  // Without xmllint the well-formedness check is left out and the rest of the test still counts.
  if (have_program("xmllint")) {
    const std::string cmd = "xmllint --noout '" + (dir_ / "log/run1.qgs").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Every data source opens from the project's folder; a layer of mixed objects is read by
  // the geometry of each kind of object it holds.
  const auto sources = elements("datasource");
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(xml_unescape(sources[0]), "../gis/roads.mif|geometrytype=LineString");
  EXPECT_EQ(xml_unescape(sources[1]), "../check/roads & <rivers>.mif|geometrytype=Point");
  for (const std::string& escaped : sources) {
    std::string s = xml_unescape(escaped);
    // Drops the geometry suffix to leave a file name. A source without "|" is kept whole, since
    // find then returns npos and substr takes everything.
    s = s.substr(0, s.find('|'));
    EXPECT_EQ(s.rfind("../", 0), 0u) << s;
    // Resolved from log/, the project's own folder: "../gis/roads.mif" leads back to gis/roads.mif
    // in the test folder.
    EXPECT_TRUE(fs::exists(dir_ / "log" / s)) << s;
  }
}

// The tool modellers open the project with: every layer valid with its objects, in its
// layer-tree group, in the model's projection. Skipped where QGIS is not installed.
TEST_F(Workspace, QgisOpensTheProject) {
  // The probe imports the module in the same interpreter that runs the script below, so a missing
  // Python and a missing QGIS binding both skip the test.
  if (std::system("QT_QPA_PLATFORM=offscreen /usr/bin/python3 -c 'import qgis.core' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "QGIS is not installed";
  write_run_project();
  const std::string report = run_command("QT_QPA_PLATFORM=offscreen /usr/bin/python3 '" +
                                         (data_dir() / "gis2/open_project.py").string() + "' '" +
                                         path("log/run1.qgs") + "'");
  // EPSG:28356 is the code of GDA94 / MGA zone 56, the projection in kWkt, so QGIS has recognised
  // the WKT and not merely stored it.
  EXPECT_NE(report.find("project EPSG:28356"), std::string::npos) << report;
  EXPECT_NE(report.find("layer roads (L) {1} valid 1"), std::string::npos) << report;
  EXPECT_NE(report.find("layer roads & <rivers> (P) {2} valid 2"), std::string::npos) << report;
  EXPECT_NE(report.find("layer run1_zpt_check (P) {3} valid 1"), std::string::npos) << report;
  EXPECT_NE(report.find("group Input Layers: roads (L) {1}"), std::string::npos) << report;
  EXPECT_NE(report.find("group Output Layers: roads & <rivers> (P) {2}|run1_zpt_check (P) {3}"),
            std::string::npos)
      << report;
}

TEST_F(Workspace, LargePositionsKeepSeventeenDigitsAndCutTheName) {
  start_workspace();
  bool stored = false;
  // Fills positions 1 to 122 under distinct names, so the layer opened next takes position 123.
  for (int k = 1; k < 123; ++k) gis::add_tracked_layer("layer" + std::to_string(k), gis::kTrackedNewInput, stored);
  int id = open_output("check/run1_sac_check.shp", "P");
  ASSERT_EQ(gis::gis_layer_table()[id].input_layer_ref, 123);
  write_point(id, 1.0, 1.0);
  gis::gisCloseLayer(id);
  gis::gisCloseWorkspace(0);
  EXPECT_EQ(elements("id"), std::vector<std::string>{"00000000000000123"});
  // With a three-digit position the closing brace is cut off: {123} ends as "{123", while
  // one-digit positions such as {1} keep theirs. The id above has room for 17 digits and is padded
  // with zeros.
  EXPECT_EQ(elements("layername"), std::vector<std::string>{"run1_sac_check (P) {123"});
  EXPECT_NE(project().find(R"(<layer-tree-layer id="00000000000000123")"), std::string::npos);
}

TEST_F(Workspace, SecondLayerOnTheSameFileAndLayersWithoutObjectsAreNotListed) {
  start_workspace();
  const int first = open_roads_input("gis");
  gis::gisWriteHeader_qgs(first, 0, true);
  // Opens the file that the first layer already holds. Both layers report objects, so only the
  // repeated file can keep this one out of the project.
  const int second = gis::OpenGIS(path("gis/roads.mif"), "", "I ", false);
  gis::gisWriteHeader_qgs(second, 0, true);
  open_output("check/run1_empty.mif", "");
  bool closed = false;
  gis::gisCloseAllLayers(closed);
  EXPECT_EQ(elements("layername"), std::vector<std::string>{"roads (L) {1}"});
  const std::string text = project();
  const auto output_group = text.find(R"(name="Output Layers")");
  ASSERT_NE(output_group, std::string::npos);
  // The search runs from the output group to the end of the text, so it also proves that the group
  // is written but stays empty.
  EXPECT_EQ(text.find("<layer-tree-layer ", output_group), std::string::npos);
}

TEST_F(Workspace, AbsolutePathSetting) {
  gis::workspace_files().relative_paths = false;
  start_workspace();
  int id = open_output("check/run1_po.shp", "L");
  gis::GisObject line;
  line.is_pline = true;
  write_object(id, line, {{0, 0}, {5, 5}});
  gis::gisCloseLayer(id);
  gis::gisCloseWorkspace(0);
  // The _L comes from the geometry letter: an output opened as run1_po.shp with "L" is the file
  // run1_po_L.shp.
  EXPECT_EQ(elements("datasource"), std::vector<std::string>{path("check/run1_po_L.shp")});
  EXPECT_NE(project().find(R"(<Absolute type="bool">true</Absolute>)"), std::string::npos);
}

TEST_F(Workspace, SecondCloseWritesNothing) {
  start_workspace();
  gis::gisCloseWorkspace(0);
  const std::string once = project();
  // The closing tag and its line end are eight characters, so this shows the project was complete
  // after the first close.
  EXPECT_EQ(once.substr(once.size() - 8), "</qgis>\n");
  gis::gisCloseWorkspace(0);
  EXPECT_EQ(project(), once);
  EXPECT_EQ(gis::workspace_files().qgs_unit, 0);
  EXPECT_EQ(gis::workspace_files().wor_unit, 0);
}

struct StyleCase {
  const char* name;
  const char* file;  // under check/
  const char* letters;
  // A function rather than an object, so each case starts from a fresh GisObject with just its own
  // kind flag set.
  gis::GisObject (*object)();
  const char* geometry;   // the maplayer's geometry attribute ("" none)
  const char* classes;    // the symbol-layer classes in order, blank-separated
};

gis::GisObject point_object() {
  gis::GisObject o;
  o.is_point = true;
  return o;
}
gis::GisObject line_object() {
  gis::GisObject o;
  o.is_pline = true;
  return o;
}
gis::GisObject region_object() {
  gis::GisObject o;
  o.is_region = true;
  return o;
}

class MapLayerStyles : public Workspace, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(MapLayerStyles, ChosenByNameAndGeometry) {
  const StyleCase& c = GetParam();
  start_workspace();
  int id = open_output(std::string("check/") + c.file, c.letters);
  gis::GisObject obj = c.object();
  write_object(id, obj, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
  gis::gisCloseLayer(id);
  gis::gisCloseWorkspace(0);

  const std::string text = project();
  // The raw string needs the delimiter re because the pattern itself contains )" which would end a
  // plain raw literal.
  const std::regex geometry_re(R"re(<maplayer [^>]*geometry="([A-Za-z]+)")re");
  std::smatch m;
  const bool has_geometry = std::regex_search(text, m, geometry_re);
  EXPECT_EQ(has_geometry ? m[1].str() : std::string(), c.geometry);
  std::string classes;
  const std::regex class_re(R"re(<layer pass="0" class="([A-Za-z]+)")re");
  // Collects the classes in the order of the text, so nested markers count too: a line layer gives
  // "SimpleLine MarkerLine SimpleMarker".
  for (auto it = std::sregex_iterator(text.begin(), text.end(), class_re); it != std::sregex_iterator(); ++it)
    classes += (classes.empty() ? "" : " ") + (*it)[1].str();
  EXPECT_EQ(classes, c.classes);
  if (have_program("xmllint")) {
    const std::string cmd = "xmllint --noout '" + (dir_ / "log/run1.qgs").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

// The two point shapefiles differ in their names alone, yet sac.shp is drawn with SimpleMarker and
// run1_grd_check.shp with SimpleFill, so the name selects the style there.
INSTANTIATE_TEST_SUITE_P(
    Workspace, MapLayerStyles,
    ::testing::Values(
        StyleCase{"MapInfoWithoutGeometryLetter", "labels.mif", "", point_object, "Point", "SimpleMarker"},
        StyleCase{"Points", "sac.shp", "P", point_object, "Point", "SimpleMarker"},
        StyleCase{"Lines", "po.shp", "L", line_object, "Line", "SimpleLine MarkerLine SimpleMarker"},
        StyleCase{"Regions", "zsh.shp", "R", region_object, "Polygon",
                  "SimpleFill MarkerLine MarkerLine SimpleMarker SimpleMarker"},
        StyleCase{"NetworkLines", "run1_nwk_C.shp", "L", line_object, "Line", "SimpleLine MarkerLine SimpleMarker"},
        StyleCase{"GridCheckPointsAreFilled", "run1_grd_check.shp", "P", point_object, "Point", "SimpleFill"}),
    [](const auto& info) { return std::string(info.param.name); });

// A MapInfo layer of mixed objects is a map layer per kind of object it holds, each read by
// its geometry and drawn with the layer's colours, as QGIS 3 draws a map layer.
TEST_F(Workspace, MapInfoWithoutGeometryLetterIsAMapLayerPerKindOfObject) {
  start_workspace();
  int id = open_output("check/labels.mif", "");
  write_point(id, 1.0, 1.0);
  gis::GisObject line = line_object();
  write_object(id, line, {{0, 0}, {5, 5}});
  gis::gisCloseLayer(id);
  gis::gisCloseWorkspace(0);
  const std::string text = project();
  EXPECT_EQ(text.find("<singlesymbol>"), std::string::npos);
  EXPECT_EQ(text.find("<legend>"), std::string::npos);
  EXPECT_EQ(elements("datasource"), (std::vector<std::string>{"../check/labels.mif|geometrytype=Point",
                                                              "../check/labels.mif|geometrytype=LineString"}));
  // Both map layers carry {1} because the position belongs to the file's layer. Their ids
  // therefore need the added _P and _L to stay distinct, in the map layers and in the layer tree
  // alike.
  EXPECT_EQ(elements("layername"), (std::vector<std::string>{"labels (P) {1}", "labels (L) {1}"}));
  EXPECT_EQ(elements("id"), (std::vector<std::string>{"00000000000000001_P", "00000000000000001_L"}));
  for (const char* id : {"00000000000000001_P", "00000000000000001_L"})
    EXPECT_NE(text.find(std::string(R"(<layer-tree-layer id=")") + id + "\""), std::string::npos) << id;
}

struct ProjectionCase {
  const char* name;
  const char* model_text;
  const char* projection_file_text;
  const char* layer_srs;  // the element inside spatialrefsys
};

class ProjectProjections : public Workspace, public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(ProjectProjections, WrittenAsWktOrProj4NeverAsCoordSys) {
  const ProjectionCase& c = GetParam();
  gis::workspace_files().projection_text = c.model_text;
  gis::gis_settings().gis_projection_text = c.projection_file_text;
  project_with_one_point("check/pts.shp", "P");
  const std::string text = project();
  EXPECT_EQ(text.find("Earth Projection"), std::string::npos);
  EXPECT_NE(text.find(c.layer_srs), std::string::npos) << text;
  // The expected element tells which form the case wants: a WKT projection must also set the
  // project's own projectCrs, and the proj4 cases must not have one.
  const bool wkt = std::string(c.layer_srs).starts_with("<wkt>");
  EXPECT_EQ(text.find("<projectCrs>") != std::string::npos, wkt);
}

// A CoordSys line cannot go into the project, so the projection file's WKT takes its place, or an
// empty proj4 element when there is no such file. WKT and proj4 text from the model are used
// directly.
INSTANTIATE_TEST_SUITE_P(
    Workspace, ProjectProjections,
    ::testing::Values(
        ProjectionCase{"ModelWkt", kWkt, "", "<wkt>PROJCS[&quot;GDA94 / MGA zone 56&quot;,GEOGCS["},
        ProjectionCase{"CoordSysWithProjectionFile", R"(CoordSys Earth Projection 8, 116, "m", 153, 0, 0.9996, 500000, 10000000)",
                       kWkt, "<wkt>PROJCS[&quot;GDA94"},
        ProjectionCase{"CoordSysAlone", R"(CoordSys Earth Projection 8, 116, "m", 153)", "", "<proj4></proj4>"},
        ProjectionCase{"Proj4", "+proj=utm +zone=56 +south +ellps=GRS80 +units=m", "",
                       "<proj4>+proj=utm +zone=56 +south +ellps=GRS80 +units=m</proj4>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Workspace, UnknownShapeTypeEndsTheRun) {
  start_workspace();
  const int id = open_roads_input("gis");
  // The call ends the run, so it goes through exit_status, which hands back the status for
  // comparison.
  const int status = exit_status([&] { gis::gisWriteHeader_qgs(id, 4, true); });
  EXPECT_EQ(status, core::exit_state().exit_code);
  EXPECT_NE(out().find("Should not be here [gisWriteHeader_qgs]"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
