/*
 * Turns the volumes booked for one report set into volume errors, running error percentages and
 * CSV fields. The ledgers are function-local statics, so all functions here work on one shared
 * account. A report runs in a fixed order: the 2D domains are summed into entry 0,
 * mass_balance_totals closes the 1D set and leaves its results in the ledger, then combined_totals
 * joins both sides. The order matters because the 1D volumes, and in report_mass_balance the 2D
 * ones, are zeroed once used.
 */
#include "time_step/mass_balance.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::time_step {

namespace {

// The time field of a line: 3 decimals in 14 characters, the line not ended.
std::string time_field(double time) { return core::pad_left(core::format_fixed(time, 3), 14); }

// The values of a line, each after a comma; `lead` goes first (the empty fields).
std::string values(std::string_view lead, std::initializer_list<double> v) {
  std::string s(lead);
  for (const double x : v) {
    s += ',';
    s += core::format_general(x);
  }
  return s;
}

void write_text(int unit, const std::string& text) {
  if (unit > 0) core::write_unit_text(unit, text);
}

void check_set(int set) {
  if (set >= 1 && set <= kMassBalanceSets) return;
  core::console_line();
  core::write_console_and_log(0, "Should not be here [iw].  Please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

std::size_t index_of(int set) { return core::index0(set); }

// The 1D and 2D totals of set m (after mass_balance_totals ran for it): the 2D values are
// entry 0's, the 1D values the set's results. The channel-1 HX and SX exchanges stay inside
// the combined model: SX counts only by what the two sides booked differently.
MassBalanceResult combined_totals(int mb_unit, int set, double cum_me_1d) {
  const Volumes2D& v2 = mass_balance_ledger_2d().entries[0].sets[index_of(set)];
  const MassBalanceLedger1D& l1 = mass_balance_ledger_1d();
  const Ledger1DSetResult& r1 = l1.results[index_of(set)];
  MassBalanceCombined& c = mass_balance_combined();
  const std::size_t m = index_of(set);
  // The net SX volume leaving the 2D side less the net volume the 1D side took in. If 2D booked 10
  // out and 4 in and 1D booked 5 in and 0 out, x is 6 - 5 = 1 and counts as outflow; equal
  // bookings give 0, and x may be negative.
  const double x = (v2.sx_out[kChannelOwn1D] - v2.sx_in[kChannelOwn1D]) - (l1.sx2d_in - l1.sx2d_out);
  const double tot_in = v2.h_in + v2.ss_in + v2.hx_in[kChannelOutside1D] + v2.sx_in[kChannelOutside1D] + r1.head_in +
                        r1.flow_in;
  const double tot_out = v2.h_out + x + v2.ss_out + v2.hx_out[kChannelOutside1D] + v2.sx_out[kChannelOutside1D] +
                         r1.head_out + r1.flow_out;
  const double dvol = v2.dvol + r1.dvol;
  const double tot_vol = mass_balance_ledger_2d().entries[0].total_v + l1.storage;
  const double err = dvol - (tot_in - tot_out);
  const double io = tot_in + tot_out;
  c.cum_in[m] += tot_in;
  c.cum_out[m] += tot_out;
  c.cum_err[m] += err;
  const double cum_io = c.cum_in[m] + c.cum_out[m];
  if (c.first_call) {
    c.initial_tot_vol = tot_vol;
    c.first_call = false;
  }
  c.tot_vol[m] = tot_vol;
  MassBalanceResult r;
  r.cum_me_1d = cum_me_1d;
  // Dividing by the larger of throughput and storage keeps the figure small while little has
  // flowed: an error of 2 with 50 of throughput and 400 stored gives 0.5 %, not 4 %. The last
  // field of the line uses throughput alone.
  r.cum_me = mass_balance_percent(c.cum_err[m], std::max(cum_io, tot_vol));
  r.tot_vol_in = tot_in;
  r.tot_vol_out = tot_out;
  r.dvol = dvol;
  // Sets 2 and 3 update their running totals above but write no line. In the line, x is part of
  // the head and HX outflow field.
  if (set == 1 && mb_unit > 0) {
    core::write_unit_line(
        mb_unit, values(",              ", {v2.h_in + r1.head_in + v2.hx_in[kChannelOutside1D],
                             v2.h_out + r1.head_out + v2.hx_out[kChannelOutside1D] + x,
                             v2.ss_in + r1.flow_in + v2.sx_in[kChannelOutside1D],
                             v2.ss_out + r1.flow_out + v2.sx_out[kChannelOutside1D], tot_in, tot_out, tot_in - tot_out,
                             dvol, err, mass_balance_percent(err, io), io, tot_vol, cum_io, c.cum_err[m], r.cum_me,
                             mass_balance_percent(c.cum_err[m], cum_io)}));
  }
  return r;
}

}  // namespace

// Called on a Volumes2D this adds the twelve flows only; dvol and the three other results must be
// added by the caller, as report_mass_balance does.
void Flows2D::add(const Flows2D& v) {
  h_in += v.h_in;
  h_out += v.h_out;
  ss_in += v.ss_in;
  ss_out += v.ss_out;
  for (std::size_t c = 0; c < 2; ++c) {
    hx_in[c] += v.hx_in[c];
    hx_out[c] += v.hx_out[c];
    sx_in[c] += v.sx_in[c];
    sx_out[c] += v.sx_out[c];
  }
}

void Flows2D::scale(double f) {
  h_in *= f;
  h_out *= f;
  ss_in *= f;
  ss_out *= f;
  for (std::size_t c = 0; c < 2; ++c) {
    hx_in[c] *= f;
    hx_out[c] *= f;
    sx_in[c] *= f;
    sx_out[c] *= f;
  }
}

MassBalanceLedger2D& mass_balance_ledger_2d() {
  static MassBalanceLedger2D l;
  return l;
}

MassBalanceLedger1D& mass_balance_ledger_1d() {
  static MassBalanceLedger1D l;
  return l;
}

MassBalanceCombined& mass_balance_combined() {
  static MassBalanceCombined c;
  return c;
}

MassBalancePeak& mass_balance_peak() {
  static MassBalancePeak p;
  return p;
}

// The initialiser does the registering when the program starts; the bool itself is not read.
// Unlike reset_mass_balance, this hook also clears the 1D ledger.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  mass_balance_ledger_2d().reset();
  mass_balance_ledger_1d().reset();
  mass_balance_combined().reset();
  mass_balance_peak().reset();
});

// The sign of num is kept, so -3 against 200 gives -1.5. A den of 0.8, zero, a negative number or
// NaN fails the comparison and gives 0, which also rules out a division by zero.
double mass_balance_percent(double num, double den) { return den > 1.0 ? num / den * 100.0 : 0.0; }

void book_1d_volumes(const Volumes1D& step) {
  // The same step goes into each set because mass_balance_totals clears only the set it reports,
  // so the three cover different intervals.
  for (Volumes1D& s : mass_balance_ledger_1d().sets)
    for (int k = 0; k < k1DKinds; ++k) {
      s.in[static_cast<std::size_t>(k)] += step.in[static_cast<std::size_t>(k)];
      s.out[static_cast<std::size_t>(k)] += step.out[static_cast<std::size_t>(k)];
    }
}

void set_1d_storage(double storage) { mass_balance_ledger_1d().storage = storage; }

void start_1d_account(double storage) {
  MassBalanceLedger1D& l = mass_balance_ledger_1d();
  l.reset();
  l.storage = storage;
  // Without this the first report of each set would count the whole starting storage as a gain: a
  // network that starts with 500 and does not change must give a dvol of 0, not 500.
  l.previous_storage.fill(storage);
}

double mass_balance_totals(int mb_1d_unit, double time, int set) {
  check_set(set);
  MassBalanceLedger1D& l = mass_balance_ledger_1d();
  const std::size_t b = index_of(set);
  Volumes1D& v = l.sets[b];
  const bool line = set == 1 && mb_1d_unit > 0;
  if (line) core::write_unit_text(mb_1d_unit, time_field(time));
  double in = 0, out = 0;
  for (int k = 0; k < k1DKinds; ++k) {
    in += v.in[static_cast<std::size_t>(k)];
    out += v.out[static_cast<std::size_t>(k)];
  }
  const double dvol = l.storage - l.previous_storage[b];
  l.vol_in = in;
  l.vol_out = out;
  l.vol_in_out = in - out;
  // A positive error means more storage than the flows explain: 30 in, 20 out and a storage change
  // of 8 give 8 - 10 = -2, so 2 is missing.
  l.vol_err = dvol - l.vol_in_out;
  l.vol_io = in + out;
  l.cum_err[b] += l.vol_err;
  l.cum_io[b] += l.vol_io;
  const double cum_me = mass_balance_percent(l.cum_err[b], std::max(l.cum_io[b], l.storage));
  l.sx2d_in = v.in[k1DSx2D];
  l.sx2d_out = v.out[k1DSx2D];
  if (line) {
    const auto& i = v.in;
    const auto& o = v.out;
    core::write_unit_line(
        mb_1d_unit,
        values(",", {i[k1DHead], o[k1DHead], i[k1DFlow], o[k1DFlow], i[k1DFlowQR], o[k1DFlowQR], i[k1DOutsideH],
                      o[k1DOutsideH], i[k1DOutsideQ], o[k1DOutsideQ], i[k1DSx2D], o[k1DSx2D], i[k1DHx2D], o[k1DHx2D],
                      i[k1DFlowQ2D], o[k1DFlowQ2D], l.vol_in_out, dvol, l.vol_err,
                      mass_balance_percent(l.vol_err, l.vol_io), l.storage, l.cum_io[b], l.cum_err[b], cum_me,
                      mass_balance_percent(l.cum_err[b], l.cum_io[b])}));
  }
  // SX2D and HX2D volumes are left out here because they pass between the two parts of the model;
  // combined_totals brings in only the SX mismatch.
  Ledger1DSetResult& r = l.results[b];
  r.head_in = v.in[k1DHead] + v.in[k1DOutsideH];
  r.head_out = v.out[k1DHead] + v.out[k1DOutsideH];
  r.flow_in = v.in[k1DFlow] + v.in[k1DFlowQR] + v.in[k1DFlowQ2D] + v.in[k1DOutsideQ];
  r.flow_out = v.out[k1DFlow] + v.out[k1DFlowQR] + v.out[k1DFlowQ2D] + v.out[k1DOutsideQ];
  r.dvol = dvol;
  r.storage = l.storage;
  l.previous_storage[b] = l.storage;
  v = Volumes1D{};
  return cum_me;
}

MassBalanceResult report_mass_balance(const MassBalanceUnits& units, int set, double time, int n_domains) {
  check_set(set);
  const std::size_t m = index_of(set);
  const bool lines = set == 1;
  const int mb_2d = lines ? units.mb_2d : 0;
  if (mb_2d > 0) core::write_unit_text(mb_2d, time_field(time));

  MassBalanceLedger2D& ledger = mass_balance_ledger_2d();
  // Keeps the index inside the entries array. With 0 domains both loops do nothing and cum_me_2d
  // stays 0.
  n_domains = std::clamp(n_domains, 0, kMaxMassBalanceDomains);
  Ledger2DEntry& all = ledger.entries[0];
  // Entry 0 is rebuilt from zero at each report, otherwise the domains' running totals would be
  // added to it again and again.
  all.sets[m] = Volumes2D{};
  all.cum_v_error = all.cum_v_in_out = all.total_v = 0;
  for (int d = 1; d <= n_domains; ++d) {
    const Ledger2DEntry& e = ledger.entries[static_cast<std::size_t>(d)];
    const Volumes2D& v = e.sets[m];
    Volumes2D& a = all.sets[m];
    a.add(v);
    a.dvol += v.dvol;
    a.v_err += v.v_err;
    a.v_io += v.v_io;
    a.v_in_out += v.v_in_out;
    all.cum_v_error += e.cum_v_error;
    all.cum_v_in_out += e.cum_v_in_out;
    all.total_v += e.total_v;
  }

  if (lines) write_text(units.mb, time_field(time));
  const double cum_me_1d = mass_balance_totals(units.mb_1d, time, set);
  MassBalanceResult r = combined_totals(lines ? units.mb : 0, set, cum_me_1d);

  // Entry 0 is reported only when there are several domains; with one it is just cleared.
  for (int d = n_domains > 1 ? 0 : 1; d <= n_domains; ++d) {
    Ledger2DEntry& e = ledger.entries[static_cast<std::size_t>(d)];
    Volumes2D& v = e.sets[m];
    const double cum_me = mass_balance_percent(e.cum_v_error, std::max(e.cum_v_in_out, e.total_v));
    if (d == 0 || n_domains == 1) r.cum_me_2d = cum_me;
    if (mb_2d > 0) {
      core::write_unit_text(
          mb_2d, values(",", {v.h_in, v.h_out, v.hx_in[0], v.hx_out[0], v.hx_in[1], v.hx_out[1], v.ss_in, v.ss_out,
                               v.sx_in[0], v.sx_out[0], v.sx_in[1], v.sx_out[1], v.v_in_out, v.dvol, v.v_err,
                               mass_balance_percent(v.v_err, v.v_io), e.total_v, e.cum_v_in_out, e.cum_v_error, cum_me,
                               mass_balance_percent(e.cum_v_error, e.cum_v_in_out)}));
    }
    // Cleared only now, after combined_totals has read entry 0 and the block is written. The
    // cumulative fields of the entry stay.
    v = Volumes2D{};
  }
  all.sets[m] = Volumes2D{};
  if (mb_2d > 0) core::write_unit_line(mb_2d, "");
  return r;
}

MassBalanceResult write_mass_balance_line(int mb_unit, int mb_1d_unit, int set, double time) {
  check_set(set);
  if (set == 1) write_text(mb_unit, time_field(time));
  const double cum_me_1d = mass_balance_totals(mb_1d_unit, time, set);
  return combined_totals(set == 1 ? mb_unit : 0, set, cum_me_1d);
}

// The 1D ledger is left alone; start_1d_account resets it together with its storage reference.
void reset_mass_balance() {
  mass_balance_ledger_2d().reset();
  mass_balance_combined().reset();
  mass_balance_peak().reset();
}

}  // namespace kivran::time_step
