// The restart file: a header, the grid size and labelled binary blocks of the model's
// time, target step and fields, each block ended by one line feed.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu_log.h"
#include "gpu_model.h"
#include "gpu_run.h"
#include "restart_framing.h"

namespace kivran::gpu {

namespace {

inline double dbl(real x) { return static_cast<double>(x); }

using solvers::File;

// Names one block of the file and says where its data lives: in a slab field, or in one of the two
// arrays kept per depth threshold.
struct Block {
  const char* label;
  Field field;       // kFieldCount: a depth threshold field
  int threshold = -1;
  bool first = false;  // tFirst (else tCumulative)
};

void* block_handle(const Block& b, int d) {
  GpuModelState& s = gpu_state();
  if (b.field != kFieldCount) return s.fields[d][b.field];
  // The threshold arrays of all devices share one list, grouped by threshold. With two devices,
  // threshold 1 on device 1 is entry 1 * 2 + 1 = 3.
  const std::size_t k = static_cast<std::size_t>(b.threshold * s.nDevices + d);
  return b.first ? s.tFirst[k] : s.tCum[k];
}

// The blocks a model of these switches writes, in file order.
std::vector<Block> blocks_of(const GpuModelState& s) {
  std::vector<Block> b = {{"z", fz}, {"h", fh}, {"u", fu}, {"v", fv}};
  if (s.switches & kStoreMaxima)
    for (Block x : {Block{"uMax", fuMax}, Block{"vMax", fvMax}, Block{"eMax", feMax}, Block{"tMax", ftMax}}) b.push_back(x);
  if (s.switches & kHazardUH) b.push_back({"UHMax", fUHMax});
  if (s.switches & kHazardUAndH) b.push_back({"UMax", fUMax}), b.push_back({"HMax", fHMax});
  if (s.switches & kInfiltration) b.push_back({"ci", fci}), b.push_back({"cwt", fcwt});
  // The labels carry no threshold number, so the order of these pairs is all that tells the loader
  // which threshold a block belongs to.
  for (int m = 0; m < s.nDepthThresholds; ++m)
    b.push_back({"tFirst", kFieldCount, m, true}), b.push_back({"tCumulative", kFieldCount, m, false});
  return b;
}

// A slab field into the grid: every stored row from the slab's first model row on.
void slab_to_grid(int d, const void* handle, real* grid) {
  GpuModelState& s = gpu_state();
  real* staging = reinterpret_cast<real*>(s.stagingBuffer.data());
  copy_to_host(staging, handle, sizeof(real) * static_cast<std::size_t>(s.nCellsExternal[d]));
  // Rows are nyPadded apart in the slab but ny apart in the grid, so the padding is dropped. With
  // ny = 100, nyPadded = 128 and offset 10, row 2 is read from entry 256 and written to entry
  // 1200. Where slabs store the same model row, the device copied last wins.
  for (int r = 0; r < s.nxExternal_[d]; ++r)
    std::memcpy(grid + static_cast<std::size_t>(s.deviceExternalOffset_[d] + r) * static_cast<std::size_t>(s.ny),
                staging + static_cast<std::size_t>(r) * static_cast<std::size_t>(s.nyPadded),
                sizeof(real) * static_cast<std::size_t>(s.ny));
}

// The reverse of slab_to_grid, through the same staging buffer, so the two must not run at the
// same time.
void grid_to_slab(int d, void* handle, const real* grid) {
  GpuModelState& s = gpu_state();
  real* staging = reinterpret_cast<real*>(s.stagingBuffer.data());
  pack_rows(grid + static_cast<std::size_t>(s.deviceExternalOffset_[d]) * static_cast<std::size_t>(s.ny), staging,
            s.nxExternal_[d], s.ny, s.nyPadded);
  copy_to_device(handle, staging, sizeof(real) * static_cast<std::size_t>(s.nCellsExternal[d]));
}

// A label line up to its line feed; false at the end of the file.
bool read_label(std::FILE* f, std::string& label) {
  label.clear();
  int ch;
  while ((ch = std::fgetc(f)) != EOF && ch != '\n') label.push_back(static_cast<char>(ch));
  // A last line without a line feed still counts as a label. A blank line gives true with an empty
  // label, which ends the loader's field loop.
  return !(ch == EOF && label.empty());
}

// n reals and the line feed that ends their block.
bool read_block(std::FILE* f, real* to, std::size_t n) {
  // The block's length must come from n, because the binary data may itself contain a line feed
  // byte. The check after it catches a block whose length does not fit this model.
  if (std::fread(to, sizeof(real), n, f) != n) return false;
  return std::fgetc(f) == '\n';
}

}  // namespace

void save_restart_file(const char* name, std::size_t length, std::int32_t* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuSaveRestartFile")) return;
  GpuModelState& s = gpu_state();
  // The name comes with a length, and the copy gives fopen the terminating null it needs.
  const std::string path(name, length);
  // Binary mode matters: a text stream may translate line feed bytes inside the raw reals on some
  // platforms.
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    frame.fail("Error opening file %s for writing", path.c_str());
    return;
  }
  log_line("Saving restart file %s", path.c_str());
  std::fprintf(f.get(), "KIVRAN GPU %i.%i.%i Restart file.\n", 0, 6, 10);
  std::fprintf(f.get(), "ny=%i\nnx=%i\n", s.ny, s.nx);
  // A failed write shows in the stream's error state, checked once at the end.
  solvers::write_record(f.get(), "t", &s.startTime, sizeof(real));
  solvers::write_record(f.get(), "dtStar", &s.dtStar_, sizeof(real));
  std::vector<real> grid(static_cast<std::size_t>(s.nCells), real(0));
  for (const Block& b : blocks_of(s)) {
    // Each device fills in its own rows, so the grid is complete only after the last one; the same
    // buffer then serves the next block.
    for (int d = 0; d < s.nDevices; ++d) slab_to_grid(d, block_handle(b, d), grid.data());
    solvers::write_record(f.get(), b.label, grid.data(), sizeof(real) * grid.size());
  }
  // The flush forces out bytes still buffered, so that a full disk, for example, is reported here
  // instead of going unnoticed at closing.
  if (std::ferror(f.get()) || std::fflush(f.get()) != 0) frame.fail("Error writing file %s", path.c_str());
}

void load_restart_file(const char* name, std::size_t length, std::uint32_t* ny, std::uint32_t* nx, real* t,
                       real* dtStar, std::int32_t* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuLoadRestartFile")) return;
  GpuModelState& s = gpu_state();
  const std::string path(name, length);
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    frame.fail("Error opening file %s for reading", path.c_str());
    return;
  }
  log_line("Restarting from %s", path.c_str());
  unsigned v1 = 0, v2 = 0, v3 = 0;
  std::string label;
  if (!read_label(f.get(), label) || std::sscanf(label.c_str(), "KIVRAN GPU %u.%u.%u Restart file.", &v1, &v2, &v3) != 3) {
    frame.fail("Unkown header line");
    return;
  }
  // The version is only logged; no branch below depends on it.
  log_line("Reading KIVRAN GPU %u.%u.%u Restart file.", v1, v2, v3);
  // Both sizes are read straight into the caller's variables, so they hold the file's values even
  // when the comparison below rejects them.
  if (!read_label(f.get(), label) || std::sscanf(label.c_str(), "ny=%u", ny) != 1) {
    frame.fail("Error reading ny");
    return;
  }
  if (!read_label(f.get(), label) || std::sscanf(label.c_str(), "nx=%u", nx) != 1) {
    frame.fail("Error reading nx");
    return;
  }
  // Every field block is read as nCells reals, so a file from another grid could not be split into
  // blocks correctly.
  if (*ny != static_cast<std::uint32_t>(s.ny) || *nx != static_cast<std::uint32_t>(s.nx)) {
    frame.fail("Mismatched ny and nx in restart file.");
    return;
  }
  real ts = real(0);
  if (!read_label(f.get(), label) || label != "t") {
    frame.fail("Internal error");
    return;
  }
  if (!read_block(f.get(), &ts, 1)) {
    frame.fail("Error reading restart block t: cut short or not ended by a line feed");
    return;
  }
  // Times less than one second apart count as equal, and the file's exact value is taken. A start
  // time of 3600 becomes 3600.4 if the file says so, but stays 3600 with a warning if the file
  // says 3700, and the fields are loaded either way.
  if (std::fabs(dbl(s.startTime) - dbl(ts)) < 1.0) {
    s.startTime = ts;
    s.timeOfLastMaximum = ts;
  } else {
    log_line("WARNING: specified restart time (%g s) not equal to model time stored in restart file (%g s)",
             dbl(s.startTime), dbl(ts));
    log_line("WARNING: this could cause discrepancies in results between restarted model and single run model");
  }
  *t = s.startTime;
  if (!read_label(f.get(), label) || label != "dtStar") {
    frame.fail("Internal error");
    return;
  }
  real step = real(0);
  if (!read_block(f.get(), &step, 1)) {
    frame.fail("Error reading restart block dtStar: cut short or not ended by a line feed");
    return;
  }
  s.dtStar_ = step;
  *dtStar = s.dtStar_;
  std::vector<real> grid(static_cast<std::size_t>(s.nCells), real(0));
  int nCumulative = 0;
  // The file decides which fields are restored; one that it lacks keeps its present values on the
  // devices.
  while (read_label(f.get(), label) && !label.empty()) {
    log_line("Reading field %s", label.c_str());
    // The data is read before the label is looked up, so an unknown block is still consumed and
    // the next label is found. Blocks ahead of a damaged one are already on the devices when the
    // error is returned.
    if (!read_block(f.get(), grid.data(), grid.size())) {
      frame.fail("Error reading restart block %s: cut short or not ended by a line feed", label.c_str());
      return;
    }
    const std::uint32_t w = s.switches;
    // The null label stands for a block this model does not take.
    Block target{nullptr, kFieldCount};
    // The conditions mirror those in blocks_of: a block that depends on a switch is taken only if
    // this model has that switch set, and 0 means no condition. A new named field has to be added
    // in both places.
    static const struct {
      const char* label;
      Field field;
      std::uint32_t needs;
    } kNamed[] = {{"z", fz, 0},          {"h", fh, 0},           {"u", fu, 0},
                  {"v", fv, 0},          {"uMax", fuMax, kStoreMaxima}, {"vMax", fvMax, kStoreMaxima},
                  {"eMax", feMax, kStoreMaxima}, {"tMax", ftMax, kStoreMaxima}, {"UHMax", fUHMax, kHazardUH},
                  {"UMax", fUMax, kHazardUAndH}, {"HMax", fHMax, kHazardUAndH}, {"ci", fci, kInfiltration},
                  {"cwt", fcwt, kInfiltration}};
    for (const auto& n : kNamed)
      if (label == n.label && (n.needs == 0 || (w & n.needs))) target = {n.label, n.field};
    if (label == "tFirst" && nCumulative < s.nDepthThresholds) target = {"tFirst", kFieldCount, nCumulative, true};
    if (label == "tCumulative") {
      if (nCumulative < s.nDepthThresholds) target = {"tCumulative", kFieldCount, nCumulative, false};
      // Only tCumulative moves the counter on, so a tFirst and the tCumulative after it get the
      // same threshold. Two pairs in a row yield 0, 0, 1, 1, and pairs beyond the model's
      // thresholds are skipped.
      ++nCumulative;
    }
    if (!target.label) {
      log_line("   Ummm ... don't know what to do with %s", label.c_str());
      continue;
    }
    // Each device cuts its own stored rows out of the full grid, so the number of devices may
    // differ from that of the run that saved the file.
    for (int d = 0; d < s.nDevices; ++d) grid_to_slab(d, block_handle(target, d), grid.data());
  }
}

}  // namespace kivran::gpu
