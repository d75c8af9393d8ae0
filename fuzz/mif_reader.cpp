// The MapInfo layer reader: two parts, the .mif and the .mid, read as a model reads an
// input layer (header, then every object's sections and its attribute record).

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

namespace kf = kivran::fuzz;
namespace gis = kivran::gis;

namespace {
// Created once in LLVMFuzzerInitialize and reused for every input, so one folder serves them all
// and each input overwrites the layer files of the one before.
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("mif_reader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  kf::Harness::write(harness->dir() / "layer.mif", parts[0]);
  kf::Harness::write(harness->dir() / "layer.mid", parts[1]);
  // Static, so the two large buffers are allocated on the first input only. Their length is the
  // same kMaxGisVertices that gisReadObject gets as its capacity below; the two must change
  // together.
  static std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
  harness->run([&] {
    kf::clear_used_layers();
    gis::gis_settings().reset();
    gis::gis_field_schema().reset();
    // Set after the resets above, which would otherwise put the settings back and lose both this
    // flag and the projection text.
    gis::gis_settings().projection_check_error = false;  // a mismatch warns, the read goes on
    gis::gis_settings().mi_projection_text =
        "CoordSys Earth Projection 8, 33, \"m\", 147, 0, 0.9996, 500000, 10000000";
    int id = gis::OpenGIS(harness->path("layer.mif"), "", "I ", false);
    gis::gisReadHeader(id);
    gis::gisNumberAttributes(id);
    gis::gisNumberRecords(id);
    gis::GisObject obj;
    // The end flag is tested first, so no object type is asked for once the layer has run out.
    while (!gis::gis_layer_table()[id].end_of_data && gis::gisObjectType(id, obj)) {
      for (int s = 1; s <= obj.n_sections; ++s) {
        int n = 0;
        double xc = 0, yc = 0, angle = 0, length = 0;
        gis::gisReadObject(id, obj, x, y, gis::kMaxGisVertices, n, xc, yc, angle, length, true);
      }
      // Read once per object, after its sections: an object with three sections takes three
      // geometry reads and then one record, which keeps the .mid rows in step with the .mif
      // objects. With no sections, the record is still read.
      std::string record;
      gis::gisReadRecord(id, obj, record, gis::kMaxRecordText);
    }
    gis::gisCloseLayer(id);
  });
  return 0;
}
