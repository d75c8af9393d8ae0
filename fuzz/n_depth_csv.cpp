// Manning's n against depth tables: the input is the column labels of the materials file's
// entry (before the part marker; none for the first two columns) and the .csv table it
// names, read as material 7.

#include <string>
#include <vector>

#include "commands/materials_settings.h"
#include "fuzz_support.h"
#include "geometry_control/n_depth_tables.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("n_depth_csv");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts =
      kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  kf::Harness::write(harness->path("n_table.csv"), parts[1]);
  harness->run([&] {
    gc::n_depth_tables().reset();
    kivran::commands::MaterialRecord material;
    material.material_name = "Grass";
    bool error = false;
    gc::read_n_vs_depth_csv(7, material, harness->path("materials.csv"), "n_table.csv" + parts[0], 0, error);
  });
  return 0;
}
