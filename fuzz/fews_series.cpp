// FEWS series: the input's first byte picks the layout ('x' PI XML, anything else the
// three-header CSV), the rest is the file. Each series is read as the boundary database
// reads one (a sizing call, then a reading call), then the run period the file sets.

#include <string>

#include "boundary_database/fews_series.h"
#include "fuzz_support.h"

namespace kf = kivran::fuzz;
namespace bd = kivran::boundary_database;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("fews_series");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool xml = data[0] == 'x';
  const std::string file = harness->path(xml ? "series.xml" : "series.csv");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  harness->run([&] {
    bd::fews_state().reset();
    for (bool size_only : {true, false}) {
      bd::FewsTimeSeries s;
      if (xml)
        bd::read_fews_xml_series(file, "Q_IN", "Q.fcst", s, size_only);
      else
        bd::read_fews_csv_series(file, "GA", "Q.fcst", "member2", s, size_only);
    }
    std::string start;
    kivran::real duration = 0;
    if (xml)
      bd::fews_xml_duration(file, 0, start, duration);
    else
      bd::fews_csv_duration(file, 0, start, duration);
  });
  return 0;
}
