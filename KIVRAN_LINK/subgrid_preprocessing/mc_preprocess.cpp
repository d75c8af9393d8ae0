/*
 * Reduces the Method C samples of every cell, u face, v face and corner to the values a solver
 * works with. Each element's samples go through a fit that returns a lowest elevation and storage
 * or conveyance parameters; the elevation is negated into the working grid, and the parameters and
 * summary elevations go into the element's sub-grid record. The samples are only read here, so the
 * store has to be filled beforehand. One entry point supplies domain 1's records, the other takes
 * the caller's.
 */
#include "subgrid_preprocessing/mc_preprocess.h"

#include <algorithm>
#include <limits>
#include <string>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/text.h"
#include "core/timers.h"
#include "gridded_inputs/gridded_common.h"
#include "sgs/sgs_curves.h"
#include "subgrid_sampling/sgs_grid_sampling.h"

namespace kivran::subgrid_preprocessing {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;

real sgs_centre_sample(std::span<const real> samples) {
  // The samples are taken in stored order, not sorted. Nine samples of a 3 by 3 cell block give
  // index 4, the block's centre; four samples give index 2, the later of the middle two.
  return samples.empty() ? sg::kNoValue : samples[samples.size() / 2];
}

void sgs_pre_proc_elev(int log_unit, int level, const std::string& name, const gc::KgcGrids& grids) {
  (void)level;  // one grid: every element is processed
  sgs_pre_proc_elev_into(log_unit, name, grids, sg::sgs_domain(1));
}

void sgs_pre_proc_elev_into(int log_unit, const std::string& name, const gc::KgcGrids& grids,
                            sg::SgsDomainRecords& out) {
  const commands::ExtrasSettings& ex = commands::control_settings().extras;
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Pre-processing SGS elevations (SGS Approach == Method C)");
  const std::string label = core::pad(name, 12);
  core::startup_timer_stage("Start Pre-processing SGS elevations " + label);
  if (ex.sgs_approach != sg::kMethodC) sg::sgs_should_not_be_here("wrong sgs approach for [sgs_pre_proc_elev]");
  sg::SgsSampleStore& s = sg::sgs_state().c_store;
  static const char* const kTitles[4] = {"Processing C Cell Data...", "Processing U Face Data...",
                                         "Processing V Face Data...", "Processing H Corner Data..."};
  // Both tables are indexed by kind - 1, so their order has to follow the kind numbers: cell, u
  // face, v face, corner.
  const gc::RealGrid* const fields[4] = {&grids.zc, &grids.zu, &grids.zv, &grids.zh};
  sg::SgsRecord* const records[4] = {&out.zc, &out.zu, &out.zv, &out.zh};
  const std::int32_t radius = ex.sgs_radius_approach;
  for (int kind = sg::kCell; kind <= sg::kCorner; ++kind) {
    core::write_console_and_log(log_unit, "");
    core::write_console_and_log(log_unit, kTitles[kind - 1]);
    sg::SgsSampleTable& t = s.of(kind);
    const gc::RealGrid& z = *fields[kind - 1];
    sg::SgsRecord& rec = *records[kind - 1];
    const bool face = kind == sg::kUFace || kind == sg::kVFace;
    for (int k1 = 1; k1 <= t.nx; ++k1) {
      // Counts the rows left, so the last row reports 0: 250 rows print 200, 100 and 0.
      if ((t.nx - k1) % 100 == 0) gridded_inputs::console_countdown(t.nx - k1);
      for (int k2 = 1; k2 <= t.ny; ++k2) {
        const sg::SgsSampleRecord& r = t.at(k1, k2);
        // The smaller of the record's count and its actual array length bounds the span, and a
        // negative count gives an empty one.
        const std::span<const real> samples(r.zsgs.data(), std::min<std::size_t>(r.zsgs.size(), std::max(r.n, 0)));
        const std::int32_t n = static_cast<std::int32_t>(samples.size());
        // Room for the seven parameters of a face; the cell and corner fit fills four and leaves
        // the others at zero.
        double zmin = 0, p[7] = {0, 0, 0, 0, 0, 0, 0}, err = 0;
        if (face) {
          const double width = r.cell_size;
          velixSGSCalcParamsFace(&radius, &n, samples.data(), &width, &zmin, &p[0], &p[1], &p[2], &p[3], &p[4],
                                 &p[5], &p[6], &err);
        } else {
          velixSGSCalcParamsCell(&n, samples.data(), &zmin, &p[0], &p[1], &p[2], &p[3], &err);
        }
        // Addressed by the element's own indices, not its place in the table. This comes before
        // the record test, so the working grid is set even where no record exists.
        if (z.contains(r.i, r.j)) z(r.i, r.j) = static_cast<real>(-zmin);
        if (!rec.allocated() || !rec.contains(r.i, r.j)) continue;
        const std::size_t at = rec.at(r.i, r.j);
        for (int q = 0; q < rec.parameter_count(); ++q)
          rec.p[static_cast<std::size_t>(q)][at] = static_cast<real>(p[q]);
        // Only cells and corners get a maximum. An empty element takes the lowest finite value, so
        // that any real elevation compares higher.
        if (!face && at < rec.zmax.size())
          rec.zmax[at] = samples.empty() ? -std::numeric_limits<real>::max()
                                         : *std::max_element(samples.begin(), samples.end());
        rec.zmean[at] = sg::sgs_sample_mean(samples);
        rec.zmedian[at] = sg::sgs_sample_median(samples);
        rec.zcentre[at] = sgs_centre_sample(samples);
      }
    }
    core::console_line();
  }
  core::write_console_and_log(log_unit, "... Finished pre-processing SGS elevations.");
  core::startup_timer_stage("End Pre-processing SGS elevations " + label);
}

}  // namespace kivran::subgrid_preprocessing
