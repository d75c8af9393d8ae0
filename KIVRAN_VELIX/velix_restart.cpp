// The restart file: a text header, then named records of raw values (the model time
// always as an 8-byte double, everything else at the build's real width).

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "restart_framing.h"
#include "velix_api.h"
#include "velix_log.h"
#include "velix_outputs.h"
#include "velix_stages.h"

namespace kivran::velix {

namespace {

using solvers::File;
using solvers::read_file;
using solvers::Reader;


// One field record and where it lives in a slab.
struct FieldRecord {
  std::string name;
  RealField Slab::*member = nullptr;
  std::vector<RealField> Slab::*list = nullptr;
  std::size_t index = 0;
  RealField& in(Slab& sl) const { return list ? (sl.*list)[index] : sl.*member; }
};

// The field records the model's switches and counts call for, in file order.
std::vector<FieldRecord> field_records(const Model& m) {
  std::vector<FieldRecord> r;
  auto add = [&](const char* name, RealField Slab::*f) { r.push_back({name, f, nullptr, 0}); };
  auto add_list = [&](const char* name, std::vector<RealField> Slab::*l, std::size_t i) {
    r.push_back({name, nullptr, l, i});
  };
  const std::uint32_t swi = m.switches;
  const int tm = m.k.turbulenceModel;
  add("zc", &Slab::zc);
  add("zu", &Slab::zu);
  add("zv", &Slab::zv);
  add("zh", &Slab::zh);
  add("hy", &Slab::hy);
  add("u", &Slab::u);
  add("v", &Slab::v);
  if (tm == 1 || tm == 2) add("l", &Slab::Lm);
  if (tm == 2) add("k", &Slab::kt);
  if (swi & sw::kCumulativeRain) add("cr", &Slab::cr);
  if (swi & sw::kTracer) add("b", &Slab::b);
  if (swi & sw::kInfiltration) {
    add("ci", &Slab::ci);
    add("cwt", &Slab::cwt);
  }
  if (swi & sw::kMaterialLosses) add("cml", &Slab::cml);
  if (swi & sw::kMaxima) {
    add("eMax", &Slab::eMax);
    add("tMax", &Slab::tMax);
  }
  if (swi & sw::kDtMin) add("dtMin", &Slab::dtMin);
  const bool timeOfMax = (swi & sw::kTimeOfMax) != 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(m.nDepthThresholds); ++k) {
    add_list("tFirst", &Slab::tFirst, k);
    add_list("tCumulative", &Slab::tCumulative, k);
  }
  for (std::size_t k = 0; k < static_cast<std::size_t>(m.nScalarMaximum); ++k) {
    add_list("scalarMaximum", &Slab::scalarMaximum, k);
    if (timeOfMax) add_list("scalarMaximumTime", &Slab::scalarMaximumTime, k);
  }
  for (std::size_t k = 0; k < static_cast<std::size_t>(m.nVectorMaximum); ++k) {
    add_list("vectorMaximumU", &Slab::vectorMaximumU, k);
    add_list("vectorMaximumV", &Slab::vectorMaximumV, k);
    if (timeOfMax) add_list("vectorMaximumTime", &Slab::vectorMaximumTime, k);
  }
  if (swi & sw::kExternalStress) {
    add("tauU0", &Slab::tauU0);
    add("tauV0", &Slab::tauV0);
    add("tauU1", &Slab::tauU1);
    add("tauV1", &Slab::tauV1);
  }
  return r;
}

// The depths of the cells, written after the other records when hy does not give them back.
FieldRecord depth_record() { return {"h", &Slab::h, nullptr, 0}; }
// With a mixing length, the one the state's viscosity was formed with, which an accepted step
// leaves one update behind: a continued run forms its first viscosity of it.
FieldRecord previous_length_record(const Model& m) {
  return {"l0", m.run.viscosityOfLm0 ? &Slab::Lm0 : &Slab::Lm, nullptr, 0};
}
bool has_mixing_length(const Model& m) { return m.k.turbulenceModel == 1 || m.k.turbulenceModel == 2; }

// Every grid row from the slab that holds it as an interior row; the outer two rows
// on each side from the first and the last slab.
void gather_field(const Model& m, const FieldRecord& rec, real* grid) {
  const std::size_t ny = static_cast<std::size_t>(m.ny), pitch = static_cast<std::size_t>(m.nyPadded);
  const std::size_t N = m.slabs.size();
  for (std::size_t s = 0; s < N; ++s) {
    Slab& sl = const_cast<Slab&>(m.slabs[s]);
    const RealField& f = rec.in(sl);
    const int first = s == 0 ? 0 : 2;
    const int last = s + 1 == N ? sl.nxExternal - 1 : sl.nxInternal + 1;
    for (int r = first; r <= last; ++r)
      std::memcpy(grid + static_cast<std::size_t>(sl.externalOffset + r) * ny,
                  f.data() + static_cast<std::size_t>(r) * pitch, ny * sizeof(real));
  }
}

}  // namespace

void save_restart_file(const char* name, std::size_t length, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixSaveRestartFile")) return;
  // The tracked maxima are made (at their start value) before the file is opened: a model
  // without memory for them leaves an earlier file as it was.
  if (fill_tracked_maxima(m) != kOk) {
    if (err) *err = kAllocation;
    return;
  }
  const std::string path(name, length);
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    frame.fail(kFileError, "ERROR %i: Cannot open file %s for writing", kFileError, path.c_str());
    return;
  }
  log_line("Saving restart file %s", path.c_str());
  // Device slabs: the host fields are brought up to date first.
  for (Slab& sl : m.slabs) pull_all_from_device(sl);
  std::vector<real> grid(static_cast<std::size_t>(m.nCells));
  std::FILE* out = f.get();
  bool ok = std::fprintf(out, "KIVRAN VELIX %i.%i.%i Restart file.\n", kVersionMajor, kVersionMinor,
                         kVersionPatch) > 0;
  ok = ok && std::fprintf(out, "ny=%i\nnx=%i\n", m.ny, m.nx) > 0;
  const solvers::StepScalars<real> step{m.run.t, static_cast<real>(m.run.dtStar), static_cast<real>(m.run.targetN),
                                        static_cast<real>(m.shearStressTime0), static_cast<real>(m.shearStressTime1)};
  ok = ok && solvers::write_step_scalars(out, step, (m.switches & sw::kExternalStress) != 0);
  std::vector<FieldRecord> records = field_records(m);
  // hy holds the dry depth in a cell that is not wet, whatever water it keeps below the wet
  // depth: the depths themselves follow the other records when some cell's differ from what
  // its hy gives back, so that a continued run starts from the very state.
  bool depths = false;
  for (const Slab& sl : m.slabs) depths = depths || depths_beyond_hy(sl);
  if (depths) records.push_back(depth_record());
  if (has_mixing_length(m)) records.push_back(previous_length_record(m));
  for (const FieldRecord& rec : records) {
    gather_field(m, rec, grid.data());
    ok = ok && solvers::write_record(out, rec.name.c_str(), grid.data(), grid.size() * sizeof(real));
  }
  // A file that could not be written whole must not pass for a restart file.
  ok = std::fclose(f.release()) == 0 && ok;
  if (!ok) frame.fail(kFileError, "ERROR %i: Cannot write file %s", kFileError, path.c_str());
}

void load_restart_file(const char* name, std::size_t length, std::int32_t* ny, std::int32_t* nx,
                       double* restartTime, real* dtStar, const std::int32_t* loadElevations, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixLoadRestartFile")) return;
  const std::string path(name, length);
  std::vector<unsigned char> bytes;
  if (!read_file(path, bytes)) {
    frame.fail(kFileError, "ERROR %i: Cannot open file %s for reading", kFileError, path.c_str());
    return;
  }
  log_line("Restarting from %s", path.c_str());
  // The file's maxima replace the start values, which are then not written over later.
  if (fill_tracked_maxima(m) != kOk) {
    if (err) *err = kAllocation;
    return;
  }
  Reader in{bytes};
  unsigned major = 0, minor = 0, patch = 0;
  if (!solvers::read_header(in, "VELIX", major, minor, patch)) {
    frame.fail(kOther, "ERROR %i: Unkown header line", kOther);
    return;
  }
  log_line("Reading KIVRAN VELIX %u.%u.%u Restart file.", major, minor, patch);
  unsigned fileNy = 0, fileNx = 0;
  in.skip_space();
  if (!in.literal("ny=") || !in.number(fileNy)) {
    frame.fail(kOther, "ERROR %i: problem reading ny", kOther);
    return;
  }
  *ny = static_cast<std::int32_t>(fileNy);
  in.skip_space();
  if (!in.literal("nx=") || !in.number(fileNx)) {
    frame.fail(kOther, "ERROR %i: problem reading nx", kOther);
    return;
  }
  *nx = static_cast<std::int32_t>(fileNx);
  if (*ny != m.ny || *nx != m.nx) {
    frame.fail(kOther, "ERROR %i: mismatched ny and nx in restart file", kOther);
    return;
  }

  // Everything is read and checked before anything is applied, so that a refused
  // file leaves the model as it was.
  solvers::StepScalars<real> file;
  auto refuse = [&](const std::string& why) { frame.fail(kOther, "ERROR %i: %s", kOther, why.c_str()); };
  if (!solvers::take_step_scalars(in, (m.switches & sw::kExternalStress) != 0, file, "record", refuse)) return;

  std::vector<FieldRecord> known = field_records(m);
  known.push_back(depth_record());
  if (has_mixing_length(m)) known.push_back({"l0", &Slab::Lm0, nullptr, 0});
  const std::size_t nCells = static_cast<std::size_t>(m.nCells);
  const std::size_t T = static_cast<std::size_t>(m.nDepthThresholds),
                    S = static_cast<std::size_t>(m.nScalarMaximum),
                    V = static_cast<std::size_t>(m.nVectorMaximum);
  const bool timeOfMax = (m.switches & sw::kTimeOfMax) != 0;
  std::size_t thresholdIndex = 0, scalarIndex = 0, vectorIndex = 0;
  struct Loaded {
    const FieldRecord* target;
    std::size_t offset;  // where the record's values start in the file
  };
  std::vector<Loaded> loaded;
  for (;;) {
    const std::string label = in.token();
    if (label.empty()) break;
    log_line("Reading field %s", label.c_str());
    const std::size_t offset = in.at;
    if (bytes.size() - in.at < nCells * sizeof(real)) {
      frame.fail(kOther, "ERROR %i: restart file ends inside field %s", kOther, label.c_str());
      return;
    }
    in.at += nCells * sizeof(real);
    // Which of the known records (and which threshold or maximum) this one is.
    std::size_t want = 0;
    bool listed = true;
    if (label == "tFirst" || label == "tCumulative")
      listed = thresholdIndex < T, want = thresholdIndex;
    else if (label == "scalarMaximum" || label == "scalarMaximumTime")
      listed = scalarIndex < S, want = scalarIndex;
    else if (label == "vectorMaximumU" || label == "vectorMaximumV" || label == "vectorMaximumTime")
      listed = vectorIndex < V, want = vectorIndex;
    const FieldRecord* target = nullptr;
    if (listed)
      for (const FieldRecord& rec : known)
        if (rec.name == label && (!rec.list || rec.index == want)) {
          target = &rec;
          break;
        }
    const bool elevation = label == "zc" || label == "zu" || label == "zv" || label == "zh";
    if (target && elevation && *loadElevations == 0) {
      log_line("Skipping field %s.", label.c_str());
    } else if (target) {
      loaded.push_back({target, offset});
    } else {
      log_line("   Hmmm ... don't know what to do with field %s", label.c_str());
    }
    if (label == "tCumulative") ++thresholdIndex;
    if (label == (timeOfMax ? "scalarMaximumTime" : "scalarMaximum")) ++scalarIndex;
    if (label == (timeOfMax ? "vectorMaximumTime" : "vectorMaximumV")) ++vectorIndex;
  }

  RunState& r = m.run;
  if (solvers::take_restart_time(r.t, file.t, log_line)) r.tMaxUpdated = file.t;
  *restartTime = r.t;
  solvers::take_step_controls(file, (m.switches & sw::kExternalStress) != 0, r.dtStar, r.targetN,
                              m.shearStressTime0, m.shearStressTime1);
  *dtStar = file.dtStar;
  std::vector<real> grid(nCells);
  bool depths = false, previous_length = false;
  for (const Loaded& l : loaded) {
    std::memcpy(grid.data(), bytes.data() + l.offset, nCells * sizeof(real));
    for_each_slab([&](Slab& sl) { scatter_to_slab(m, sl, l.target->in(sl), grid.data()); });
    depths = depths || l.target->member == &Slab::h;
    previous_length = previous_length || l.target->member == &Slab::Lm0;
  }
  rebuild_after_load(m, depths, previous_length);
}

}  // namespace kivran::velix
