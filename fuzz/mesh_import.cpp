// The new model from a .2dm mesh: the mesh in one input, turned into a TIN, a boundary layer
// and control files in a fresh folder each time (files of a model made before are kept).

#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "gis_layers.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "packaging/mesh_import.h"

namespace kf = kivran::fuzz;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("mesh_import");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::remove_all(harness->dir() / "kivran");
  kf::Harness::write(harness->dir() / "site.2dm", std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    kf::clear_used_layers();
    kivran::gis::gis_settings().reset();
    kivran::gis::gis_field_schema().reset();
    kivran::packaging::import_2dm_model(harness->path("site.2dm"));
  });
  return 0;
}
