// Boundary tables and their binary caches. The first byte picks the file: 'c' a CSV
// table and 't' a .ts1 table, both read as the boundary reader reads them (converted into
// a fresh cache, then the cache read whole); anything else makes the rest a cache file
// read directly.

#include <string>

#include "core/table_cache.h"
#include "fuzz_support.h"

namespace kf = kivran::fuzz;
namespace core = kivran::core;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("table_cache");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char kind = static_cast<char>(data[0]);
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::error_code ec;
  kf::fs::remove_all(harness->dir() / "xf", ec);  // no cache of an earlier input is current
  harness->run([&] {
    core::XfTable table;
    if (kind == 'c' || kind == 't') {
      const std::string source = harness->path(kind == 'c' ? "table.csv" : "table.ts1");
      kf::Harness::write(source, body);
      core::read_table_through_cache(0, source, 1, table);
    } else {
      const std::string cache = harness->path("table.csv" + core::xf_cache_extension());
      kf::Harness::write(cache, body);
      core::read_xf_table(cache, core::xf_cache_extension(), table);
    }
  });
  return 0;
}
