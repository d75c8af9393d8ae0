/*
 * Sends the 2D domain's boundaries to the GPU library: level graphs, inflow and rainfall
 * hydrographs, drain curves and the maps that tie them to cells. One pass over the boundary
 * entries sends the series and collects the cell maps in memory; the status layer, stream orders,
 * maps and drain locations follow after it. Series carry no number of their own in the calls, so
 * their order numbers them, and for level graphs it has to match the numbers in `status`.
 * check_boundaries therefore has to run first on the same model, and its flags decide whether the
 * maps are sent.
 */
#include "fast_engine_coupling/handover.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "fast_engine_coupling/gpu_exchange.h"
#include "gis/gis_exits.h"

namespace kivran::fast_engine_coupling {

namespace gsc = grid_solver_coupling;
using I = std::int32_t;

namespace {

// The maps have this many layers; a fifth source on one cell ends the run in next_slot.
constexpr int kSlots = 4;

std::string itxt(int v) { return std::string(core::trim(core::int_to_text(v))); }

[[noreturn]] void refuse(const std::string& line) {
  core::post_message(1, line);
  gis::gisExits();
}

// The source maps: per cell up to four hydrograph numbers and their weights.
struct SourceMaps {
  const gsc::VelixDomain& d;
  std::size_t n;
  std::vector<I> map;       // slot s of cell e at (s - 1) * n + e
  std::vector<I> count;     // the slot in use
  std::vector<real> weight;
  // The highest slot taken on a cell so far, which is also the number of whole-grid layers sent at
  // the end.
  int max_slots = 1;
  explicit SourceMaps(const gsc::VelixDomain& dm)
      : d(dm),
        n(static_cast<std::size_t>(dm.ni) * static_cast<std::size_t>(dm.nj)),
        map(kSlots * n, 0),
        count(n, 1),
        weight(kSlots * n, real(1)) {}
  // i and j count from 1, the index from 0 with i fastest: with ni = 10, cell (3, 2) is 1 * 10 + 2
  // = 12. The status layer is numbered the same way.
  std::size_t cell(int i, int j) const {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(d.ni) + static_cast<std::size_t>(i - 1);
  }
  // The slot a new source takes on a cell.
  std::size_t next_slot(std::size_t e) {
    // A slot is free while its map value is below 1, so the caller has to store its hydrograph
    // number before this cell is asked for again. With n = 50, the first source on cell 12 goes to
    // index 12 and the second to 62.
    const int c = count[e];
    if (map[static_cast<std::size_t>(c - 1) * n + e] < 1) return static_cast<std::size_t>(c - 1) * n + e;
    count[e] = c + 1;
    max_slots = std::max(max_slots, c + 1);
    if (c + 1 > kSlots)
      refuse("ERROR 2443 - Exceeded limit of more than " + itxt(kSlots) +
             " different source inflows on a single cell for GPU solver.");
    return static_cast<std::size_t>(c) * n + e;
  }
};

// A series sent with its times in seconds, on a copy of its table.
void send_series(bool level_graph, I code, I interpolation, const gsc::VelixSeries& t, real divide,
                 const std::string& failure) {
  // Working on copies leaves the model's table in hours; 1.5 h is sent as 5400 s. The first t.n
  // points are taken, so x and y have to hold at least that many.
  std::vector<real> x(t.x.begin(), t.x.begin() + t.n), y(t.y.begin(), t.y.begin() + t.n);
  for (real& v : x) v *= real(3600);
  if (divide != real(1))
    for (real& v : y) v /= divide;
  I n = t.n, trigger = 0, direction = 0, err = 0;
  real trigger_value = 0;
  if (level_graph)
    gpu_exchange().add_boundary_levelgraph(&code, &interpolation, &n, x.data(), y.data(), &trigger, &direction,
                                           &trigger_value, &err);
  else
    gpu_exchange().add_hydrograph(&code, &interpolation, &n, x.data(), y.data(), &trigger, &direction,
                                  &trigger_value, &err);
  check_return(err, failure);
}

// Table rows count from 1. A number outside the table gives a null pointer, which the callers test
// before they use it.
const gsc::VelixSeries* row(const std::vector<gsc::VelixSeries>& table, int k) {
  return k >= 1 && k <= static_cast<int>(table.size()) ? &table[static_cast<std::size_t>(k - 1)] : nullptr;
}

}  // namespace

void send_boundaries(const gsc::VelixModel& m, const SourceFlags& flags, std::vector<I>& status, int& curves) {
  const gsc::VelixSettings& s = m.settings;
  const gsc::VelixDomain& d = m.domain;
  GpuExchange& x = gpu_exchange();
  both_lines("Sending boundary data to GPU...", true);
  const std::int32_t kb = static_cast<std::int32_t>(48 * d.ni * d.nj / 1000);
  both_lines("Allocating " + itxt(kb) + "Kb memory for temporary GPU arrays Stage 2...", true);
  SourceMaps maps(d);
  const int nsh = static_cast<int>(std::count_if(d.entries.begin(), d.entries.end(),
                                                 [](const gsc::VelixBcEntry& e) { return e.kind == 10; }));
  if (nsh >= 1) both_lines("Allocating memory for temporary SH or SD GPU arrays...", true);
  std::vector<I> sh_i, sh_j, sh_curve, sh_oi, sh_oj;
  const I rain_interpolation = s.stepped_rainfall ? 1 : 2;
  // Global and regional sources go to cells with status 0, which leaves out inactive cells and
  // those held by a level graph.
  auto computed = [&](int i, int j) {
    return i >= 1 && i <= d.ni && j >= 1 && j <= d.nj && status[maps.cell(i, j)] == 0;
  };
  // The number of the latest hydrograph, counted from 1. It has to rise with each hydrograph sent,
  // because the maps name a hydrograph by this number.
  int h = 0;
  for (const gsc::VelixBcEntry& e : d.entries) {
    if (e.kind == 1) {
      const gsc::VelixSeries* t = row(d.ht, e.k);
      // The test for points is the one by which check_boundaries counts graphs. A different test
      // here would shift the graph numbers of the cells that follow.
      if (t && t->n >= 1) send_series(true, 1, 2, *t, 1, "ERROR 2447 - Sending HT hydrograph to GPU.");
    } else if (e.kind == 3) {
      const gsc::VelixSeries* t = row(d.hq, e.k);
      if (t && t->n >= 1) {
        gsc::VelixSeries g;
        g.n = 2;
        // An HQ boundary goes as a graph of two points that holds the slope constant from the
        // start to the end of the run. The times are still in hours here; send_series converts
        // them.
        g.x = {static_cast<real>(s.start_time), static_cast<real>(s.end_time)};
        g.y = {t->slope, t->slope};
        send_series(true, 2, 2, g, 1, "ERROR 2447 - Sending automatic HQ hydrograph to GPU.");
      }
    } else if (e.kind == 10) {
      const gsc::VelixSeries* t = row(d.sh, e.k);
      if (t == nullptr) continue;
      // The legacy library gives a drain's water to a cell or to nothing, and this engine
      // exchanges nothing with the network (virtual pipes switch the 1D links off): an SC
      // line to a 1D node would lose its water unbooked, so it is refused as a 1D link.
      if (t->source_j == -1 && t->source_i >= 1)
        refuse("ERROR 2320 - KIVRAN 2016-03 GPU Solver does not support 1D links.\nSH or SD boundary at cell (" +
               itxt(e.i - 2) + ", " + itxt(e.j - 2) + ") has its SC line ending on a 1D node.");
      // The sign of the count tells what x holds. With a positive count x holds levels, and adding
      // zc, the negative of the ground level, makes them depths: level 12.5 over ground at 10
      // gives 12.5 - 10 = 2.5. With a negative count x is sent unchanged.
      const int n = std::abs(t->n);
      const real area = static_cast<real>(s.cell_size[0] * s.cell_size[1]);
      std::vector<real> depths(t->x.begin(), t->x.begin() + n), flows(t->y.begin(), t->y.begin() + n);
      if (t->n > 0)
        for (real& v : depths) v += d.zc[maps.cell(e.i, e.j)];
      // Flows are scaled by the cell's plan area: 0.2 on a cell of 5 by 5 is sent as 5.
      for (real& q : flows) q *= area;
      I np = n, err = 0;
      x.add_pit_discharge_curve(&np, depths.data(), flows.data(), &err);
      check_return(err, "ERROR 2439 - Sending QH or depth-discharge hydrograph to GPU.");
      // The curve number is the list's size after the push, so the first drain gets 1, in step
      // with the order in which the curves were sent.
      sh_i.push_back(e.i), sh_j.push_back(e.j), sh_curve.push_back(static_cast<I>(sh_i.size()));
      sh_oi.push_back(t->source_i), sh_oj.push_back(t->source_j);
    } else if (e.kind == 8) {
      const gsc::VelixSeries* t = row(d.sources, e.k);
      const int kind = e.i;
      // For a regional source e.j is the region's number. For a point source e.i and e.j are the
      // cell itself, and r is not used.
      const gsc::VelixRegion* r =
          e.j >= 1 && e.j <= static_cast<int>(d.regions.size()) ? &d.regions[static_cast<std::size_t>(e.j - 1)] : nullptr;
      if (t == nullptr) continue;
      if (kind >= 1) {
        ++h;
        send_series(false, 22, 2, *t, 1, "ERROR 2440 - Sending ST hydrograph to GPU.");
        maps.map[maps.next_slot(maps.cell(e.i, e.j))] = h;
      } else if (kind == -1 || kind == -2) {
        ++h;
        if (kind == -1)
          send_series(false, 21, 2, *t, 1, "ERROR 2448 - Sending global ST hydrograph to GPU.");
        else
          send_series(false, 11, rain_interpolation, *t, 1, "ERROR 2449 - Sending global RF hydrograph to GPU.");
        // A global series takes a slot on each computed cell of the active window, so it counts
        // towards the limit of four there.
        for (int j = d.j1; j <= d.j2; ++j)
          for (int i = d.i1; i <= d.i2; ++i)
            if (computed(i, j)) maps.map[maps.next_slot(maps.cell(i, j))] = h;
      } else if (kind == -4) {
        // The series goes out before the region is tested, so an entry without a region still uses
        // up its number and h stays in step.
        ++h;
        send_series(false, 12, rain_interpolation, *t, 1, "ERROR 2442 - Sending RF hyetograph to GPU.");
        if (r == nullptr) continue;
        const std::vector<real>* layer =
            r->weight_layer >= 1 && r->weight_layer <= static_cast<int>(d.rf_weights.size())
                ? &d.rf_weights[static_cast<std::size_t>(r->weight_layer - 1)]
                : nullptr;
        for (std::size_t c = 0; c < r->i.size(); ++c) {
          if (!computed(r->i[c], r->j[c])) continue;
          const std::size_t cell = maps.cell(r->i[c], r->j[c]);
          const std::size_t slot = maps.next_slot(cell);
          maps.map[slot] = h;
          // Without a valid weight layer the cells get the weight 1.
          maps.weight[slot] = layer ? (*layer)[cell] : real(1);
        }
      } else if ((kind >= -17 && kind <= -11) || (kind >= -27 && kind <= -21)) {
        ++h;
        const bool stream_only = kind == -17 || kind == -27;
        // Cells are mapped before the series is sent, because its divisor may be the number of
        // mapped cells and a region without cells ends the run.
        int mapped = 0;
        if (r)
          for (std::size_t c = 0; c < r->i.size(); ++c) {
            if (!computed(r->i[c], r->j[c])) continue;
            const std::size_t cell = maps.cell(r->i[c], r->j[c]);
            if (stream_only && (d.stream_order.empty() || d.stream_order[cell] < 1)) continue;
            maps.map[maps.next_slot(cell)] = h;
            ++mapped;
          }
        if (mapped == 0)
          refuse(stream_only                    ? "ERROR 2442 - No active cells that fall on a stream found within SA region."
                 : (kind == -13 || kind == -23) ? "ERROR 2442 - No pit cells found within SA region."
                                                : "ERROR 2442 - No active cells found within SA region.");
        // Codes 32 and 33 split the inflow evenly over the mapped cells: 10 over 40 cells is sent
        // as 0.25. Codes 31 and 34 send the series undivided. The order of the tests matters: with
        // defaults before 2016 a region of kind -13 or -23 gets 32, not 33.
        I code = 31;
        if (stream_only || kind == -12 || kind == -22 || s.defaults_version < 2016)
          code = 32;
        else if (kind == -13 || kind == -23)
          code = 33;
        else if (s.sa_proportion_to_depth)
          code = 34;
        send_series(false, code, 2, *t, (code == 32 || code == 33) ? static_cast<real>(mapped) : real(1),
                    "ERROR 2443 - Sending SA hydrograph to GPU.");
      }
    }
  }
  I err = 0;
  both_lines("Sending active/inactive cell data to GPU...", true);
  x.set_active_layer(status.data(), &err);
  check_return(err, "ERROR 2438 - Sending active layer to GPU.");
  both_lines("...Finished sending active/inactive cell data to GPU");
  if (d.stream && !d.stream_order.empty()) {
    both_lines("Sending stream order data to GPU...", true);
    std::vector<I> orders(d.stream_order.begin(), d.stream_order.end());
    x.set_stream_order(orders.data(), &err);
    check_return(err, "ERROR 2438 - Sending stream order data to GPU.");
    both_lines("...Finished sending stream order data to GPU");
  } else {
    both_lines("No stream order data to send to GPU.", true);
  }
  // One whole-grid layer goes out per slot, holding 0 where a cell has no source in that slot, and
  // the weights of a slot directly follow its map.
  if (flags.hydrograph_index)
    for (int slot = 1; slot <= maps.max_slots; ++slot) {
      const std::size_t off = static_cast<std::size_t>(slot - 1) * maps.n;
      x.add_hydrograph_map(maps.map.data() + off, &err);
      check_return(err, "ERROR 2437 - Sending hydrograph mapping to GPU.");
      if (flags.hydrograph_weights) {
        x.add_hydrograph_weights(maps.weight.data() + off, &err);
        check_return(err, "ERROR 2436 - Sending hydrograph weights to GPU.");
      }
    }
  if (!sh_i.empty()) {
    I n = static_cast<I>(sh_i.size());
    x.add_pipe_networks_type0(&n, sh_i.data(), sh_j.data(), sh_curve.data(), sh_oi.data(), sh_oj.data(), &err);
    check_return(err, "ERROR 2435 - Sending pits and SH locations to GPU.");
    curves += n;
  }
  both_lines("...Finished sending boundary data to GPU");
}

}  // namespace kivran::fast_engine_coupling
