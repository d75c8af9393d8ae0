// The shapefile reader: up to four parts, the .shp, .shx, .dbf and .prj of one set (no
// .prj file when its part is empty), read as a model reads an input layer, the projection
// parsed and compared with the model's.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gis_layers.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis/prj_projection.h"

namespace kf = kivran::fuzz;
namespace gis = kivran::gis;

namespace {
kf::Harness* harness = nullptr;

// Each input uses this text twice: once as the projection text in the settings and once parsed
// into the model projection, so the two always describe the same thing.
constexpr const char* kModelProjection =
    "PROJCS[\"GDA_1994_MGA_Zone_55\",GEOGCS[\"GCS_GDA_1994\",DATUM[\"D_GDA_1994\","
    "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],"
    "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
    "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",10000000.0],"
    "PARAMETER[\"Central_Meridian\",147.0],PARAMETER[\"Scale_Factor\",0.9996],"
    "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("shp_reader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // All four parts are indexed below without a size check, so this relies on split_parts giving
  // four entries even when the input holds fewer markers.
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
  kf::Harness::write(harness->dir() / "layer.shp", parts[0]);
  kf::Harness::write(harness->dir() / "layer.shx", parts[1]);
  kf::Harness::write(harness->dir() / "layer.dbf", parts[2]);
  std::error_code ec;
  // The directory outlives an input. The other three files are overwritten each time, but a .prj
  // from an earlier input would stay and be read with a set that has none.
  kf::fs::remove(harness->dir() / "layer.prj", ec);
  if (!parts[3].empty()) kf::Harness::write(harness->dir() / "layer.prj", parts[3]);
  // Static, so the buffers are allocated once and reused by later inputs; their length is the same
  // limit that gisReadObject is given.
  static std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
  harness->run([&] {
    kf::clear_used_layers();
    gis::gis_settings().reset();
    gis::gis_field_schema().reset();
    gis::GisSettings& s = gis::gis_settings();
    s.projection_check_error = false;  // a mismatch warns, the read goes on
    s.shp_projection_check_method = 2;
    s.shp_projection_text = kModelProjection;
    gis::prjReadProjection(kModelProjection, s.model_projection);
    int id = gis::OpenGIS(harness->path("layer.shp"), "", "I ", false);
    // An id of 0 means no layer was opened, so there is nothing to read or close; this leaves the
    // lambda only.
    if (id == 0) return;
    gis::gisReadHeader(id);
    gis::gisNumberAttributes(id);
    gis::gisNumberRecords(id);
    gis::GisObject obj;
    while (!gis::gis_layer_table()[id].end_of_data && gis::gisObjectType(id, obj)) {
      // Sections count from 1. An object with 3 sections gives three reads, a none object with 0
      // sections still gives one, and any other object with 0 gives none.
      for (int k = 1; k <= std::max(obj.n_sections, obj.is_none ? 1 : 0); ++k) {
        int n = 0;
        double xc = 0, yc = 0, angle = 0, length = 0;
        gis::gisReadObject(id, obj, x, y, gis::kMaxGisVertices, n, xc, yc, angle, length, true);
      }
      std::string record;
      // One record goes with one object, however many sections were read above.
      gis::gisReadRecord(id, obj, record, gis::kMaxRecordText);
    }
    gis::gisCloseLayer(id);
  });
  return 0;
}
