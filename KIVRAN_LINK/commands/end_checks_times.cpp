// End stage, second section: the time window, the primary and per-domain time steps, the
// map output timing of every zone and format, and the per-domain depths and factors that
// follow the unit system.

#include <algorithm>
#include <cmath>

#include "commands/end_checks_internal.h"
#include "commands/end_stage.h"
#include "commands/interpreter.h"
#include "control_passes/first_pass.h"
#include "control_passes/output_selection.h"
#include "core/numbers.h"
#include "core/quadtree_messages.h"

namespace kivran::commands {

namespace {

using namespace end_checks_detail;

// Settles the run window, the primary step and its per-domain sub-steps, the map output requests
// and the wet/dry defaults, all in the shared ControlSettings. end_stage_times runs the steps in
// an order that matters: output intervals are raised to the primary step, so the steps come first,
// and only requests already marked as used count towards the overall output start and interval. In
// a run driven by an external scheme the context supplies the window and gets the final primary
// step back. Most later steps assume that unset values have been replaced by defaults here.
constexpr real kNoTimeStep = real(1e-6);
constexpr std::int32_t kDefaults2013 = 2013;
constexpr std::int32_t kDefaultsPre2007_07 = 2006;
// Upper bound for the ratio of primary step to domain step. It lies below 2147483647, so the casts
// to std::int32_t in settle_time_steps stay defined.
constexpr double kMaxMultiple = 1.0e9;

std::string field(real v) { return core::edit_f_whole(static_cast<double>(v), 10, 3); }

// The format slots and the switches of MAP OUTPUT FORMAT that use them, in slot order.
struct FormatSlot {
  // Index into a zone's requests, where entry 0 holds the zone's general request.
  int slot;
  // A pointer to member, so that one loop can read and clear the switch of any zone through
  // zone.formats.*flag.
  bool MapFormatFlags::*flag;
  const char* name;
  bool grid;  // a grid format: only maxima and minima when the zone asks for that
};
// Both mark_used_formats and settle_map_output_timing walk this table, so a format without a row
// is neither marked as used nor counted in the overall output start and interval.
constexpr FormatSlot kFormatSlots[] = {
    {kFormatDat, &MapFormatFlags::map_output_dat, "DAT", false},
    {kFormatXmdf, &MapFormatFlags::map_output_xmdf, "XMDF", false},
    {kFormatTmo, &MapFormatFlags::map_output_tmo, "TMO", false},
    {kFormatT3, &MapFormatFlags::map_output_t3, "T3", false},
    {kFormatWrb, &MapFormatFlags::map_output_wrb, "WRB", false},
    {kFormatWrr, &MapFormatFlags::map_output_wrr, "WRR", false},
    {kFormatAsc, &MapFormatFlags::map_output_asc, "ASC", true},
    {kFormatFlt, &MapFormatFlags::map_output_flt, "FLT", true},
    {kFormatGis, &MapFormatFlags::map_output_gis, "GIS", true},
    {kFormatKgo, &MapFormatFlags::map_output_kgo, "KGO", false},
    {kFormatWrc, &MapFormatFlags::map_output_wrc, "WRC", false},
    {kFormatNc, &MapFormatFlags::map_output_nc, "NC", true},
    {kFormatCc, &MapFormatFlags::map_output_cc, "CC", false},
    {kFormatHrasc, &MapFormatFlags::map_output_hrasc, "HRASC", true},
    {kFormatHrflt, &MapFormatFlags::map_output_hrflt, "HRFLT", true},
};

bool grid_solvers(const ControlSettings& cs) { return cs.solver_select == 2 || cs.solver_select == 3; }

// The external window replaces the one from the commands, but the external time step is taken over
// only when it is at least 1e-6; otherwise the commands' step stays in force.
void settle_time_window(EndStageContext& ctx, ControlSettings& cs) {
  TimeSettings& t = cs.times;
  // A run that is not 1D only counts at least one 2D domain, so that the loops from 1 to the count
  // reach domain 1.
  if (!control_passes::control_file_run().one_d_only)
    cs.domains.two_d_domain_count = std::max(cs.domains.two_d_domain_count, 1);
  console_and_log("");

  if (cs.end_checks.external_scheme_run) {
    const std::string external = "  [Specified externally to KIVRAN]";
    t.start_time = ctx.start_time;
    t.end_time = ctx.end_time;
    console_and_log("Start Time (h):......." + field(t.start_time) + external);
    console_and_log("Finish Time (h):......" + field(t.end_time) + external);
    if (ctx.time_step >= kNoTimeStep) {
      t.timestep = ctx.time_step;
      console_and_log("Default Timestep (s):" + field(t.timestep) + external);
    }
  } else {
    console_and_log("Start Time (h):......." + field(t.start_time));
    console_and_log("Finish Time (h):......" + field(t.end_time));
  }
  // Taken after the external override, so that it holds the start time the run will use.
  cs.end_checks.boundary_start_time = t.start_time;
  control_passes::auto_iwl() = control_passes::AutoIwl{};
}

void settle_time_steps(EndStageContext& ctx, ControlSettings& cs) {
  TimeSettings& t = cs.times;
  EndChecksSettings& e = cs.end_checks;
  // Counts one domain even in a 1D-only run, because the first entry of domain_timestep supplies
  // the primary step in any case.
  const int n_domains = std::max(cs.domains.two_d_domain_count, 1);
  if (t.timestep < real(0.0)) t.timestep = real(1.0);
  // Entries up to 1e-6 count as not given and take the default step. The loop covers the whole
  // array, including entries beyond the domain count, and needs the negative default replaced
  // first.
  for (real& dt : t.domain_timestep)
    if (dt <= kNoTimeStep) dt = t.timestep;
  e.primary_timestep = t.domain_timestep[0];
  for (int d = 2; d <= n_domains; ++d)
    e.primary_timestep = std::max(e.primary_timestep, at1(t.domain_timestep, static_cast<std::size_t>(d)));
  // From here on the general step is the primary one; output_timing reads it under that meaning.
  t.timestep = e.primary_timestep;
  message("Primary 2D timestep (the largest) set to " + number_text(e.primary_timestep) + " secs");

  if (e.external_scheme_run) {
    if (ctx.time_step >= kNoTimeStep && std::abs(ctx.time_step - e.primary_timestep) > kNoTimeStep)
      message("WARNING 2305 - Maximum 2D timestep has been changed from that provided by external 1D scheme.",
              "               Check final timesteps below or search .klf file.",
              {"Timestep provided by 1D scheme = " + number_text(ctx.time_step),
               "Maximum 2D timestep = " + number_text(e.primary_timestep)});
    // Written back even when the scheme gave no step, so that the context carries the settled
    // primary step for every external run.
    ctx.time_step = e.primary_timestep;
  }

  // A maximum Courant number above 1e-5 selects adaptive steps. Sub-step multiples then have no
  // meaning and are all 1; without it each domain gets a whole number of sub-steps per primary
  // step.
  const bool courant_control = t.maximum_courant_number > real(1e-5);
  if (courant_control) {
    e.domain_timestep_multiple.fill(1);
    if (cs.solver.gpu_solver) t.control_number_factor_effective = t.maximum_courant_number;
  } else {
    for (int d = 1; d <= n_domains; ++d) {
      const auto di = static_cast<std::size_t>(d);
      real& dt = at1(t.domain_timestep, di);
      // At least 1, because the primary step is the largest domain step. A zero step gives
      // infinity or, for 0/0, NaN; the negated comparison below is true for both, so they end in
      // the fatal message and not in the integer cast.
      const real q = e.primary_timestep / dt;
      // A count of sub-steps must stay a count: a step so small that it would not is refused.
      if (!(static_cast<double>(q) < kMaxMultiple))
        fatal("ERROR 2866 - 2D domain timestep is too small for the primary 2D timestep.", {},
              {"2D Domain = " + trimmed(at1(cs.domains.two_d_domain_name, di)), "Timestep = " + trimmed(core::real_to_text_precise(dt)),
               "Primary 2D timestep = " + number_text(e.primary_timestep)});
      const auto whole = static_cast<std::int32_t>(q);
      // A remainder under 0.0001 s counts as an exact fit and is rounded; otherwise one more
      // sub-step is taken, so that the adopted step is shorter than the one asked for. With a
      // primary step of 10 s, a step of 2.5 s gives 4, while 3 s leaves a remainder of 1 s and
      // gives 3 + 1 = 4 sub-steps of 2.5 s.
      const std::int32_t multiple = e.primary_timestep - static_cast<real>(whole) * dt < real(0.0001)
                                        ? static_cast<std::int32_t>(std::lround(q))
                                        : whole + 1;
      const real adopted = e.primary_timestep / static_cast<real>(multiple);
      message("Domain: " + core::pad(trimmed(at1(cs.domains.two_d_domain_name, di)), 12) +
              "  Original Timestep:" + core::edit_f_whole(dt, 8, 2) +
              "  Iterations:" + core::pad_left(std::to_string(multiple), 4) +
              "  Adopted Timestep:" + core::edit_f_whole(adopted, 8, 2));
      at1(e.domain_timestep_multiple, di) = multiple;
      // dt is a reference into domain_timestep, so this stores the adopted step; the message has
      // to be written before it to show the original one.
      dt = adopted;
    }
  }
  // The extremes are taken after the loop above so that they reflect adopted steps, not the ones
  // first given.
  e.max_timestep_multiple = e.domain_timestep_multiple[0];
  e.min_domain_timestep = t.domain_timestep[0];
  for (int d = 2; d <= n_domains; ++d) {
    const auto di = static_cast<std::size_t>(d);
    e.max_timestep_multiple = std::max(e.max_timestep_multiple, at1(e.domain_timestep_multiple, di));
    e.min_domain_timestep = std::min(e.min_domain_timestep, at1(t.domain_timestep, di));
  }
  // With adaptive steps all domains share the smallest one: steps of 2 s and 1 s both become 1 s,
  // while the primary step stays at 2 s.
  if (courant_control) t.domain_timestep.fill(e.min_domain_timestep);
}

// Names each zone that lacks a layer before ending the run, so that one attempt shows them all.
// Zone 0, the whole model, needs no layer and is not checked.
void check_zone_layers(ControlSettings& cs) {
  bool any = false;
  for (int z = 1; z <= cs.output_zone_count(); ++z) {
    const OutputZone& zone = cs.zone(z);
    if (!core::str_is_blank(zone.map.gis_file)) continue;
    message("ERROR 2469 - No GIS layer specified for output zone named: " + trimmed(zone.zone_name));
    any = true;
  }
  if (any) gis::gisExits();
}

// A switch that passes the checks marks its request as used. One that the solver or SGS approach
// does not support is cleared as well as skipped, so that later readers of the switch see it off
// too.
void mark_used_formats(ControlSettings& cs) {
  for (int z = 0; z <= cs.output_zone_count(); ++z) {
    ZoneMapOutput& zone = cs.zone(z).map;
    for (const FormatSlot& f : kFormatSlots) {
      bool& flag = zone.formats.*f.flag;
      if (!flag) continue;
      // TMO counts for the whole model only. In another zone the switch stays as it is, but its
      // request is not marked here and so does not affect the output timing.
      if (f.slot == kFormatTmo && z != 0) continue;
      const bool not_in_quadtree = f.slot == kFormatT3 || f.slot == kFormatWrb || f.slot == kFormatWrc || f.slot == kFormatCc;
      if (cs.solver_select == 3 && not_in_quadtree) {
        message(core::quadtree_unsupported(
            std::string("Map Output Format \"") + f.name + "\" not currently supported for Quadtree.", true));
        flag = false;
        continue;
      }
      const bool high_resolution = f.slot == kFormatHrasc || f.slot == kFormatHrflt;
      if (high_resolution && cs.extras.sgs_approach != 12) {
        message(std::string("WARNING 3539 - Map Output Format \"") + f.name +
                "\" only supported by SGS Approach == Method C.");
        flag = false;
        continue;
      }
      zone.requests.at(static_cast<std::size_t>(f.slot)).used = true;
    }
  }
}

// A zone's general slot follows the whole model's, a format slot its zone's general slot:
// what the request leaves open, or places outside the run, comes from the reference.
void settle_request(MapOutputRequest& r, const MapOutputRequest& ref, const ControlSettings& cs) {
  const TimeSettings& t = cs.times;
  if (core::str_is_blank(r.types)) r.types = ref.types;
  // A start before the run takes the reference's start. This relies on the reference having been
  // settled already, so that its own start is not before the run.
  if (r.start < t.start_time) r.start = ref.start;
  // An end within the run is kept, but not before the request's start: in a run to 10 h, a request
  // from 6 h to 4 h becomes 6 h to 6 h.
  if (r.end > t.end_time)
    r.end = ref.end;
  else
    r.end = std::max(r.start, std::min(t.end_time, r.end));
  // Negative means not given. Zero counts as given and is raised to the primary step: with a
  // primary step of 5 s, intervals of 0 and 2 both become 5, while -1 takes the reference's
  // interval.
  if (r.interval < real(0.0)) {
    r.interval = ref.interval;
  } else {
    r.interval = std::max(r.interval, cs.end_checks.primary_timestep);
    // For solvers 2 and 3 the interval may not exceed the run length. Times are in hours and
    // intervals in seconds, so a run of 2 h caps it at 7200.
    if (grid_solvers(cs)) r.interval = std::min(r.interval, (t.end_time - t.start_time) * real(3600.0));
  }
}

// Works from the general to the particular: zone 0's general request, then the general request of
// each other zone, then the format slots against their own zone. Changing that order would copy
// references that are not yet settled.
void settle_map_output_timing(ControlSettings& cs) {
  const TimeSettings& t = cs.times;
  MapOutputRequest& whole = cs.zone(0).map.requests[0];
  if (core::str_is_blank(whole.types)) whole.types = "hV";
  whole.start = std::max(t.start_time, whole.start);
  whole.end = std::max(whole.start, std::min(t.end_time, whole.end));
  // Below -0.0001 means not given. Defaults levels from 2013 up refuse that; for lower ones the
  // negative value goes on to the maximum below, which turns it into the primary step and so into
  // output at every step.
  if (whole.interval < real(-0.0001)) {
    if (first_pass_view().defaults_level() >= kDefaults2013) fatal("ERROR 0045 - Map Output Interval is not specified.");
    message("WARNING 0045 - Map Output Interval is not specified.  Defaulting to every timestep.");
  }
  whole.interval = std::max(whole.interval, cs.end_checks.primary_timestep);
  if (grid_solvers(cs)) whole.interval = std::min(whole.interval, (t.end_time - t.start_time) * real(3600.0));

  for (int z = 1; z <= cs.output_zone_count(); ++z) settle_request(cs.zone(z).map.requests[0], whole, cs);
  for (int z = 0; z <= cs.output_zone_count(); ++z) {
    ZoneMapOutput& zone = cs.zone(z).map;
    for (int s = 1; s < kMapOutputSlots; ++s) settle_request(zone.requests.at(static_cast<std::size_t>(s)), zone.requests[0], cs);
  }

  MapOutputSettings& m = cs.map_output;
  EndChecksSettings& e = cs.end_checks;
  // Starting values for the minima below. If no request is both used and active they stay as they
  // are, an interval of 9e29 included, and temporal_map_output is what tells a reader to disregard
  // them.
  m.map_output_start = t.end_time;
  m.map_output_interval = real(9e29);
  e.temporal_map_output = false;
  for (int z = 0; z <= cs.output_zone_count(); ++z) {
    ZoneMapOutput& zone = cs.zone(z).map;
    for (const FormatSlot& f : kFormatSlots) {
      MapOutputRequest& r = zone.requests.at(static_cast<std::size_t>(f.slot));
      // Takes the timed output of a grid format out of the minima below. The request stays marked
      // as used, so readers must test both flags.
      if (f.grid && zone.maxima_only_for_grid) r.active = false;
      if (!r.used || !r.active) continue;
      // The two minima are independent and may come from different requests: one from 2 h every
      // 600 s and one from 1 h every 900 s give a start of 1 h and an interval of 600 s.
      m.map_output_start = std::min(m.map_output_start, r.start);
      m.map_output_interval = std::min(m.map_output_interval, r.interval);
      e.temporal_map_output = true;
    }
  }
  // A start time given by command wins; otherwise tracking begins with the earliest map output, or
  // with the run when there is none.
  e.maximums_track_start = m.maximums_start_track_time_given ? m.maximums_start_track_time
                           : e.temporal_map_output            ? m.map_output_start
                                                              : t.start_time;

  console_and_log("");
  if (e.temporal_map_output) {
    console_and_log("Start Output (h):....." + field(m.map_output_start));
    console_and_log("Output Interval (s):.." + field(m.map_output_interval));
  } else {
    console_and_log("No Temporal Map Output.");
    console_and_log("Start Output (h):.....! disabled");
    console_and_log("Output Interval (s):. .! disabled");
  }
  console_and_log("Maximums Start Track Time: " + field(e.maximums_track_start));
}

void check_time_window(ControlSettings& cs) {
  const TimeSettings& t = cs.times;
  // Equal times are refused as well, so a run that passes has a length above zero.
  if (t.start_time >= t.end_time)
    fatal("ERROR 2121 - End time at or before start time.", {},
          {"Start Time = " + number_text(t.start_time), "End Time = " + number_text(t.end_time)});
  EndChecksSettings& e = cs.end_checks;
  e.current_time = t.start_time;
  e.report_count = 0;
  // One hour before the start, so that the start time itself already lies after the last report.
  e.last_report_time = t.start_time - real(1.0);
}

void settle_depths_and_factors(ControlSettings& cs) {
  const bool us = first_pass_view().units_us();
  WettingSettings& w = cs.hydraulics.wetting;
  CoefficientSettings& c = cs.hydraulics.coefficients;
  EndChecksSettings& e = cs.end_checks;
  for (int d = 1; d <= cs.domains.two_d_domain_count; ++d) {
    const auto di = static_cast<std::size_t>(d);
    // Cells are square: both sides take the single cell size of the domain.
    at1(e.cell_size_x, di) = at1(e.cell_size_y, di) = at1(c.cell_size, di);
    real& cell = at1(w.cell_wet_dry_depth, di);
    real& side = at1(w.cell_side_wet_dry_depth, di);
    real& unstable = at1(cs.interface.instability_water_level, di);
    // Depths below 1e-9, negative ones included, count as not given. The US defaults are the
    // metric ones in feet: 0.05 m is about 0.164 ft, 0.03 m about 0.0984 ft and 10 m about 32.8
    // ft.
    if (cell < real(1e-9)) cell = us ? real(0.16404166665) : real(0.05);
    if (side < real(1e-9)) side = us ? real(0.09842499999) : real(0.03);
    // Tested by magnitude, unlike the depths, so that a negative level is kept as a given value.
    if (std::abs(unstable) < real(1e-6)) unstable = us ? real(32.80833333) : real(10.0);
  }

  // Zero, negative or tiny counts as not given and becomes the neutral factor of one.
  if (c.global_weir_factor < real(0.001)) c.global_weir_factor = real(1.0);
  // Held as the excess over one; the echoes add the one back.
  c.shallow_depth_weir_factor_multiplier = std::max(c.shallow_depth_weir_factor_multiplier - real(1.0), real(0.0));
  c.shallow_depth_weir_factor_cutoff_depth = std::max(c.shallow_depth_weir_factor_cutoff_depth, real(0.0001));
  real& fc_ch = cs.hydraulics.resistance.global_fc_ch_factor;
  if (fc_ch < real(0.001)) fc_ch = real(0.8);

  constexpr real kPi = real(3.14159);
  // Twice the earth's rotation rate times the sine of the latitude: 2 * 2 pi / 86400 s is pi /
  // 21600. A latitude of 45 degrees gives about 1.03e-4 per second, and a negative latitude gives
  // a negative value.
  e.coriolis_parameter = std::sin(c.latitude * kPi / real(180.0)) * kPi / real(21600.0);

  e.strict_wet_dry_depth_check = first_pass_view().defaults_level() > kDefaultsPre2007_07;
  for (int d = 1; d <= cs.domains.two_d_domain_count; ++d) {
    const auto di = static_cast<std::size_t>(d);
    const real cell = at1(w.cell_wet_dry_depth, di);
    const real side = at1(w.cell_side_wet_dry_depth, di);
    // Equal depths pass. The comparison uses the depths after the defaults are filled in, so a
    // given cell depth of 0.02 m with the default side depth of 0.03 m is reported too.
    if (side <= cell) continue;
    const std::string name = "2D Domain = " + trimmed(at1(cs.domains.two_d_domain_name, di));
    if (e.strict_wet_dry_depth_check) {
      message("ERROR 2125 - 2D domain \"Cell Side Wet/Dry Depth\" is greater than the \"Cell Wet/Dry Depth\".", {},
              {name, "Cell Wet/Dry Depth = " + number_text(cell), "Cell Side Wet/Dry Depth = " + number_text(side)});
      // Counted rather than fatal, so that each domain is reported and the run goes on until
      // end_stage_completion tests the count.
      ++e.pending_error_count;
    } else {
      message("WARNING 2071 - The Cell Side Wet/Dry Depth is greater than the Cell Wet/Dry Depth.", {}, {name});
    }
  }
}

}  // namespace

void end_stage_times(EndStageContext& ctx) {
  ControlSettings& cs = control_settings();
  settle_time_window(ctx, cs);
  settle_time_steps(ctx, cs);
  check_zone_layers(cs);
  mark_used_formats(cs);
  settle_map_output_timing(cs);
  check_time_window(cs);
  settle_depths_and_factors(cs);
}

}  // namespace kivran::commands
