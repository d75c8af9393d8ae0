#include "ortis_restart.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ortis_fluxes.h"
#include "ortis_momentum.h"
#include "ortis_solver_log.h"
#include "ortis_stages.h"
#include "restart_framing.h"

namespace kivran::ortis {

namespace {

// One record of the file: its name, the array it holds (or host bytes for the step
// controller's state) and its size.
struct Record {
  std::string name;
  StateArray* array = nullptr;
  std::size_t count = 0;
  void* host = nullptr;  // a host block of `bytes` bytes instead of an array
  std::size_t bytes = 0;
  std::size_t width = sizeof(real);  // of the array's elements
  int kind = -1;                     // an element array's kind (Elements), read and written in the mesh's numbering
  std::size_t size() const { return host ? bytes : count * width; }
};

// The step controller at full width, so that a continued run takes the very steps.
struct StepControl {
  double dtStar, targetN;
};

// The graphs of a model, in one order: hydrographs, boundary graphs and their tracers.
std::vector<solvers::GraphRecord*> graphs(Tables& t) {
  std::vector<solvers::GraphRecord*> g;
  for (auto* list : {&t.hydroGraphs, &t.boundaryGraphs, &t.boundaryTracerGraphs, &t.hydroTracerGraphs})
    for (solvers::GraphRecord& r : *list) g.push_back(&r);
  return g;
}

// Per graph whether a group has started it and the time its series then begins, so that a
// continued run keeps the graphs where the first run left them.
std::vector<double> trigger_state(Tables& t) {
  std::vector<double> v;
  for (const solvers::GraphRecord* g : graphs(t))
    v.push_back(g->triggered ? 1.0 : 0.0), v.push_back(g->tData.empty() ? 0.0 : g->tData.front());
  return v;
}
void apply_trigger_state(Tables& t, const std::vector<double>& v) {
  std::size_t k = 0;
  for (solvers::GraphRecord* g : graphs(t)) {
    const bool started = v[k] != 0.0;
    const double begins = v[k + 1];
    k += 2;
    if (!started || g->tData.empty()) continue;
    const double shift = begins - g->tData.front();
    for (double& x : g->tData) x += shift;
    g->triggered = true;
  }
}

// Every record a model of these switches writes, in the order written.
std::vector<Record> records(Model& m, StepControl& control, std::vector<double>& triggers) {
  Arrays& a = m.a;
  Tables& t = m.t;
  const std::size_t C = static_cast<std::size_t>(m.o.nCells), U = static_cast<std::size_t>(m.o.nUFaces),
                    V = static_cast<std::size_t>(m.o.nVFaces);
  const std::uint32_t s = m.switches;
  std::vector<Record> r;
  auto cell = [&](const char* name, StateArray& arr) {
    r.push_back({name, &arr, C, nullptr, 0, sizeof(real), static_cast<int>(Elements::kCells)});
  };
  auto face = [&](bool u, const char* name, StateArray& arr) {
    r.push_back({name, &arr, u ? U : V, nullptr, 0, sizeof(real),
                 static_cast<int>(u ? Elements::kUFaces : Elements::kVFaces)});
  };
  cell("cc_z", a.cc_z);
  cell("cc_hy", a.cc_hy);
  if (m.o.turbulenceModel == 3) cell("cc_taup", a.cc_taup);
  if (m.o.turbulenceModel == 1 || m.o.turbulenceModel == 2) cell("cc_Lm", a.cc_Lm);
  cell("cc_eMax", a.cc_eMax);
  cell("cc_uMax", a.cc_uMax);
  cell("cc_vMax", a.cc_vMax);
  cell("cc_eTimeMax", a.cc_eTimeMax);
  cell("cc_uTimeMax", a.cc_uTimeMax);
  if (s & sw::kMinimumDt) cell("cc_dtMin", a.cc_dtMin);
  if (s & sw::kMaterialLoss) cell("cc_cml", a.cc_cml);
  if (s & sw::kCumulativeRain) cell("cc_cr", a.cc_cr);
  if (s & sw::kInfiltration) cell("cc_ci", a.cc_ci), cell("cc_cwt", a.cc_cwt);
  for (std::size_t k = 0; k < t.cc_cutoffTime.size(); ++k)
    cell("tFirst", t.cc_cutoffTime[k]), cell("tCumulative", t.cc_cutoffDuration[k]);
  const bool timeOfMax = (s & sw::kTimeOfMaximum) != 0;
  for (std::size_t k = 0; k < t.cc_scalarMax.size(); ++k) {
    cell("scalarMaximum", t.cc_scalarMax[k]);
    if (timeOfMax && k < t.cc_scalarMaxTime.size()) cell("scalarMaximumTime", t.cc_scalarMaxTime[k]);
  }
  for (std::size_t k = 0; k < t.cc_vectorMaxU.size(); ++k) {
    cell("vectorMaximumU", t.cc_vectorMaxU[k]);
    cell("vectorMaximumV", t.cc_vectorMaxV[k]);
    if (timeOfMax && k < t.cc_vectorMaxTime.size()) cell("vectorMaximumTime", t.cc_vectorMaxTime[k]);
  }
  face(true, "uf_z", a.uf_z);
  face(true, "uf_u", a.uf_u);
  if (s & sw::kExternalStress) face(true, "uf_tauU0", a.uf_tauU0), face(true, "uf_tauU1", a.uf_tauU1);
  face(false, "vf_z", a.vf_z);
  face(false, "vf_v", a.vf_v);
  if (s & sw::kExternalStress) face(false, "vf_tauV0", a.vf_tauV0), face(false, "vf_tauV1", a.vf_tauV1);
  // What the depths, the advected field and the relaxed roughness hold beyond what the
  // records above give back, the depth gradients the next face depths start from, and the
  // step controller and reduction scales at full width.
  cell("cc_h", a.cc_h);
  cell("cc_dhdx", a.cc_dhdx);
  cell("cc_dhdy", a.cc_dhdy);
  if (s & sw::kAdvection) cell("cc_b", a.cc_b);
  cell("cc_n", a.cc_n);
  face(true, "uf_n", a.uf_n);
  face(false, "vf_n", a.vf_n);
  r.push_back({"stepControl", nullptr, 0, &control, sizeof control});
  r.push_back({"reductionScales", nullptr, 0, m.reductionScales.data(), sizeof m.reductionScales});
  // Where each variable Z shape stands: its trigger counts, levels, times and flags.
  if (t.nVarZ > 0) {
    const std::size_t n = static_cast<std::size_t>(t.nVarZ);
    r.push_back({"varZKinds", &t.varZKinds, 3 * n, nullptr, 0, sizeof(std::int32_t)});
    r.push_back({"varZLevels", &t.varZLevels, 2 * n, nullptr, 0, sizeof(double)});
    r.push_back({"varZTimes", &t.varZTimes, 2 * n, nullptr, 0, sizeof(double)});
    r.push_back({"varZFlags", &t.varZFlags, n, nullptr, 0, sizeof(std::uint32_t)});
  }
  if (!triggers.empty())
    r.push_back({"graphTriggers", nullptr, 0, triggers.data(), triggers.size() * sizeof(double)});
  return r;
}

}  // namespace

void save_restart_file(const char* name, std::size_t length, std::int32_t* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  const std::string path(name, length);
  solvers::File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    frame.fail(kFileError, "ERROR %i: Cannot open file %s for writing", kFileError, path.c_str());
    return;
  }
  log_line("Saving restart file %s", path.c_str());
  std::FILE* out = f.get();
  bool ok = std::fprintf(out, "KIVRAN Quadtree %i.%i.%i Restart file.\n", 1, 23, 0) > 0 &&
            std::fprintf(out, "nCells=%i\nnUFaces=%i\nnVFaces=%i\n", m.o.nCells, m.o.nUFaces, m.o.nVFaces) > 0;
  const solvers::StepScalars<real> step{m.time, static_cast<real>(m.dtStar), static_cast<real>(m.targetN),
                                        static_cast<real>(m.shearStressTime0), static_cast<real>(m.shearStressTime1)};
  ok = ok && solvers::write_step_scalars(out, step, (m.switches & sw::kExternalStress) != 0);
  StepControl control{m.dtStar, m.targetN};
  std::vector<double> triggers = trigger_state(m.t);
  std::vector<unsigned char> staging;
  for (const Record& r : records(m, control, triggers)) {
    staging.assign(r.size(), 0);
    if (r.host)
      std::memcpy(staging.data(), r.host, r.bytes);
    else if (r.array->p && r.kind >= 0)
      take_elements(staging.data(), *r.array, r.count, r.width, static_cast<Elements>(r.kind));
    else if (r.array->p)
      copy_array(staging.data(), r.array->p, r.count, r.width, kToHost);
    ok = ok && solvers::write_record(out, r.name.c_str(), staging.data(), staging.size());
  }
  // A file that could not be written whole must not pass for a restart file.
  ok = std::fclose(f.release()) == 0 && ok;
  if (!ok) frame.fail(kFileError, "ERROR %i: Cannot write file %s", kFileError, path.c_str());
}

void load_restart_file(const char* name, std::size_t length, std::int32_t* nCells, std::int32_t* nUFaces,
                       std::int32_t* nVFaces, real* time, real* dtStar, const std::int32_t* loadZ,
                       std::int32_t* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  const std::string path(name, length);
  std::vector<unsigned char> bytes;
  if (!solvers::read_file(path, bytes)) {
    frame.fail(kFileError, "ERROR %i: Cannot open file %s for reading", kFileError, path.c_str());
    return;
  }
  log_line("Restarting from %s", path.c_str());
  solvers::Reader in{bytes};
  unsigned major = 0, minor = 0, patch = 0;
  if (!solvers::read_header(in, "Quadtree", major, minor, patch)) {
    frame.fail(kSolverOther, "ERROR %i: Unkown header line", kSolverOther);
    return;
  }
  log_line("Reading KIVRAN Quadtree %u.%u.%u Restart file.", major, minor, patch);
  const char* countNames[3] = {"nCells", "nUFaces", "nVFaces"};
  std::int32_t* counts[3] = {nCells, nUFaces, nVFaces};
  for (int k = 0; k < 3; ++k) {
    unsigned v = 0;
    in.skip_space();
    const std::string label = std::string(countNames[k]) + "=";
    if (!in.literal(label.c_str()) || !in.number(v)) {
      frame.fail(kSolverOther, "ERROR %i: problem reading %s", kSolverOther, countNames[k]);
      return;
    }
    *counts[k] = static_cast<std::int32_t>(v);
  }
  if (*nCells != m.o.nCells || *nUFaces != m.o.nUFaces || *nVFaces != m.o.nVFaces) {
    frame.fail(kSolverOther, "ERROR %i: mismatched nCells, nUFaces or nVFaces in restart file", kSolverOther);
    return;
  }

  // Everything is read and checked before anything is applied, so that a refused file
  // leaves the model as it was.
  solvers::StepScalars<real> file;
  auto refuse = [&](const std::string& why) { frame.fail(kSolverOther, "ERROR %i: %s", kSolverOther, why.c_str()); };
  if (!solvers::take_step_scalars(in, (m.switches & sw::kExternalStress) != 0, file, "field", refuse)) return;
  StepControl control{static_cast<double>(file.dtStar), static_cast<double>(file.targetN)};
  std::array<double, 5> scales = m.reductionScales;
  std::vector<double> triggers = trigger_state(m.t);
  std::vector<Record> known = records(m, control, triggers);
  for (Record& r : known)
    if (r.name == "reductionScales") r.host = scales.data();
  struct Loaded {
    const Record* target;
    std::size_t offset;
  };
  std::vector<Loaded> loaded;
  // A name's k-th record in the file is its k-th in the list: repeated records go to their
  // thresholds and fields in turn, and a name that comes once more than listed is refused.
  std::vector<bool> seen(known.size(), false);
  bool depths = false;
  for (;;) {
    const std::string label = in.token();
    if (label.empty()) break;
    log_line("Reading field %s", label.c_str());
    const Record* target = nullptr;
    for (std::size_t k = 0; k < known.size() && !target; ++k)
      if (!seen[k] && known[k].name == label) target = &known[k], seen[k] = true;
    if (!target) {
      frame.fail(kSolverOther, "ERROR %i: Not expecting field %s", kSolverOther, label.c_str());
      return;
    }
    const std::size_t offset = in.at;
    if (bytes.size() - in.at < target->size()) {
      frame.fail(kSolverOther, "ERROR %i: restart file ends inside field %s", kSolverOther, label.c_str());
      return;
    }
    in.at += target->size();
    const bool elevation = label == "cc_z" || label == "uf_z" || label == "vf_z";
    if (elevation && *loadZ == 0)
      log_line("Skipping field %s.", label.c_str());
    else
      loaded.push_back({target, offset});
    depths = depths || label == "cc_h";
  }

  RunState& r = m.run;
  if (solvers::take_restart_time(m.time, file.t, log_line)) r.tLastMaximum = file.t;
  *time = static_cast<real>(m.time);
  solvers::take_step_controls(file, (m.switches & sw::kExternalStress) != 0, m.dtStar, m.targetN,
                              m.shearStressTime0, m.shearStressTime1);
  bool roughness = false;
  for (const Loaded& l : loaded) {
    const Record& rec = *l.target;
    if (rec.host) {
      std::memcpy(rec.host, bytes.data() + l.offset, rec.bytes);
    } else if (rec.array->p) {
      if (rec.kind >= 0)
        put_elements(*rec.array, bytes.data() + l.offset, rec.count, rec.width, static_cast<Elements>(rec.kind));
      else
        copy_array(rec.array->p, bytes.data() + l.offset, rec.count, rec.width, kToDevice);
      roughness = roughness || rec.name == "cc_n" || rec.name == "uf_n" || rec.name == "vf_n";
    }
  }
  for (std::size_t k = 0; k < known.size(); ++k)
    if (known[k].name == "stepControl" && seen[k]) {
      m.dtStar = control.dtStar;
      m.targetN = control.targetN;
    }
  m.reductionScales = scales;
  for (std::size_t k = 0; k < known.size(); ++k)
    if (known[k].name == "graphTriggers" && seen[k]) apply_trigger_state(m.t, triggers);
  *dtStar = static_cast<real>(m.dtStar);

  // The derived state from what was read; a file that carried the roughness keeps it.
  if (!depths) stage_calc_hy2h();
  m.holdRoughness = roughness;
  stage_evaluate_fluxes(m.dtStar);
  m.holdRoughness = false;
}

}  // namespace kivran::ortis
