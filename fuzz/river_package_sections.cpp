// Sections of the outside river packages: the input is a link-channel network file, a
// processed cross-section file and a ULMA data file (cut at the part marker), each searched
// for one channel's section, sized and then read into a table of that size.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/units.h"
#include "fuzz_support.h"
#include "structure_hydraulics/package_sections.h"

namespace kf = kivran::fuzz;
namespace sh = kivran::structure_hydraulics;
using kivran::real;

namespace {

kf::Harness* harness = nullptr;
constexpr std::int32_t kRows = 120;

struct Table {
  std::vector<real> level = std::vector<real>(kRows), storage = std::vector<real>(kRows),
                    flow = std::vector<real>(kRows), area = std::vector<real>(kRows),
                    perimeter = std::vector<real>(kRows), resistance = std::vector<real>(kRows);
  sh::SectionColumns columns() { return {level, storage, flow, area, perimeter, resistance}; }
};

// The channel sought in each file: a link channel, a processed cross-section, a ULMA section.
sh::SectionReference reference(const char* branch, const char* topo, std::int32_t chainage) {
  sh::SectionReference r;
  r.channel_id = "CH1";
  r.channel_type = "S";
  r.manning_n = real(0.03);
  r.branch = branch;
  r.topo_id = topo;
  r.chainage = chainage;
  return r;
}

// Opens the file, sizes, and reads when the sizing found rows that fit.
template <class Read>
void sized_then_read(const std::string& file, Read&& read) {
  int unit = 0;
  kivran::core::open_unit(unit, "I ", file, 0);
  std::int32_t rows = 0;
  bool error = false;
  Table t;
  read(unit, t, rows, true, error);
  if (error || rows < 1 || rows > kRows) return;
  read(unit, t, rows, false, error);
  if (rows > kRows) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("package_sections");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  const std::string network = harness->path("network.nwk11"), processed = harness->path("sections.txt"),
                    ulma = harness->path("model.dat");
  kf::Harness::write(network, parts[0]);
  kf::Harness::write(processed, parts[1]);
  kf::Harness::write(ulma, parts[2]);
  harness->run([&] {
    sized_then_read(network, [&](int unit, Table& t, std::int32_t& rows, bool sizing, bool& error) {
      sh::SectionReference r = reference("LINK1", "TOPO$Link", 250);
      real length = 0;
      sh::read_link_channel_sections(unit, network, r, 0, 0, t.columns(), rows, real(-99999), length, sizing, error);
    });
  });
  harness->run([&] {
    sized_then_read(processed, [&](int unit, Table& t, std::int32_t& rows, bool sizing, bool& error) {
      sh::SectionReference r = reference("RIVER", "TOPO1", 1000);
      sh::read_processed_sections(unit, processed, r, 0, 0, t.columns(), rows, sizing, error);
    });
  });
  for (const bool section_mode : {true, false}) {
    harness->run([&] {
      sized_then_read(ulma, [&](int unit, Table& t, std::int32_t& rows, bool sizing, bool& error) {
        sh::SectionReference r = reference("", section_mode ? "XS1" : "XS12", 0);
        std::vector<real> offset(kRows), elevation(kRows), n(kRows), code(kRows);
        const sh::XzPoints points{offset, elevation, n, code, kRows};
        real left[2] = {0, 0}, right[2] = {0, 0};
        sh::read_ulma_sections(unit, ulma, r, real(0.03), 0, 0, points, t.columns(), left, right, rows, section_mode,
                               8, sizing, error);
      });
    });
  }
  return 0;
}
