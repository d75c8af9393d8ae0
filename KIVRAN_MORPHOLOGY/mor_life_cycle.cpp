/*
 * Starts the module's run and routes the engine's later calls into it. The start opens the log,
 * workspace and bed-change files and copies the start settings into the shared state, which the
 * other functions read. setup_s2 then gives a domain its place in the engine's arrays;
 * kdmorphology turns those offsets into pointers on a set-up or step call and hands them to the
 * set-up pass or the bed update. So setup_s2 must come before either call for a domain, and
 * init_2d_domain before a step.
 */
#include "mor_life_cycle.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_workspace.h"
#include "gis/module_projection.h"
#include "mor_outputs.h"

namespace kivran::morphology {

void initialise_s1(const ModuleStart& s) {
  core::console_line();
  core::console_line("TRANSFERRED TO MORPHOLOGY MODULE");
  core::init_exit_state(kUnitBase);
  core::exit_state().program_name = kModuleName;
  // A fatal end and the file prompts show themselves as the engine's do under the run's switches.
  core::take_prompt_switches_of_process();
  RunSettings& r = morphology_state().run;
  int log = 0;
  core::open_unit(log, "O ", core::trimmed(s.log_base) + ".mlf", 1);
  // One log unit serves the run settings, the messages, the trace and the GIS layer, so their
  // lines land in the same file.
  r.log_unit = log;
  core::message_channels().log_unit = log;
  core::unit_table().trace_log_unit = log;
  gis::gis_settings().gis_log_unit = log;
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = "KIVRAN MORPHOLOGY Module Build 2007-07-AA";
  rec.line(2) = "Support: see the KIVRAN documentation or write to support@kivran.example";
  core::write_message(0);

  int wor = 0;
  core::open_unit(wor, "O ", core::trimmed(s.output_base) + "_mor.wor", 1);
  r.workspace_unit = wor;
  gis::write_wor_head(wor, "morphology input layers from KIVRAN simulation \"" + core::trimmed_right(s.control_file) +
                               "\"");
  r.workspace_layer_count = 0;
  r.workspace_layers.clear();
  r.save_date_check = s.save_date_check;
  r.save_date_extension = s.save_date_extension;
  r.save_date_is_error = s.save_date_is_error;
  r.check_base = core::trimmed(s.check_base);
  r.projection_file = s.projection_file;
  r.projection_text = s.projection_text;
  r.projection_is_error = s.projection_is_error;

  // The module's own layer services check and write as the engine's do.
  gis::GisSettings& g = gis::gis_settings();
  g.mi_projection_text = core::trimmed(s.projection_text);
  g.projection_check_error = s.projection_is_error;
  g.mi_save_date_check = s.save_date_check;
  g.mi_save_date_extension = s.save_date_extension;
  g.mi_save_date_error = s.save_date_is_error;
  g.gis_coordsys_line = gis::module_coordsys_line(s.projection_file, s.projection_text);
  // Registered after the workspace unit is stored, because list_workspace_layer ignores a layer
  // while that unit is 0.
  gis::set_input_layer_tracker(&list_workspace_layer);

  int dat = 0;
  core::open_unit(dat, "BO", core::trimmed(s.output_base) + "_morDH.dat", 1);
  r.dat_unit = dat;
  r.dat_file = core::unit_file(dat) != nullptr ? core::unit_file(dat)->path() : std::string();
  r.started = true;
  // A run that ends before the bed change's header is written leaves no empty file.
  static const bool kDropAtExit = std::atexit(&drop_empty_bed_change_file) == 0;
  (void)kDropAtExit;
}

// The flush comes before the size test, so that bytes still buffered count as content. The path
// comparison keeps a unit number that now belongs to another file from being flushed.
void drop_empty_bed_change_file() {
  const RunSettings& r = morphology_state().run;
  if (r.dat_file.empty()) return;
  if (core::UnitFile* f = core::unit_file(r.dat_unit); f != nullptr && f->path() == r.dat_file) f->flush();
  std::error_code ec;
  if (std::filesystem::is_regular_file(r.dat_file, ec) && std::filesystem::file_size(r.dat_file, ec) == 0 && !ec) {
    core::close_unit_file(r.dat_unit);
    std::filesystem::remove(r.dat_file, ec);
  }
}

void setup_s2(bool morphology_on, int domain, int nxp, int nyp, std::int64_t next[5]) {
  SliceOffsets& o = morphology_state().offsets[static_cast<std::size_t>(checked_domain(domain))];
  // Widened before multiplying, so that a large grid cannot overflow int. A domain without
  // morphology still takes one element per slice.
  const std::int64_t n = morphology_on ? static_cast<std::int64_t>(nxp) * static_cast<std::int64_t>(nyp) : 1;
  o.laid_out = true;
  o.morphology = morphology_on;
  o.nxp = nxp;
  o.nyp = nyp;
  // With 10 by 5 cells and next[0] = 101, the slices start at 101, 151 and so on to 651, and
  // next[0] becomes 701.
  for (int k = 0; k < kRealSlices; ++k) o.real_offset[static_cast<std::size_t>(k)] = next[0] + k * n;
  o.int_offset = next[1];
  next[0] += kRealSlices * n;
  next[1] += n;
}

// Takes a copy: a later change to the domain's stored parameters reaches the bed update only after
// another call.
void init_2d_domain(int domain) {
  MorphologyState& s = morphology_state();
  s.current = s.parameters[static_cast<std::size_t>(checked_domain(domain))];
}

// The two counts are the sizes announced in the dataset header, and the writers cut or pad each
// output to them.
void initialise_s2(int gauge_domain, double cutoff_depth, std::int32_t dat_values, std::int32_t dat_flags) {
  RunSettings& r = morphology_state().run;
  r.gauge_domain = gauge_domain;
  r.cutoff_depth = cutoff_depth;
  r.dat_value_count = dat_values;
  r.dat_flag_count = dat_flags;
}

// The flags are tested in order, so set-up wins over start and start over skip.
void kdmorphology(bool setup_call, bool start_call, bool skip_call, const StepFields& f, real* a, std::int32_t* ia,
                  int domain) {
  MorphologyState& st = morphology_state();
  if (setup_call) {
    core::console_line();
    core::console_line("Smoothing Zpts based on ZC values in morphology areas...");
    DomainSlices s = domain_slices(domain, a, ia);
    // The values just read, not those made current before the reading.
    mor_setup_pass(f, s, st.parameters[static_cast<std::size_t>(domain)]);
    return;
  }
  if (start_call) {
    core::console_line();
    core::console_line("Initialising Morphological Variables...");
    return;
  }
  if (skip_call) return;
  DomainSlices s = domain_slices(domain, a, ia);
  // Uses whichever set init_2d_domain last made current, not one looked up from the domain
  // argument.
  mor_bed_update(f, s, st.current);
}

}  // namespace kivran::morphology
