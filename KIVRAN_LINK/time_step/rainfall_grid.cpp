#include "time_step/rainfall_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "commands/control_settings.h"
#include "commands/pass3.h"
#include "control_passes/build_identity.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/boundary_grids.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "gridded_inputs/raster_grids.h"
#include "kivran/module_reset.h"

namespace kivran::time_step {

namespace gi = kivran::gridded_inputs;

namespace {

// A time within two seconds of the current grid's: the next grid time is known from here.
constexpr double kNextTimeWindow = 0.0005555555555555556;  // hours

RainfallGridReader g_reader = &read_rainfall_grid_file;

std::string time_field(double t) { return core::pad_left(core::format_fixed(t, 3), 12); }

// Each grid holds the rain of the interval since the grid before it, so a sequence needs two
// times, each later than the one before: with fewer the first interval would be read past
// the list, with a time not later than its predecessor it would be none (or negative) and
// the rates infinite (or of the wrong sign).
void check_grid_times(const std::vector<double>& t, const char* what) {
  std::size_t bad = t.size() < 2 ? t.size() : 0;
  for (std::size_t k = 1; bad == 0 && k < t.size(); ++k)
    if (!(t[k] > t[k - 1])) bad = k + 1;
  if (t.size() >= 2 && bad == 0) return;
  core::post_message(
      1, "ERROR 2249 - Rainfall grids need at least two grid times, each later than the one before.",
      std::string(what) + " = " + std::string(core::trim(core::int_to_text(static_cast<int>(t.size())))),
      t.size() < 2 ? std::string()
                   : "Time " + std::string(core::trim(core::int_to_text(static_cast<int>(bad)))) +
                         " (h) = " + core::format_fixed(t[bad - 1], 4));
  core::gis_exits();
}

// The list or netCDF position k moved on for `time`: true when a grid fell due, with its
// interval d (hours).
bool advance_position(const std::vector<double>& t, int& k, double time, double& d) {
  const int n = static_cast<int>(t.size());
  bool due = false;
  if (k == 0) {
    k = 1;
    d = t[1] - t[0];
    due = true;
  }
  // The last grid stays in force once the list ends.
  while (k < n && time > core::at1(t, k)) {
    ++k;
    d = core::at1(t, k) - t[static_cast<std::size_t>(k - 2)];
    due = true;
  }
  return due;
}

void next_from_position(const std::vector<double>& t, int k, double time, double& next_time) {
  const int n = static_cast<int>(t.size());
  if (k >= 1 && k < n && std::fabs(time - core::at1(t, k)) < kNextTimeWindow)
    next_time = t[static_cast<std::size_t>(k)];
}

}  // namespace

RainfallGridState& rainfall_grid_state() {
  static RainfallGridState s;
  return s;
}

RainfallGridReader& rainfall_grid_reader() { return g_reader; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  rainfall_grid_state().reset();
  g_reader = &read_rainfall_grid_file;
});

void read_rainfall_grid_file(const RainfallGridRequest& r, int log_unit, std::span<real> rain) {
  std::int32_t format = gi::kFormatByExtension;
  switch (r.source) {
    case kRainfallGridNetcdf:
      gi::rf_nc_info().current = r.position;
      format = gi::kFormatNetcdf;
      break;
    case kRainfallGridMetDesk:
      // The series is read block by block: a later domain samples the block already read.
      if (r.again) {
        gi::sample_last_metdesk_grid(log_unit, true, rain);
        return;
      }
      format = gi::kFormatMetDesk;
      break;
    default:
      break;
  }
  gi::read_bc_grid(r.file, log_unit, true, rain, format, gi::kGridBcRain);
}

void rainfall_grid(int log_unit, double time, std::span<real> rain, double& next_time, bool echo) {
  RainfallGridState& s = rainfall_grid_state();
  const int domain = geometry_control::domains_2d().current;
  const bool several = s.domain_count >= 2;
  if (several && domain > 1 && !s.rf_multi_domain_pass) return;

  // Is a grid due, and over what interval.
  bool due = false;
  double d = 0;
  RainfallGridRequest request;
  request.source = s.rf_grid_source;
  request.again = several && domain > 1;
  const int list_before = s.rf_list_index, nc_before = s.rf_nc_index;
  const int fixed_before = s.rf_fixed_index;
  const double fixed_next_before = s.rf_fixed_next;
  if (s.rf_grid_source == kRainfallGridMetDesk) {
    if (time > s.rf_fixed_next) {
      while (s.rf_fixed_index * s.rf_fixed_interval < time) ++s.rf_fixed_index;
      s.rf_fixed_next = s.rf_fixed_index * s.rf_fixed_interval;
      d = s.rf_fixed_interval;
      due = true;
    }
    request.position = s.rf_fixed_index;
    request.file = s.rf_metdesk_file;
  } else if (s.rf_grid_source == kRainfallGridNetcdf) {
    if (s.rf_nc_count() < 2) check_grid_times(s.rf_nc_times, "Rainfall grid times in the netCDF file");
    due = advance_position(s.rf_nc_times, s.rf_nc_index, time, d);
    if (due) s.rf_nc_interval = d;
    request.position = s.rf_nc_index;
    request.file = s.rf_nc_file;
  } else {
    if (s.rf_list_count() < 2) check_grid_times(s.rf_list_times, "Rainfall grid times");
    due = advance_position(s.rf_list_times, s.rf_list_index, time, d);
    request.position = s.rf_list_index;
    request.file = core::at1(s.rf_list_files, s.rf_list_index);
  }

  // Read, convert to a rate and scale.
  if (due) {
    if (echo) {
      core::write_console_and_log(log_unit, several
                                                ? "Reading next rainfall grid for domain " +
                                                      std::string(core::trim(core::int_to_text(domain))) +
                                                      " at time" + time_field(time)
                                                : "Reading next rainfall grid at time" + time_field(time));
    }
    for (real& v : rain) v = real(0);
    g_reader(request, log_unit, rain);
    core::write_console_and_log(log_unit,
                                "Next reading of rainfall grid at simulation time" + time_field(next_time));
    const real per = s.us_customary ? real(12) : real(1000);
    const real dr = static_cast<real>(d);
    for (real& v : rain) v = v / per / dr / real(3600);
    if (std::fabs(s.rainfall_factor - 1.0) > 0.001) {
      const real f = static_cast<real>(s.rainfall_factor);
      for (real& v : rain) v *= f;
    }
  }
  s.rf_new_grid = due;

  // When the next grid falls due.
  if (s.rf_grid_source == kRainfallGridMetDesk)
    next_time = (s.rf_fixed_index + 1) * s.rf_fixed_interval;
  else if (s.rf_grid_source == kRainfallGridNetcdf)
    next_from_position(s.rf_nc_times, s.rf_nc_index, time, next_time);
  else
    next_from_position(s.rf_list_times, s.rf_list_index, time, next_time);

  // Several domains: the domains before the last put the sequence back, so that the next
  // domain moves over the same grids; the last keeps it moved on.
  if (several && due) {
    if (domain == 1) s.rf_multi_domain_pass = true;
    if (domain >= s.domain_count) {
      s.rf_multi_domain_pass = false;
    } else {
      s.rf_list_index = list_before;
      s.rf_nc_index = nc_before;
      s.rf_fixed_index = fixed_before;
      s.rf_fixed_next = fixed_next_before;
    }
  }
}

void start_rainfall_grids() {
  RainfallGridState& s = rainfall_grid_state();
  s.reset();
  const commands::RainfallGridList& list = commands::rainfall_grid_list();
  const commands::ControlSettings& cs = commands::control_settings();
  s.rf_grid_source = list.format;
  if (list.format == kRainfallGridNetcdf) {
    const gi::RfNcInfo& nc = gi::rf_nc_info();
    s.rf_nc_times = nc.times;
    s.rf_nc_file = nc.path;
    check_grid_times(s.rf_nc_times, "Rainfall grid times in the netCDF file");
    s.rf_nc_interval = s.rf_nc_times[1] - s.rf_nc_times[0];
  } else if (list.format == kRainfallGridMetDesk) {
    if (!list.files.empty()) s.rf_metdesk_file = list.files[0];
    s.rf_fixed_interval = static_cast<double>(list.metdesk_interval);
  } else {
    const std::size_t n = std::min(list.times.size(), list.files.size());
    for (std::size_t k = 0; k < n; ++k) {
      s.rf_list_times.push_back(static_cast<double>(list.times[k]));
      s.rf_list_files.push_back(list.files[k]);
    }
    check_grid_times(s.rf_list_times, "Rainfall grid times");
  }
  s.rainfall_factor = static_cast<double>(cs.interface.rainfall_boundary_factor);
  s.us_customary = control_passes::unit_constants().us_customary;
  s.domain_count = std::max(cs.domains.two_d_domain_count, 1);
}

}  // namespace kivran::time_step
