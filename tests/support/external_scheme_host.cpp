// A host of an external 1D scheme, for the model tests: the console program, except that it
// hands the engine its scheme's results as such a host does, at every step the node levels and
// the channel velocities and flows of that time, at the end the run's extremes with their
// times. The scheme is a stand-in read once from the environment (numbers apart by commas, in
// the scheme's node and channel order):
//   KIVRAN_HOST_NODE_LEVELS     each node's level at the start and at the end of the run
//   KIVRAN_HOST_NODE_RISES      how far each node rises above it half way through (0 if not
//                               given): the level climbs in a straight line to the top and
//                               falls back the same way
//   KIVRAN_HOST_CHANNEL_VELOCITIES, KIVRAN_HOST_CHANNEL_FLOWS  held for the run.

#include <xmmintrin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "driver.h"
#include "stage_exports.h"

namespace {

struct SchemeResults {
  std::vector<double> base, rise;
  std::vector<double> node_level, channel_velocity, channel_flow;
  // The run's extremes of what was handed over, with their times (s, as a host hands them).
  std::vector<double> max_level, max_time, min_level, min_time;
  std::int32_t n_nodes = 0, n_channels = 0;
  double start = 0.0, end = 0.0, now = 0.0;  // h
};
SchemeResults g_results;
kivran::app::StageCalls g_library;

std::vector<double> numbers(const char* name) {
  std::vector<double> v;
  const char* text = std::getenv(name);
  if (text == nullptr) return v;
  const char* end = text + std::strlen(text);
  for (const char* p = text; p < end;) {
    double x = 0.0;
    const auto [next, ec] = std::from_chars(p, end, x);
    if (ec != std::errc()) break;
    v.push_back(x);
    p = next < end && *next == ',' ? next + 1 : next;
  }
  return v;
}

// The scheme's node levels at the host's time, and the extremes so far.
void advance_scheme() {
  SchemeResults& r = g_results;
  const double span = r.end - r.start;
  const double phase = span > 0.0 ? 1.0 - std::abs(2.0 * (r.now - r.start) / span - 1.0) : 0.0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(r.n_nodes); ++k) {
    const double h = r.base[k] + r.rise[k] * std::max(phase, 0.0);
    r.node_level[k] = h;
    if (h > r.max_level[k]) r.max_level[k] = h, r.max_time[k] = 3600.0 * r.now;
    if (h < r.min_level[k]) r.min_level[k] = h, r.min_time[k] = 3600.0 * r.now;
  }
}

void host_s4a(kivran::real* t, kivran::real* t_end, std::int32_t* n_sub, kivran::real* a, std::int32_t* ia,
              kivran::logical4* l, double* d, char* c, std::size_t c_len) {
  g_library.s4a(t, t_end, n_sub, a, ia, l, d, c, c_len);
  g_results.start = g_results.now = static_cast<double>(*t);
  g_results.end = static_cast<double>(*t_end);
}

void host_s4b(void*, std::int32_t*, void*, void*, std::int32_t*, kivran::real* a, std::int32_t* ia,
              kivran::logical4* l, double* d, char* c, kivran::logical4* stop, std::size_t c_len) {
  SchemeResults& r = g_results;
  advance_scheme();
  g_library.s4b(r.node_level.data(), &r.n_nodes, r.channel_velocity.data(), r.channel_flow.data(), &r.n_channels, a,
                ia, l, d, c, stop, c_len);
}

void host_s4c(kivran::real* t, std::int32_t* half, kivran::real* a, std::int32_t* ia, kivran::logical4* l, double* d,
              char* c, kivran::logical4* stop, std::size_t c_len) {
  g_library.s4c(t, half, a, ia, l, d, c, stop, c_len);
  g_results.now = static_cast<double>(*t);
}

void host_s5(void*, void*, void*, void*, std::int32_t*, void*, void*, void*, void*, std::int32_t*, kivran::real* a,
             std::int32_t* ia, kivran::logical4* l, double* d, char* c, kivran::logical4* stop, std::size_t c_len) {
  SchemeResults& r = g_results;
  // The channels' extremes are the values held for the run.
  g_library.s5(r.max_level.data(), r.max_time.data(), r.min_level.data(), r.min_time.data(), &r.n_nodes,
               r.channel_velocity.data(), r.channel_flow.data(), r.channel_velocity.data(), r.channel_flow.data(),
               &r.n_channels, a, ia, l, d, c, stop, c_len);
}

}  // namespace

int main(int argc, char** argv) {
  _mm_setcsr(_mm_getcsr() | 0x8040);
  SchemeResults& r = g_results;
  r.base = numbers("KIVRAN_HOST_NODE_LEVELS");
  r.rise = numbers("KIVRAN_HOST_NODE_RISES");
  r.channel_velocity = numbers("KIVRAN_HOST_CHANNEL_VELOCITIES");
  r.channel_flow = numbers("KIVRAN_HOST_CHANNEL_FLOWS");
  // Never fewer values than the counts handed over, and never an empty array.
  r.n_nodes = static_cast<std::int32_t>(r.base.size());
  r.n_channels = static_cast<std::int32_t>(std::min(r.channel_velocity.size(), r.channel_flow.size()));
  r.rise.resize(r.base.size(), 0.0);
  r.node_level = r.base;
  r.max_level.assign(r.base.size(), -9.0e29);
  r.min_level.assign(r.base.size(), 9.0e29);
  r.max_time.assign(r.base.size(), 0.0);
  r.min_time.assign(r.base.size(), 0.0);
  for (std::vector<double>* v : {&r.node_level, &r.channel_velocity, &r.channel_flow, &r.max_level, &r.max_time,
                                 &r.min_level, &r.min_time})
    v->resize(v->size() + 1, 0.0);

  g_library = kivran::app::library_stage_calls();
  kivran::app::StageCalls calls = g_library;
  if (calls.s4a != nullptr) calls.s4a = host_s4a;
  if (calls.s4b != nullptr) calls.s4b = host_s4b;
  if (calls.s4c != nullptr) calls.s4c = host_s4c;
  if (calls.s5 != nullptr) calls.s5 = host_s5;
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = kivran::app::run_program(args, calls, kivran::app::console_program_io());
  std::cout << std::flush;
  std::exit(status);
}
