#pragma once
// The framing of both solver libraries' restart files: a text header, then named records,
// each its name, a line break, raw values and a line break. The header text and the
// records themselves are each library's own.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kivran::solvers {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One record: its name and a line break, the values' bytes, a line break.
inline bool write_record(std::FILE* out, const char* name, const void* values, std::size_t bytes) {
  return std::fprintf(out, "%s\n", name) > 0 && (bytes == 0 || std::fwrite(values, 1, bytes, out) == bytes) &&
         std::fputc('\n', out) != EOF;
}

// A byte cursor over the whole file.
struct Reader {
  const std::vector<unsigned char>& bytes;
  std::size_t at = 0;
  bool end() const { return at >= bytes.size(); }
  void skip_space() {
    while (!end() && std::isspace(bytes[at])) ++at;
  }
  bool literal(const char* text) {
    const std::size_t n = std::strlen(text);
    if (bytes.size() - at < n || std::memcmp(bytes.data() + at, text, n) != 0) return false;
    at += n;
    return true;
  }
  bool number(unsigned& value) {
    skip_space();
    std::size_t digits = 0;
    unsigned long long v = 0;
    while (!end() && std::isdigit(bytes[at]) && digits < 10) {
      v = v * 10 + static_cast<unsigned>(bytes[at] - '0');
      ++at;
      ++digits;
    }
    value = static_cast<unsigned>(v);
    return digits > 0;
  }
  // A whitespace-delimited token, then the one byte after it.
  std::string token() {
    skip_space();
    std::string t;
    while (!end() && !std::isspace(bytes[at])) t.push_back(static_cast<char>(bytes[at++]));
    if (!end()) ++at;
    return t;
  }
  bool raw(void* out, std::size_t size) {
    if (bytes.size() - at < size) return false;
    std::memcpy(out, bytes.data() + at, size);
    at += size;
    return true;
  }
};

// The header line "KIVRAN <library> <major>.<minor>.<patch> Restart file.", blanks free
// between its words; false when the file does not begin so.
inline bool read_header(Reader& in, const char* library, unsigned& major, unsigned& minor, unsigned& patch) {
  in.skip_space();
  bool header = in.literal("KIVRAN") && (in.skip_space(), in.literal(library)) && in.number(major) &&
                in.literal(".") && in.number(minor) && in.literal(".") && in.number(patch);
  in.skip_space();
  return header && in.literal("Restart") && (in.skip_space(), in.literal("file."));
}

inline bool read_file(const std::string& name, std::vector<unsigned char>& bytes) {
  File f(std::fopen(name.c_str(), "rb"));
  if (!f) return false;
  unsigned char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  return true;
}

// The step's scalars that every restart file carries after its header, in this order: the
// time, the step controller's dtStar and targetN and, with an external stress, the times
// of its two records (in the library's real width).
template <class Real>
struct StepScalars {
  double t = 0.0;
  Real dtStar = 0, targetN = 0, stress0 = 0, stress1 = 0;
};
// Writes them as records, the stress times only with an external stress; false when a write
// failed (nothing more is written then).
template <class Real>
bool write_step_scalars(std::FILE* out, const StepScalars<Real>& s, bool external_stress) {
  bool ok = write_record(out, "t", &s.t, sizeof s.t) && write_record(out, "dtStar", &s.dtStar, sizeof s.dtStar) &&
            write_record(out, "targetN", &s.targetN, sizeof s.targetN);
  if (external_stress)
    ok = ok && write_record(out, "shearStressTime0", &s.stress0, sizeof s.stress0) &&
         write_record(out, "shearStressTime1", &s.stress1, sizeof s.stress1);
  return ok;
}
// Takes the file's step controller, and with an external stress the times of its two
// records, into the model's.
template <class Real>
void take_step_controls(const StepScalars<Real>& s, bool external_stress, double& dt_star, double& target_n,
                        double& stress0, double& stress1) {
  dt_star = static_cast<double>(s.dtStar);
  target_n = static_cast<double>(s.targetN);
  if (external_stress) {
    stress0 = static_cast<double>(s.stress0);
    stress1 = static_cast<double>(s.stress1);
  }
}
// Takes the file's time into the model's where the two are within a second; otherwise the
// model keeps its own and log (printf-like) warns of the difference. True when taken.
template <class Log>
bool take_restart_time(double& time, double file_time, Log&& log) {
  if (std::fabs(time - file_time) < 1.0) {
    time = file_time;
    return true;
  }
  log("WARNING: specified restart time (%g s) not equal to model time stored in restart file (%g s)", time,
      file_time);
  log("WARNING: this could cause discrepancies in results between restarted model and single run model");
  return false;
}
enum class ScalarRead { ok, misplaced, truncated };
// Reads them: `misplaced` when a record of another name stands in a scalar's place,
// `truncated` when the file ends inside one; `failed` names the record then.
template <class Real>
ScalarRead read_step_scalars(Reader& in, bool external_stress, StepScalars<Real>& s, const char*& failed) {
  struct Scalar {
    const char* name;
    void* value;
    std::size_t size;
  };
  std::vector<Scalar> scalars = {
      {"t", &s.t, sizeof s.t}, {"dtStar", &s.dtStar, sizeof s.dtStar}, {"targetN", &s.targetN, sizeof s.targetN}};
  if (external_stress) {
    scalars.push_back({"shearStressTime0", &s.stress0, sizeof s.stress0});
    scalars.push_back({"shearStressTime1", &s.stress1, sizeof s.stress1});
  }
  for (const Scalar& sc : scalars) {
    failed = sc.name;
    if (in.token() != sc.name) return ScalarRead::misplaced;
    if (!in.raw(sc.value, sc.size)) return ScalarRead::truncated;
  }
  failed = nullptr;
  return ScalarRead::ok;
}

// Reads them, or passes the refusal's words to `refuse` ("Internal error" for a misplaced
// record, "restart file ends inside <noun> <name>" for a cut one, `noun` being what the
// library calls its records) and returns false.
template <class Real, class Refuse>
bool take_step_scalars(Reader& in, bool external_stress, StepScalars<Real>& s, const char* noun, Refuse refuse) {
  const char* failed = nullptr;
  switch (read_step_scalars(in, external_stress, s, failed)) {
    case ScalarRead::misplaced:
      refuse(std::string("Internal error"));
      return false;
    case ScalarRead::truncated:
      refuse("restart file ends inside " + std::string(noun) + " " + failed);
      return false;
    case ScalarRead::ok:
      break;
  }
  return true;
}

}  // namespace kivran::solvers
