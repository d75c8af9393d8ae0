// An output zone on its own window and its own clock, through the program on the classic
// scheme, the grid solver and the quadtree: a reach of 60 by 11 cells of 10 m from
// (300000, 6250000), its top row outside the model, fed up to 40 m3/s and drained by a rating
// of its bed slope; the whole model writes its grids every half hour, a zone over x 200 to
// 400 m of the four rows below the top every quarter hour; four gauges, one inside a cell and
// three on a cell's side or corner. Read back with gdalinfo, ncdump, ogrinfo and the ASCII
// grids themselves, against a run that writes the whole model every quarter hour and the
// reach's normal depth.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model_run.h"
#include "outside_readers.h"
#include "qgis_check.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct Scheme {
  const char* kcf;
  const char* name;  // the run's name, the control file's stem
};
constexpr Scheme kSchemes[] = {{"classic.kcf", "classic"}, {"grid.kcf", "grid"}, {"qt.kcf", "qt"}};

// One run of the reach in its own folder, kept for the other tests of this program. The
// program's shards run side by side in one work folder, so each shard keeps its own runs.
const ModelRun& reach_run(const Scheme& s, bool quarter) {
  static std::map<std::string, ModelRun> runs;
  const std::string tag = std::string(s.name) + (quarter ? "_quarter" : "");
  auto found = runs.find(tag);
  if (found != runs.end()) return found->second;
  const char* shard = std::getenv("GTEST_SHARD_INDEX");
  const fs::path dir =
      scratch_dir().parent_path() / ("zone_clock." + tag + (shard ? std::string(".") + shard : std::string()));
  fs::remove_all(dir);
  fs::copy(data_dir() / "zone_clock", dir, fs::copy_options::recursive);
  return runs[tag] = run_model_in(dir, s.kcf, quarter ? "-b -nmb -s1 QUARTER" : "-b -nmb");
}

std::string zone_grid(const Scheme& s, const std::string& q, const std::string& t) {
  return std::string("Reach/grids/") + s.name + "_{Reach}_" + q + "_" + t + ".asc";
}

const char* const kQuarters[] = {"000_15", "000_30", "000_45", "001_00",
                                 "001_15", "001_30", "001_45", "002_00"};

// Normal depth and speed of the reach: 0.4 m2/s over a bed falling 1 in 500 with Manning's n
// 0.04, (0.4 x 0.04 / 0.002^0.5)^0.6 = 0.5394 m at 0.7416 m/s.
constexpr double kNormalDepth = 0.5394, kNormalSpeed = 0.4 / kNormalDepth;

TEST(ZoneClock, TheZonesGridsCoverItsOwnWindow) {
  if (!have_program("gdalinfo") || !have_program("ncdump")) GTEST_SKIP() << "GDAL or ncdump not installed";
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.kcf);
    const ModelRun& r = reach_run(s, false);
    ASSERT_TRUE(finished_clean(r));
    // 20 columns by 4 rows from (300200, 6250060), in the ASCII grid and the netCDF raster.
    const std::string asc = program_output("gdalinfo '" + r.file(zone_grid(s, "d", "000_45")).string() + "'");
    const std::string nc = r.file(std::string("Reach/") + s.name + "_{Reach}.nc").string();
    const std::string raster = program_output("gdalinfo 'NETCDF:\"" + nc + "\":depth'");
    for (const std::string* info : {&asc, &raster}) {
      EXPECT_NE(info->find("Size is 20, 4"), std::string::npos) << *info;
      EXPECT_NE(info->find("Origin = (300200.000000000000000,6250100.000000000000000)"), std::string::npos)
          << *info;
    }
    const std::vector<double> x = ncdump_values(nc, "x"), y = ncdump_values(nc, "y");
    ASSERT_EQ(x.size(), 20u);
    ASSERT_EQ(y.size(), 4u);
    EXPECT_DOUBLE_EQ(x.front(), 300205.0);
    EXPECT_DOUBLE_EQ(x.back(), 300395.0);
    EXPECT_DOUBLE_EQ(y.front(), 6250065.0);
    EXPECT_DOUBLE_EQ(y.back(), 6250095.0);
    // Every quarter hour from the start.
    EXPECT_EQ(ncdump_values(nc, "time").size(), 9u);
  }
}

// At every time of the zone, its own between the whole model's too, each quantity is that
// time's field: the run that writes the whole model every quarter hour holds the same values
// in the zone's window, the raster the same as the grids, and the reach ends at its normal
// depth and speed over its bed.
TEST(ZoneClock, EachOfTheZonesTimesHoldsThatTimesFields) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.kcf);
    const ModelRun& r = reach_run(s, false);
    const ModelRun& every = reach_run(s, true);
    ASSERT_TRUE(finished_clean(r));
    ASSERT_TRUE(finished_clean(every));
    const fs::path nc = r.file(std::string("Reach/") + s.name + "_{Reach}.nc");
    for (const char* q : {"h", "d", "V"}) {
      const std::string var = q[0] == 'h' ? "water_level" : q[0] == 'd' ? "depth" : "magnitude_of_velocity";
      const std::vector<double> raster = ncdump_values(nc, var);
      ASSERT_EQ(raster.size(), 9u * 80u) << var;
      for (std::size_t n = 0; n < std::size(kQuarters); ++n) {
        const std::string t = kQuarters[n];
        const AscGrid zone = read_asc(r.file(zone_grid(s, q, t)));
        const AscGrid model =
            read_asc(every.file(std::string("grids/") + s.name + "_QUARTER_" + q + "_" + t + ".asc"));
        ASSERT_EQ(zone.v.size(), 80u) << q << " " << t;
        for (int row = 0; row < 4; ++row)
          for (int col = 0; col < 20; ++col) {
            const double x = 300205.0 + 10.0 * col, y = 6250095.0 - 10.0 * row;
            const double v = zone.at(x, y);
            EXPECT_NEAR(v, model.at(x, y), 1e-3) << q << " " << t << " at " << x << "," << y;
            // The raster's y runs from the south.
            EXPECT_NEAR(
                raster[(n + 1) * 80 + static_cast<std::size_t>(3 - row) * 20 + static_cast<std::size_t>(col)],
                v, 1e-3)
                << var << " " << t << " at " << x << "," << y;
          }
      }
    }
    // Two hours in, the reach flows at its normal depth and speed, its level that depth over
    // the bed (10 m at x = 0, falling 1 in 500, from a DEM of 5 m points: the quadtree takes a
    // cell's bed from a point beside its centre, 0.005 m off).
    const AscGrid h = read_asc(r.file(zone_grid(s, "h", "002_00"))),
                  d = read_asc(r.file(zone_grid(s, "d", "002_00")));
    const AscGrid speed = read_asc(r.file(zone_grid(s, "V", "002_00")));
    for (const double x : {300205.0, 300305.0, 300395.0})
      for (const double y : {6250065.0, 6250095.0}) {
        EXPECT_NEAR(d.at(x, y), kNormalDepth, 0.003) << x << "," << y;
        EXPECT_NEAR(speed.at(x, y), kNormalSpeed, 0.005) << x << "," << y;
        EXPECT_NEAR(h.at(x, y) - d.at(x, y), 10.0 - (x - 300000.0) / 500.0, 0.006) << x << "," << y;
      }
  }
}

// The row beside the inactive top row carries its share of the flow as the rows below it do,
// on every scheme: the whole model's speed there is the normal speed.
TEST(ZoneClock, TheRowBesideTheInactiveTopRowFlowsAsTheOthers) {
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.kcf);
    const ModelRun& r = reach_run(s, false);
    ASSERT_TRUE(finished_clean(r));
    const AscGrid speed = read_asc(r.file(std::string("grids/") + s.name + "_V_002_00.asc"));
    const AscGrid depth = read_asc(r.file(std::string("grids/") + s.name + "_d_002_00.asc"));
    for (const double x : {300105.0, 300305.0, 300505.0}) {
      EXPECT_EQ(speed.at(x, 6250105.0), -999.0) << x;
      EXPECT_NEAR(depth.at(x, 6250095.0), kNormalDepth, 0.003) << x;
      EXPECT_NEAR(speed.at(x, 6250095.0), kNormalSpeed, 0.005) << x;
      EXPECT_NEAR(speed.at(x, 6250095.0), speed.at(x, 6250085.0), 1e-3) << x;
    }
  }
}

// Each gauge's time series and its point in the time-series layer are the cell's that holds
// it, a gauge on a cell's side or corner the cell's to its north-east, on every scheme: the
// point at that cell's centre, the series ending at the level the grid gives there.
TEST(ZoneClock, GaugesOnACellsSideAreDrawnAtTheCellToTheirNorthEast) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  // Each gauge as read and the centre of the cell that takes it.
  const std::map<std::string, std::pair<double, double>> centre = {{"H Inside", {300205, 6250045}},
                                                                   {"H Vertical side", {300305, 6250045}},
                                                                   {"H Corner", {300405, 6250055}},
                                                                   {"H Horizontal side", {300505, 6250035}}};
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.kcf);
    const ModelRun& r = reach_run(s, false);
    ASSERT_TRUE(finished_clean(r));
    // The model's projection makes its GIS layers shapefiles: the points in their own set.
    const std::vector<Record> points = ogr_features(r.file(std::string("plot/gis/") + s.name + "_TS_P.shp"));
    ASSERT_EQ(points.size(), centre.size());
    for (const Record& p : points) {
      const auto at = centre.find(p.at("ID"));
      ASSERT_NE(at, centre.end()) << p.at("ID");
      double x = 0, y = 0;
      ASSERT_EQ(std::sscanf(p.at("geometry").c_str(), "POINT (%lf %lf)", &x, &y), 2) << p.at("geometry");
      EXPECT_DOUBLE_EQ(x, at->second.first) << p.at("ID");
      EXPECT_DOUBLE_EQ(y, at->second.second) << p.at("ID");
    }
    const std::vector<std::string> po = r.lines(std::string(s.name) + "_PO.csv");
    ASSERT_GE(po.size(), 3u);
    const std::vector<std::string> labels = csv_cells(po[1]),
                                   last = csv_cells(po.back().empty() ? po[po.size() - 2] : po.back());
    const AscGrid h = read_asc(r.file(std::string("grids/") + s.name + "_h_002_00.asc"));
    for (std::size_t c = 2; c < labels.size() && c < last.size(); ++c) {
      const auto& [x, y] = centre.at("H " + labels[c]);
      EXPECT_NEAR(std::stod(last[c]), h.at(x, y), 2e-3) << labels[c];
    }
  }
}

// The rasters name their projection the way CF readers look for it, beside its text: a
// transverse Mercator with its parameters and the figure of the earth, so that a reader that
// takes the grid mapping alone (GDAL on a copy of the file without the projection's text)
// places the grid in zone 56 as the text does.
TEST(ZoneClock, TheRastersNameTheirGridMappingForCfReaders) {
  if (!have_program("ncdump") || !have_program("ncgen") || !have_program("gdalinfo"))
    GTEST_SKIP() << "ncdump, ncgen or GDAL not installed";
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.kcf);
    const ModelRun& r = reach_run(s, false);
    ASSERT_TRUE(finished_clean(r));
    for (const std::string& nc :
         {std::string(s.name) + ".nc", std::string("Reach/") + s.name + "_{Reach}.nc"}) {
      SCOPED_TRACE(nc);
      const std::string header = program_output("ncdump -h '" + r.file(nc).string() + "'");
      for (const char* a :
           {"crs:grid_mapping_name = \"transverse_mercator\" ;", "crs:false_easting = 500000. ;",
            "crs:false_northing = 10000000. ;", "crs:longitude_of_central_meridian = 153. ;",
            "crs:scale_factor_at_central_meridian = 0.9996 ;", "crs:latitude_of_projection_origin = 0. ;",
            "crs:semi_major_axis = 6378137. ;", "crs:inverse_flattening = 298.257222101 ;"})
        EXPECT_NE(header.find(a), std::string::npos) << a << "\n" << header;
      // The same file without the projection's text, read by its grid mapping.
      std::string cdl = program_output("ncdump '" + r.file(nc).string() + "'");
      const std::size_t at = cdl.find("crs:crs_wkt");
      ASSERT_NE(at, std::string::npos);
      cdl.erase(at, cdl.find('\n', at) - at);
      cdl.replace(0, cdl.find('\n'), "netcdf cf {");
      const fs::path copy = r.dir / ("cf_" + std::string(s.name) + "_" + std::to_string(nc.size()) + ".nc");
      write_text(fs::path(copy.string() + ".cdl"), cdl);
      ASSERT_EQ(std::system(("ncgen -o '" + copy.string() + "' '" + copy.string() + ".cdl'").c_str()), 0);
      const std::string info = program_output("gdalinfo 'NETCDF:\"" + copy.string() + "\":depth' 2>&1");
      for (const char* t :
           {"METHOD[\"Transverse Mercator\"", "PARAMETER[\"Longitude of natural origin\",153,",
            "PARAMETER[\"Scale factor at natural origin\",0.9996,", "PARAMETER[\"False northing\",10000000,",
            "ELLIPSOID[\"Spheroid\",6378137,298.257222101,"})
        EXPECT_NE(info.find(t), std::string::npos) << t << "\n" << info;
    }
  }
}

// The whole model's grids and rasters, and the workspace's view, lie on the model's 60 by 11
// cells of 10 m from (300000, 6250000) on every scheme: the quadtree's one level of 10 m
// cells too, not its base grid two cells wider and taller.
TEST(ZoneClock, TheWholeModelsGridsAndViewLieOnTheMesh) {
  if (!have_program("gdalinfo")) GTEST_SKIP() << "GDAL not installed";
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.kcf);
    const ModelRun& r = reach_run(s, false);
    ASSERT_TRUE(finished_clean(r));
    const std::string asc = program_output("gdalinfo '" + r.file(std::string("grids/") + s.name + "_d_002_00.asc").string() + "'");
    const std::string raster =
        program_output("gdalinfo 'NETCDF:\"" + r.file(std::string(s.name) + ".nc").string() + "\":depth'");
    for (const std::string* info : {&asc, &raster}) {
      EXPECT_NE(info->find("Size is 60, 11"), std::string::npos) << *info;
      EXPECT_NE(info->find("Origin = (300000.000000000000000,6250110.000000000000000)"), std::string::npos) << *info;
    }
    const std::string qgs = r.text(std::string(s.name) + ".qgs");
    for (const char* edge : {"<xmin>300000.000</xmin>", "<ymin>6250000.000</ymin>", "<xmax>300600.000</xmax>",
                             "<ymax>6250110.000</ymax>"})
      EXPECT_NE(qgs.find(edge), std::string::npos) << edge;
  }
}

// A copy of the reach in a folder of its own, its shared settings edited: each pair replaces
// the first line that equals its first text.
fs::path reach_copy(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& edits) {
  const fs::path dir = scratch_dir() / ("zone_clock_" + tag);
  fs::remove_all(dir);
  fs::copy(data_dir() / "zone_clock", dir, fs::copy_options::recursive);
  std::string text = read_text(dir / "common.kcf");
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from + "\n");
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  write_text(dir / "common.kcf", text);
  return dir;
}

std::int32_t int_at(const std::string& bytes, std::size_t at) {
  std::int32_t v = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// With "Map Output Entire Model == OFF" and no output zone, a run writes no map file on any
// scheme: no mesh, no XMDF (which a viewer would refuse without a dataset), no .dat, no
// super file, no grid; the log creates none.
TEST(ZoneClock, AModelWithoutMapOutputWritesNoMapFile) {
  const fs::path dir = reach_copy(
      "no_map", {{"Map Output Format == ASC NC", "Map Output Entire Model == OFF\nMap Output Format == XMDF DAT ASC NC"},
                 {"Model Output Zones == Reach\nDefine Output Zone == Reach\n"
                  "  Read GIS Output Zone == model\\2d_oz_Reach_R.mif\n  Map Output Format == ASC NC\n"
                  "  Map Output Data Types == h d V\n  Map Output Interval == 900\nEnd Define",
                  "! No output zone."}});
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.kcf);
    const ModelRun r = run_model_in(dir, s.kcf, "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(std::string(s.name) + ".", 0) != 0 && name.rfind(std::string(s.name) + "_", 0) != 0) continue;
      for (const char* kind : {".2dm", ".info", ".xmdf", ".dat", ".sup", ".mat", ".asc"})
        EXPECT_FALSE(name.ends_with(kind)) << e.path();
      EXPECT_NE(name, std::string(s.name) + ".nc");
    }
    EXPECT_EQ(r.text(std::string(s.name) + ".klf").find("XMDF file"), std::string::npos);
  }
}

// A check-only run writes an output zone's XMDF and binary grid files as the first pass
// names and creates them, each with its header and no step, on every scheme, so that the
// log's "Created XMDF file" is true: the XMDF holds its root group, which h5dump reads and a
// mesh viewer reads without a complaint (with nothing to show yet); the binary grids hold
// their headers for the zone's 20 by 4 cells from (300200, 6250060) and its 9 output times
// (0 to 2 h every quarter hour). No .dat file, which holds nothing before its first step.
// The log's mesh statistics are the zone's .2dm.info counts: 80 cells, 80 quadrilaterals
// and 21 x 5 = 105 corners.
TEST(ZoneClock, ACheckOnlyRunWritesTheZonesFilesWithTheirHeaders) {
  const fs::path dir = reach_copy("checked_zone", {{"  Map Output Format == ASC NC", "  Map Output Format == XMDF KGO ASC NC"}});
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.kcf);
    const ModelRun r = run_model_in(dir, s.kcf, "-b -nmb -t");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string zone = std::string(s.name) + "_{Reach}";
    const fs::path xmdf = r.file("Reach/" + zone + ".xmdf");
    ASSERT_TRUE(fs::exists(xmdf));
    const std::string log = r.text(std::string(s.name) + ".klf");
    EXPECT_NE(log.find("Created XMDF file \"" + xmdf.string() + "\""), std::string::npos);
    EXPECT_EQ(xmdf_complaints(xmdf, zone), "");
    if (have_program("h5dump")) {
      const std::string groups = program_output("h5dump -H '" + xmdf.string() + "'");
      EXPECT_EQ(groups.find("Temporal"), std::string::npos) << groups;
    }
    if (have_qgis()) {
      const std::string script = std::string(KIVRAN_SOURCE_ROOT) + "/tests/support/qgis_check.py";
      const std::string out = program_output(qgis_python() + " '" + script + "' mesh '" +
                                             r.file("Reach/" + zone + ".2dm").string() + "' '" + xmdf.string() + "' 2>&1");
      EXPECT_NE(out.find("valid True"), std::string::npos) << out;
      EXPECT_EQ(out.find("ERROR: Status"), std::string::npos) << out;
    }
    for (const char* q : {"_wd.kgo", "_d.kgo", "_Vm.kgo"}) {
      const std::string bytes = r.text("Reach/" + zone + q);
      ASSERT_EQ(bytes.size(), 384u) << q;
      EXPECT_EQ(int_at(bytes, 28), 9) << q;    // output times
      EXPECT_EQ(int_at(bytes, 256), 4) << q;   // rows
      EXPECT_EQ(int_at(bytes, 260), 20) << q;  // columns
      EXPECT_EQ(int_at(bytes, 288), 80) << q;  // cells
    }
    EXPECT_FALSE(r.has("Reach/" + zone + "_d.dat"));
    // The log's mesh statistics of the zone are its .2dm.info's.
    const std::vector<std::string> info = r.lines("Reach/" + zone + ".2dm.info");
    EXPECT_EQ(keyed_value(info, "Number 2D Cell Elements"), "80");
    EXPECT_EQ(keyed_value(info, "Number 2D Cell Nodes"), "105");
    const std::size_t at = log.find("Mesh statistics for Output Zone Reach\n");
    ASSERT_NE(at, std::string::npos);
    const std::string stats = log.substr(at, 300);
    for (const char* line : {"  Number 2D Cells:                  80\n", "  Number 2D Mesh Elements:          80\n",
                             "  Number 2D Mesh Nodes:            105\n"})
      EXPECT_NE(stats.find(line), std::string::npos) << line << stats;
  }
}

// A run that stops during its set-up (its boundary file is missing) leaves none of the map
// files that its first pass created and no step filled, on any scheme: no .dat, no XMDF
// without a dataset, no netCDF raster left undefined (which GDAL refuses), no super file
// naming them, no empty mesh or grid file.
TEST(ZoneClock, ASetUpThatStopsLeavesNoEmptyMapFile) {
  const fs::path dir = reach_copy("stops", {{"  Map Output Format == ASC NC", "  Map Output Format == XMDF DAT KGO ASC NC"},
                                            {"BC Control File == channel.kbc", "BC Control File == missing.kbc"}});
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.kcf);
    const ModelRun r = run_model_in(dir, s.kcf, "-b -nmb");
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(r.console.find("missing.kbc"), std::string::npos) << r.console;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file() || e.path().filename().string().rfind(s.name, 0) != 0) continue;
      const std::string ext = e.path().extension().string();
      EXPECT_FALSE(ext == ".dat" || ext == ".xmdf" || ext == ".sup" || ext == ".nc") << e.path();
      EXPECT_GT(fs::file_size(e.path()), 0u) << e.path();
    }
  }
}

// A quadtree model checked after the grid and classic models of the same folder finds the
// cache they left beside the DEM, of their grid, not its mesh: it sets it aside with the
// reason (WARNING 2330), with no "Unknown error" (WARNING 2235), samples the DEM and writes
// its own; the grid model checked next sets the quadtree's aside the same way.
TEST(ZoneClock, ACacheOfAnotherMeshIsSetAsideWithItsReason) {
  const fs::path dir = reach_copy("caches", {});
  // The DEM older than the caches the runs write (a cache no newer than its source is
  // stale), as a modeller's is.
  fs::last_write_time(dir / "dem.asc", fs::file_time_type::clock::now() - std::chrono::hours(1));
  const std::string other = "WARNING 2330 - XF file has incorrect location and/or dimensions.  XF file not read.";
  enum Cache { kNone, kRead, kSetAside };
  const struct {
    const char* kcf;
    Cache found;
  } turns[] = {{"grid.kcf", kNone}, {"classic.kcf", kRead}, {"qt.kcf", kSetAside}, {"qt.kcf", kRead},
               {"grid.kcf", kSetAside}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t.kcf);
    const ModelRun r = run_model_in(dir, t.kcf, "-b -nmb -t");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("WARNING 2235"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find(other) != std::string::npos, t.found == kSetAside) << r.console;
    EXPECT_EQ(r.console.find("Reading XF file...") != std::string::npos, t.found != kNone) << r.console;
    // A cache set aside or missing is written afresh.
    EXPECT_EQ(r.console.find("Allocating temporary memory for XF zpt array") != std::string::npos, t.found != kRead);
  }
}

}  // namespace
}  // namespace kivran::testing
