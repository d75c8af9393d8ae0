#pragma once
// The run's volume account: the 2D domains, the 1D network and both together, each kept in
// three report sets (1 since the last mass-balance output, 2 since the last display, 3 since
// the last step) that are summed and cleared apart. Reports append the lines of _MB.csv
// (1D and 2D), _MB2D.csv (per 2D domain, classic solver) and _MB1D.csv (1D network) for
// set 1 and return the percentage errors the step stage shows. Volumes are in cubic model
// units (m3 or ft3), times in model hours.

#include <array>
#include <cstdint>

namespace kivran::time_step {

inline constexpr int kMaxMassBalanceDomains = 100;
inline constexpr int kMassBalanceSets = 3;

// Exchange channels of HX and SX volumes: the engine's own 1D network and an outside scheme.
enum MassBalanceChannel : int { kChannelOwn1D = 0, kChannelOutside1D = 1 };

// The twelve in and out quantities of a 2D domain's account: head boundaries, HX links and
// SX links per channel, and the cell sources. Rates in m3/s during a step, then volumes.
struct Flows2D {
  double h_in = 0, h_out = 0;
  std::array<double, 2> hx_in{}, hx_out{};
  double ss_in = 0, ss_out = 0;
  std::array<double, 2> sx_in{}, sx_out{};
  double total_in() const { return h_in + hx_in[0] + hx_in[1] + ss_in + sx_in[0] + sx_in[1]; }
  double total_out() const { return h_out + hx_out[0] + hx_out[1] + ss_out + sx_out[0] + sx_out[1]; }
  void add(const Flows2D& f);
  void scale(double factor);
};

// One report set of a 2D entry: the twelve volumes and the four results.
struct Volumes2D : Flows2D {
  double dvol = 0, v_err = 0, v_io = 0, v_in_out = 0;
};

struct Ledger2DEntry {
  Flows2D rates;  // the step's rates, summed over its half steps
  std::array<Volumes2D, kMassBalanceSets> sets{};
  double cum_v_error = 0, cum_v_in_out = 0;  // since run start, whatever the set
  double total_v = 0;      // storage at the latest accounting
  double reference_v = 0;  // storage at the one before
  bool first_call = true;
};

// Entry 0 holds all domains together; entries 1 to 100 the domains.
struct MassBalanceLedger2D {
  std::array<Ledger2DEntry, kMaxMassBalanceDomains + 1> entries{};
  void reset() { *this = MassBalanceLedger2D{}; }
};
MassBalanceLedger2D& mass_balance_ledger_2d();

// The 1D network's sixteen volumes: eight kinds, each in and out.
enum Flow1DKind : int { k1DHead = 0, k1DSx2D, k1DFlow, k1DFlowQR, k1DFlowQ2D, k1DHx2D, k1DOutsideQ, k1DOutsideH };
inline constexpr int k1DKinds = 8;
struct Volumes1D {
  std::array<double, k1DKinds> in{}, out{};
};

struct Ledger1DSetResult {
  double head_in = 0, head_out = 0, flow_in = 0, flow_out = 0, dvol = 0, storage = 0;
};

struct MassBalanceLedger1D {
  std::array<Volumes1D, kMassBalanceSets> sets{};
  double storage = 0;  // the network's storage now
  std::array<double, kMassBalanceSets> previous_storage{};
  std::array<Ledger1DSetResult, kMassBalanceSets> results{};
  double sx2d_in = 0, sx2d_out = 0;  // of the set reported last
  std::array<double, kMassBalanceSets> cum_io{}, cum_err{};
  double vol_in = 0, vol_out = 0, vol_in_out = 0, vol_err = 0, vol_io = 0;  // last computed
  void reset() { *this = MassBalanceLedger1D{}; }
};
MassBalanceLedger1D& mass_balance_ledger_1d();

struct MassBalanceCombined {
  std::array<double, kMassBalanceSets> cum_in{}, cum_out{}, cum_err{}, tot_vol{};
  double initial_tot_vol = 0;
  bool first_call = true;
  void reset() { *this = MassBalanceCombined{}; }
};
MassBalanceCombined& mass_balance_combined();

// The 1D network's entry points: a step's volumes booked into all three sets; the storage
// kept up to date; the account started (storage set, volumes cleared) when the network starts.
// Nothing calls them while the model has no 1D network, so its side of the account is zero.
void book_1d_volumes(const Volumes1D& step);
void set_1d_storage(double storage);
void start_1d_account(double storage);

// The file units of a report (0 or less: the file is not written).
struct MassBalanceUnits {
  int mb_2d = 0;  // _MB2D.csv
  int mb_1d = 0;  // _MB1D.csv
  int mb = 0;     // _MB.csv
};

struct MassBalanceResult {
  double cum_me_2d = 0, cum_me_1d = 0, cum_me = 0;  // per cent
  double tot_vol_in = 0, tot_vol_out = 0, dvol = 0;
};

// The classic solver's report of set 1, 2 or 3 at model time `time` (hours) over domains 1 to
// n_domains: the 2D entries summed into entry 0, the 1D totals, the 1D and 2D totals, each
// domain's block; set 1 writes the lines. A set other than 1 to 3 ends the run.
MassBalanceResult report_mass_balance(const MassBalanceUnits& units, int set, double time, int n_domains);

// The external solvers' report: entry 0 of the 2D ledger filled by the caller (set, Cum V
// Error, Cum V In+Out and Total V); writes the _MB.csv and _MB1D.csv lines for set 1. The 2D
// ledger is neither summed nor cleared.
MassBalanceResult write_mass_balance_line(int mb_unit, int mb_1d_unit, int set, double time);

// The 1D totals of a set and, for set 1, the _MB1D.csv line; returns the 1D Cum ME (%).
double mass_balance_totals(int mb_1d_unit, double time, int set);

// The largest absolute 1D and 2D Cum ME (%) the step stage has shown, and its time.
struct MassBalancePeak {
  double cum_me = 0, time = 0;
  void reset() { *this = MassBalancePeak{}; }
};
MassBalancePeak& mass_balance_peak();

// The 2D and combined account (and the peak) back to its start; the first accounting of each
// domain then records its storage.
void reset_mass_balance();

// A percentage of `den` when it exceeds 1, else 0.
double mass_balance_percent(double num, double den);

}  // namespace kivran::time_step
