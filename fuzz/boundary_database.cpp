// The boundary database lookup and its source readers. Built twice:
// - fuzz_bc_database: the input is the database itself; every entry is walked in sequential
//   mode, then a few names (plain, grouped, constant) are looked up over fixed sources.
// - fuzz_bc_sources: the input's first byte picks the source kind ('c' CSV, 't' .ts1,
//   'k' and 'j' the two fixed-field layouts, 'm' merux output, 'w' WBNM output), the rest
//   is that source, read through a fixed database (and, for the fixed-field kinds and CSV,
//   also named directly), with and without the binary caches.
// Each lookup is a sizing call followed by a reading call into arrays of the sized length.

#include <string>
#include <vector>

#include "boundary_database/bc_database.h"
#include "fuzz_support.h"

namespace kf = kivran::fuzz;
namespace bd = kivran::boundary_database;
using kivran::real;

namespace {

kf::Harness* harness = nullptr;

// One sized lookup as a boundary reader does it.
void lookup(const std::string& db, const std::string& name, const std::string& type, bool cache, int columns,
            const std::string& node = {}) {
  bd::BoundaryCall c;
  c.bc_type = type;
  c.bc_name = name;
  c.node_id = node;
  c.database_file = db;
  c.event_texts = {"~e~"};
  c.event_values = {"1~e~"};
  c.column_count = columns;
  c.use_cache = cache;
  c.zero_before = c.zero_after = true;
  c.size_only = true;
  bd::extract_boundary_from_database(c);
  const int n = std::min(std::max(c.value_count, 0), 100000);
  std::vector<real> cols[4];
  for (int i = 0; i < 4; ++i) {
    cols[i].assign(static_cast<std::size_t>(n), real(0));
    c.column[static_cast<std::size_t>(i)] = cols[i];
  }
  c.capacity = n;
  c.size_only = false;
  c.column_count = columns;
  c.bc_name = name;
  bd::extract_boundary_from_database(c);
}

const char* kSourceDatabase =
    "Name,Source,Time,Value,TimeAdd,ValueMult,ValueAdd,Column 3,Column 4\n"
    "S,@SRC@,Time,Flow,0.5,2,1,C3,C4\n"
    "N,@SRC@,N1,N1\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness(KIVRAN_FUZZ_NAME);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::error_code ec;
  kf::fs::remove_all(harness->dir() / "xf", ec);
#ifdef KIVRAN_FUZZ_DATABASE
  const std::string db = harness->path("bc_dbase.csv");
  kf::Harness::write(db, input);
  kf::Harness::write(harness->path("t.csv"), "Time,Flow,G1\n0,1,2\n1,2,3\n");
  harness->run([&] {
    bd::reset_boundary_database();
    bd::BoundaryCall c;
    c.database_file = db;
    c.sequential = true;
    c.bc_type = "QT";
    // Sequential calls end when the database is exhausted; bounded in case they do not.
    for (int k = 0; k < 10000 && c.sequential; ++k) {
      c.size_only = true;
      bd::extract_boundary_from_database(c);
    }
  });
  for (const char* name : {"A", "G1|A", "B", "t.csv"}) {
    harness->run([&] {
      bd::reset_boundary_database();
      lookup(db, name, "QT", false, 2);
    });
  }
#else
  if (input.empty()) return 0;
  const char kind = input[0];
  const std::string_view body = input.substr(1);
  std::string ext;
  switch (kind) {
    case 'c': ext = ".csv"; break;
    case 't': ext = ".ts1"; break;
    case 'k': ext = ".kbc"; break;
    case 'j': ext = ".jbc"; break;
    case 'm': ext = ".tot"; break;
    case 'w': ext = ".out"; break;
    default: return 0;
  }
  const std::string src = "src" + ext;
  kf::Harness::write(harness->path(src), body);
  std::string db_text = kSourceDatabase;
  for (std::size_t p = db_text.find("@SRC@"); p != std::string::npos; p = db_text.find("@SRC@")) db_text.replace(p, 5, src);
  const std::string db = harness->path("bc_dbase.csv");
  kf::Harness::write(db, db_text);
  for (bool cache : {false, true}) {
    for (const std::string& type : {std::string("QT"), std::string("HS")}) {
      harness->run([&] {
        bd::reset_boundary_database();
        lookup(db, "S", type, cache, 4);
        lookup(db, "N", type, cache, 2);
        lookup(db, "FLOW|S", type, cache, 2);
        if (kind == 'c' || kind == 'k' || kind == 'j') lookup(db, harness->path(src), type, cache, 2, "N1");
      });
    }
  }
#endif
  return 0;
}
