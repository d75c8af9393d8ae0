// Check-only runs of small models through the console program that exercise how inputs are
// read: what set-up checks once the boundaries are known, and the caches kept beside the
// inputs.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "kivran/real.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

// A classic-scheme model asks for wind vectors in its map output and has no wind boundary.
// The wind output is kept until set-up's boundary scan knows, then dropped with a check
// that reaches the log and the messages table once.
TEST(ModelInputs, WindOutputWithoutAWindBoundaryIsCheckedAfterTheBoundaryScan) {
  const ModelRun r = run_model("wind_output_without_wind", "model.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string check = "CHECK 2387 - Wind output specified with no wind boundary.";
  const std::size_t scan = r.console.find("FINDING Boundary Conditions:");
  const std::size_t at = r.console.find(check);
  ASSERT_NE(scan, std::string::npos) << r.console;
  ASSERT_NE(at, std::string::npos) << r.console;
  EXPECT_LT(scan, at);
  EXPECT_LT(at, r.console.find(": Allocating Memory Pointers:"));
  const std::string klf = r.text("model.klf");
  const std::size_t in_log = klf.find(check);
  ASSERT_NE(in_log, std::string::npos) << klf;
  EXPECT_EQ(klf.find(check, in_log + 1), std::string::npos) << klf;
  EXPECT_NE(r.text("model_messages.csv").find(" 2387, 3,"), std::string::npos);
}

// The check layers' records, by layer.
std::string check_records(const ModelRun& r) {
  std::string all;
  for (const char* layer : {"grd", "zpt", "uvpt"})
    all += std::string(layer) + ":\n" + r.text("check/model_" + std::string(layer) + "_check.mid");
  return all;
}

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  if (fs::is_directory(dir))
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Four commands sample one raster through its XF cache, each its own way: materials (the
// raster cell holding the centre, with the faces under INTERROGATE), elevations (every
// element, interpolated), form losses at the faces, and FLC/L the same times the cell size.
// Each keeps a cache of its own, and the caches change nothing: the check layers equal
// those of the same model sampling the raster afresh, whether the caches are written (the
// first run) or read (the second).
TEST(ModelInputs, ReadGridCachesOfOneRasterAreKeptApart) {
  const fs::path base = scratch_dir();
  const fs::path fresh_dir = base / "fresh";
  fs::copy(data_dir() / "read_grid_one_raster", fresh_dir, fs::copy_options::recursive);
  std::string kgc = read_text(fresh_dir / "model.kgc");
  for (std::size_t at; (at = kgc.find("XF ON")) != std::string::npos;) kgc.replace(at, 5, "XF OFF");
  write_text(fresh_dir / "model.kgc", kgc);
  const ModelRun fresh = run_model_in(fresh_dir, "model.kcf");
  ASSERT_EQ(fresh.status, 0) << fresh.console;
  const std::string expected = check_records(fresh);
  EXPECT_TRUE(files_in(fresh_dir / "xf").empty());
  // The form losses of the two commands add up: six times the raster's value at a face.
  EXPECT_NE(expected.find("     2,     1,\"U\",  0.0000,  0.0442, 13.5000,"), std::string::npos) << expected;

  const fs::path cached_dir = base / "cached";
  fs::copy(data_dir() / "read_grid_one_raster", cached_dir, fs::copy_options::recursive);
  // The raster is older than any cache of this run, so a cache written by one command is
  // current for the next.
  const fs::path raster = cached_dir / "raster.asc";
  fs::last_write_time(raster, fs::last_write_time(raster) - std::chrono::hours(1));
  const ModelRun first = run_model_in(cached_dir, "model.kcf");
  ASSERT_EQ(first.status, 0) << first.console;
  EXPECT_EQ(check_records(first), expected);
  const std::string tag = ".d1.5.000m", ext = sizeof(real) == 8 ? ".xf8" : ".xf4";
  EXPECT_EQ(files_in(cached_dir / "xf"),
            (std::set<std::string>{"raster.asc" + tag + ".cuvn" + ext, "raster.asc" + tag + ext,
                                   "raster.asc" + tag + ".uv" + ext, "raster.asc" + tag + ".uvl" + ext}));
  EXPECT_NE(first.console.find("Processing GRID File: "), std::string::npos) << first.console;

  const ModelRun second = run_model_in(cached_dir, "model.kcf");
  ASSERT_EQ(second.status, 0) << second.console;
  EXPECT_EQ(check_records(second), expected);
  EXPECT_EQ(second.console.find("Processing GRID File: "), std::string::npos) << second.console;
  EXPECT_NE(second.console.find("Reading XF file..."), std::string::npos) << second.console;
}

}  // namespace
}  // namespace kivran::testing
