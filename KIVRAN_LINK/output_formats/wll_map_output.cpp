/*
 * Turns node and channel results into values at the vertices of the water-level lines and appends
 * them to the map output. wll_compute fills levels, depths and velocities in the mesh; the flag
 * and value writers read those arrays, so it must run first for the same result set. Element order
 * comes from wll_elements and vertex order from walking the attached lines, and both must agree
 * with the mesh already written, which the counts check for the own network. Both writers move the
 * running start on by what they appended, so that the next portion follows directly.
 */
#include "output_formats/wll_map_output.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "gis/geom_mod.h"
#include "map_output/gux_dat_file.h"
#include "output_formats/hazard_dispatch.h"
#include "output_formats/mesh_map_writer.h"
#include "output_formats/xmdf_retry.h"
#include "xmdf_layer.h"

namespace kivran::output_formats {
namespace {

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

std::string please_contact(const std::string& tag) {
  return "Should not be here [" + tag + "] - please contact " + std::string(core::kSupportContact) + ".";
}

[[noreturn]] void stop(const std::string& tag) {
  core::console_line(please_contact(tag));
  core::gis_exits();
}

std::size_t vertex(const WllMesh& m, int w, int k) {
  return at(w - 1) * at(m.max_vertices) + at(k - 1);
}

bool attached(const WllMesh& m, int w) { return m.node1[at(w - 1)] >= 1; }

// Interpolates from n1 towards n2; values 10 and 12 with f 0.25 give 10.5. Without a second node
// the first one's value stands alone. n1 must be at least 1, which callers ensure by skipping
// unattached lines.
double node_value(std::span<const double> a, std::int32_t n1, std::int32_t n2, double f) {
  const double v1 = a[at(n1 - 1)];
  if (n2 < 1) return v1;
  return v1 + f * (a[at(n2 - 1)] - v1);
}

// Zero counts as positive, so the result can be used as a factor without wiping out a magnitude.
double sign_of(double v) { return v < 0 ? -1.0 : 1.0; }

double distance(const WllMesh& m, int w, int p, int n, int q) {
  const std::size_t a = vertex(m, w, p), b = vertex(m, n, q);
  return static_cast<double>(gis::geom_distance(static_cast<real>(m.x[a]), static_cast<real>(m.y[a]),
                                                static_cast<real>(m.x[b]), static_cast<real>(m.y[b])));
}

using Element = WllElement;

}  // namespace

// The order of the returned elements is a contract: activity flags are written by position, and
// the zone lists index into this sequence. Changing the loops or the triangle order would attach
// flags to the wrong elements.
std::vector<WllElement> wll_elements(const WllMesh& m) {
  std::vector<Element> out;
  const int n_wll = static_cast<int>(m.n_vertices.size());
  auto tri = [&](int w1, int k1, int w2, int k2, int w3, int k3) {
    Element e;
    e.corner[0] = {w1, k1}, e.corner[1] = {w2, k2}, e.corner[2] = {w3, k3};
    out.push_back(e);
  };
  // Every line is scanned once per 1D domain, which groups the strips by domain; an external
  // network gets a single pass.
  const int n_passes = m.external ? 1 : std::max(1, m.n_domains_1d);
  for (int dom = 1; dom <= n_passes; ++dom) {
    for (int w = 1; w <= n_wll; ++w) {
      // Only the magnitude of the neighbour number matters here; zero means that no strip starts
      // at this line.
      const int mw = std::abs(m.neighbour[at(w - 1)]);
      if (!attached(m, w) || mw < 1) continue;
      if (!m.external) {
        const std::int32_t c2 = m.channel2[at(w - 1)];
        if (c2 < 1) continue;
        const int domain = m.channel_domain.empty() ? 1 : m.channel_domain[at(c2 - 1)];
        if (domain != dom) continue;
      }
      const int vw = m.n_vertices[at(w - 1)], vm = m.n_vertices[at(mw - 1)];
      const int rw = m.reference_vertex[at(w - 1)], rm = m.reference_vertex[at(mw - 1)];
      if (m.method_a) {
        for (int k = 1; k <= vw - 1; ++k) {
          // Each step along the line gives two triangles. From the reference vertex onwards the
          // shared diagonal runs from this line's k + 1 to the neighbour's k; before it, from this
          // line's k to the neighbour's k + 1.
          if (k >= rw) {
            tri(w, k, w, k + 1, mw, k);
            tri(w, k + 1, mw, k + 1, mw, k);
          } else {
            tri(w, k, mw, k + 1, mw, k);
            tri(w, k, w, k + 1, mw, k + 1);
          }
        }
        continue;
      }
      // The shortest-diagonal walk, first up to both reference vertices, then to both ends.
      const std::array<std::array<int, 4>, 2> stretches{{{1, 1, rw, rm}, {rw, rm, vw, vm}}};
      // Ending the first stretch at both reference vertices forces an element edge between them,
      // which a single walk from end to end would not guarantee.
      for (const auto& s : stretches) {
        int p = s[0], q = s[1];
        const int ew = s[2], em = s[3];
        while (p < ew || q < em) {
          // A side that has reached its end gets a huge distance, so the other side advances. Each
          // turn moves one side by one vertex and adds one triangle: lines of 5 and 4 vertices
          // give 4 + 3 = 7. On equal diagonals the neighbour advances.
          const double a = q >= em ? 9.0e29 : distance(m, w, p, mw, q + 1);
          const double b = p >= ew ? 9.0e29 : distance(m, w, p + 1, mw, q);
          if (a > b) {
            tri(mw, q, w, p, w, p + 1);
            ++p;
          } else {
            tri(w, p, mw, q, mw, q + 1);
            ++q;
          }
        }
      }
    }
  }
  // Joining elements use four slots each in the corner arrays even when they are triangles, hence
  // the stride of 4 below.
  const std::size_t n_join = m.join_corners.size();
  for (std::size_t e = 0; e < n_join; ++e) {
    Element el;
    el.n = m.join_corners[e] == 3 ? 3 : 4;
    for (int c = 0; c < el.n; ++c)
      el.corner[at(c)] = {m.join_wll[e * 4 + at(c)], m.join_vertex[e * 4 + at(c)]};
    out.push_back(el);
  }
  return out;
}

namespace {

// Types 12 and 15 are active even when dry, and the second group is never active. Otherwise one
// corner with a positive depth is enough, so a partly wet element is shown.
bool element_active(int t, double d1, double d2, double d3, double d4) {
  if (t == 12 || t == 15) return true;
  if (t == 11 || t == 14 || t == 16 || t == 17 || t == 21) return false;
  return d1 > 0 || d2 > 0 || d3 > 0 || (d4 > 0 && d4 >= -99998);
}

template <class F>
void xmdf_until_done(F&& call, std::string_view message) {
  // A negative status repeats the same write after the retry handler returns. The retry state is
  // cleared after success so that the next write starts afresh.
  int status = -1;
  while ((status = call()) < 0) xmdf_error_retry(status, message);
  xmdf_retry_reset();
}

}  // namespace

// Two valid channels are interpolated: 2.0 and 3.0 with f 0.25 give 2.25. If only one is valid,
// its value is used unchanged. The last two cases print a message but let the run go on; with no
// channel at all the result is 99999.
double wll_channel_value(std::int32_t c1, std::int32_t c2, double f, std::span<const double> a) {
  if (c1 >= 1 && c2 >= 1) return a[at(c1 - 1)] + f * (a[at(c2 - 1)] - a[at(c1 - 1)]);
  if (c1 >= 1) return a[at(c1 - 1)];
  const std::string tail = ".  Please advise " + std::string(core::kSupportContact) + ".";
  if (c2 >= 1) {
    core::console_line("Should not be here, jowrguxf, m_ec2 > 0" + tail);
    return a[at(c2 - 1)];
  }
  core::console_line("Should not be here, jowrguxf, m_ec1 & m_ec2 > 0" + tail);
  return 99999.0;
}

// Levels and depths of a line are set before its velocities, because both velocity methods spread
// the channel velocity over the vertices by depth. The range is widened once per line, since a
// line has one level.
void wll_compute(const WllResultSet& set, bool statistic, WllMesh& m, std::array<double, 2>& range) {
  // Clearing first makes skipped lines read as dry. Velocities are not cleared here; the value
  // writer ignores them wherever the depth is not positive.
  std::fill(m.level.begin(), m.level.end(), -99999.0);
  std::fill(m.depth.begin(), m.depth.end(), 0.0);
  const int n_wll = static_cast<int>(m.n_vertices.size());
  // A node number below 1 passes because node_value does not read a missing second node; a missing
  // first node was already ruled out.
  const auto has_level = [&](std::int32_t node) {
    return node < 1 || node <= static_cast<std::int32_t>(set.node_level.size());
  };
  for (int w = 1; w <= n_wll; ++w) {
    if (!attached(m, w)) continue;
    const std::size_t iw = at(w - 1);
    // A line between nodes the results do not reach keeps no level and stays dry.
    if (!has_level(m.node1[iw]) || !has_level(m.node2[iw])) continue;
    const int nv = m.n_vertices[iw];
    const double f = m.node_fraction[iw];
    const double h = node_value(set.node_level, m.node1[iw], m.node2[iw], f);
    range[0] = std::min(range[0], h);
    range[1] = std::max(range[1], h);
    for (int k = 1; k <= nv; ++k) {
      const std::size_t p = vertex(m, w, k);
      m.level[p] = h;
      // Stays negative where the ground is above the water: level 10.2 over ground 11.0 gives
      // -0.8. Later steps clamp it or test for a positive depth.
      m.depth[p] = h - m.z[p];
      // Times exist only for maxima and minima, and are read only if the node times cover all node
      // levels. The division turns 7200 into 2.
      if (statistic && !m.time.empty() && set.node_time.size() >= set.node_level.size())
        m.time[p] = node_value(set.node_time, m.node1[iw], m.node2[iw], f) / 3600.0;
      if (!m.node_energy.empty() && !m.energy.empty())
        m.energy[p] = node_value(m.node_energy, m.node1[iw], m.node2[iw], f);
    }
    const std::int32_t c1 = m.channel1[iw], c2 = m.channel2[iw];
    const double g = m.channel_fraction[iw];
    // Channels the results do not reach (an external scheme's host may pass fewer) give the
    // line no velocity.
    const auto reached = [&](std::span<const double> a) {
      return c1 <= static_cast<std::int32_t>(a.size()) && c2 <= static_cast<std::int32_t>(a.size());
    };
    // Method A needs only the channel velocity; the conveyance method also needs the area or flow.
    // The line's velocities are set to zero here because an earlier output time may have left
    // values in them.
    if (!reached(set.channel_velocity) || (!m.method_a && !reached(set.channel_area_or_flow))) {
      for (int k = 1; k <= nv; ++k) m.velocity[vertex(m, w, k)] = 0.0;
      continue;
    }
    // The time of the line's velocity extreme is its channel's, as the 1D maxima give it.
    if (statistic && !m.velocity_time.empty() && reached(set.channel_velocity_time))
      for (int k = 1; k <= nv; ++k)
        m.velocity_time[vertex(m, w, k)] = wll_channel_value(c1, c2, g, set.channel_velocity_time) / 3600.0;
    const double uc = wll_channel_value(c1, c2, g, set.channel_velocity);
    if (m.method_a) {
      const double dr = m.depth[vertex(m, w, std::max(1, m.reference_vertex[iw]))];
      for (int k = 1; k <= nv; ++k) {
        const std::size_t p = vertex(m, w, k);
        // Velocity varies with depth to the power 2/3 relative to the reference vertex: 1.5 at the
        // reference, with depth 1 against 8, gives 1.5 * 0.25 = 0.375. The floor of 0.001 prevents
        // division by zero at a dry reference vertex, and the magnitude is capped at 8.
        const double ratio = std::max(m.depth[p], 0.0) / std::max(dr, 0.001);
        m.velocity[p] = sign_of(uc) * std::min(std::abs(uc) * std::pow(ratio, 0.6666667), 8.0);
      }
      continue;
    }
    double conveyance = 0;
    for (int k = 1; k <= nv; ++k) {
      const std::size_t p = vertex(m, w, k);
      // Vertices without a positive roughness add nothing, which also avoids dividing by zero.
      if (m.roughness[p] > 0) conveyance += std::pow(std::max(m.depth[p], 0.0), 5.0 / 3.0) * m.width_share[p] / m.roughness[p];
    }
    const double area_or_flow = std::abs(wll_channel_value(c1, c2, g, set.channel_area_or_flow));
    // A statistic's result set is taken to hold the flow itself; at an output time the array holds
    // areas, which the velocity turns into a flow.
    const double flow = statistic ? area_or_flow : std::abs(uc) * area_or_flow;
    const std::int32_t type = c1 >= 1 && !m.channel_type.empty() ? m.channel_type[at(c1 - 1)] : 0;
    // A line lying on one channel of these types gives all its vertices the channel's velocity,
    // with no spreading and no cap. An empty type list leaves the type at 0 and so never selects
    // this.
    const bool single = c1 == c2 && type >= 1 && type != 1 && type != 11 && type != 20 && type != 22 && !m.external;
    // A completely dry line has no conveyance and gets a zero ratio instead of a division by zero.
    const double r = conveyance > 0 ? flow / conveyance : 0.0;
    for (int k = 1; k <= nv; ++k) {
      const std::size_t p = vertex(m, w, k);
      if (single) {
        m.velocity[p] = uc;
      } else {
        // With this share, velocity times depth times width summed over the vertices gives back
        // the flow, unless the cap of 8 applies. For example, flow 6 over conveyance 3 gives r =
        // 2, so depth 1 with roughness 0.5 gets 1 / 0.5 * 2 = 4.
        const double share = m.roughness[p] > 0 ? std::pow(std::max(m.depth[p], 0.0), 2.0 / 3.0) / m.roughness[p] * r : 0.0;
        m.velocity[p] = sign_of(uc) * std::min(share, 8.0);
      }
    }
  }
}

std::int32_t wll_element_flags(int t, WllMesh& m) {
  const std::vector<Element> elements = wll_elements(m);
  std::vector<std::uint8_t> flags;
  flags.reserve(elements.size());
  for (const Element& e : elements) {
    // The fourth depth stays at -99999 for a triangle, so the missing corner can never make it
    // active.
    double d[4] = {0, 0, 0, -99999.0};
    for (int c = 0; c < e.n; ++c) d[c] = m.depth[vertex(m, e.corner[at(c)].first, e.corner[at(c)].second)];
    flags.push_back(element_active(t, d[0], d[1], d[2], d[3]) ? 1 : 0);
  }
  // A count that differs from the mesh would shift all later flags, so the run stops; external
  // networks are not checked.
  if (!m.external && static_cast<std::int32_t>(flags.size()) != m.mesh_elements) stop("vc1D");
  std::size_t n = flags.size();
  if (m.zone_share) {
    n = m.zone_elements.size();
    // A zone's share picks its flags by 1-based element number, in the order of the zone's list.
    // The buffer is not resized here and must already hold the count.
    for (std::size_t k = 0; k < n; ++k) m.flag_buffer[k] = flags[at(m.zone_elements[k] - 1)];
  } else {
    std::copy(flags.begin(), flags.end(), m.flag_buffer.begin());
  }
  return static_cast<std::int32_t>(n);
}

void wll_write_flags(int t, int dat_unit, std::int32_t dataset, std::int32_t activity_step, std::int32_t& start,
                     WllMesh& m) {
  const std::int32_t n = wll_element_flags(t, m);
  const std::span<const std::uint8_t> flags(m.flag_buffer.data(), at(n));
  if (dat_unit >= 1) map_output::write_dat_flags(dat_unit, flags);
  if (dataset >= 1 && n >= 1) {
    xmdf_until_done([&] { return xmdf::xfwriteactivitytimestepportion_f(dataset, activity_step, n, start, flags.data()); },
                    "ERROR 1321 - Could not write XMDF wet/dry flags for 1D WLLs.");
  }
  // The start advances even when nothing was written to the dataset.
  start += n;
}

// Builds the values of all attached lines first, then converts units, picks the zone's share,
// writes, and finally takes the range. The range therefore covers only what was written, in output
// units.
void xmdf_wll_values(const WllTypeCall& call, std::int32_t& start, float& lo, float& hi,
                     std::array<double, 2>& /*level_range*/, WllMesh& m) {
  const int t = call.map_type;
  // Vector types store x and y side by side for each vertex, so counts and indexes below are
  // scaled by the width.
  const bool vector = t == 3 || t == 4 || t == 16 || t == 56;
  const int width = vector ? 2 : 1;
  std::vector<float> values;
  const double g = m.g;
  const int n_wll = static_cast<int>(m.n_vertices.size());
  for (int w = 1; w <= n_wll; ++w) {
    if (!attached(m, w)) continue;
    const std::size_t iw = at(w - 1);
    const double n_c = m.channel1[iw] >= 1 && !m.channel_n.empty() ? m.channel_n[at(m.channel1[iw] - 1)] : 0.0;
    for (int k = 1; k <= m.n_vertices[iw]; ++k) {
      const std::size_t p = vertex(m, w, k);
      const bool wet = m.depth[p] > 0;
      // A dry vertex gives zero depth and velocity, yet keeps its level.
      const double d = wet ? m.depth[p] : 0.0, u = wet ? m.velocity[p] : 0.0, level = m.level[p];
      const double theta = m.direction[p];
      double x = 0, y = 0;
      auto stress = [&] {
        const bool us = mesh_output_settings().us_units;
        const double k2 = us ? 2.207951073083014 : 1.0;
        // Shear stress from velocity and roughness over the cube root of depth, with the depth
        // held at 0.001 or more. Gravity enters only outside US units.
        double tau = m.density * (u * m.roughness[p] * n_c) * (u * m.roughness[p] * n_c) /
                     std::pow(std::max(d, 0.001), 0.333333) / k2;
        if (!us) tau *= g;
        // Fades the stress out in shallow water: at half the cutoff depth, half of it remains.
        return tau * std::min(d / m.bss_cutoff, 1.0);
      };
      switch (t) {
        case 1: x = level; break;
        case 2: x = d; break;
        case 3: x = u * std::cos(theta), y = u * std::sin(theta); break;
        case 4: x = u * d * std::cos(theta), y = u * d * std::sin(theta); break;
        case 5: x = m.roughness[p] * n_c; break;
        // Without energy results, the energy level is the velocity head added to the water level.
        case 9: x = !m.node_energy.empty() && !m.energy.empty() ? m.energy[p] : u * u * 0.5 / g + level; break;
        // The Froude number, with the depth held at 0.01 or more so that a dry vertex does not
        // divide by zero.
        case 10: x = std::abs(u) / std::sqrt(g * std::max(d, 0.01)); break;
        case 12: x = m.z[p]; break;
        case 22:
          x = call.time_of_peak_level && !m.time.empty()                   ? m.time[p]
              : call.time_of_peak_velocity && !m.velocity_time.empty() ? m.velocity_time[p]
                                                                         : 0.0;
          break;
        case 23: x = stress(); break;
        case 24: x = std::abs(u) * stress(); break;
        case 51: x = u; break;
        case 52: x = u * d; break;
        default:
          // The ten types 41 to 50 map to hazard numbers 0 to 9, so type 43 passes 2.
          if (t >= 41 && t <= 50)
            x = hazard_dispatch(std::abs(u), d, t - 41, m.external ? 1 : m.hazard_integer[p]);
          break;
      }
      values.push_back(static_cast<float>(x));
      if (vector) values.push_back(static_cast<float>(y));
    }
  }
  // Compares the number of floats, hence the mesh vertex count times the width.
  if (!m.external && static_cast<std::int32_t>(values.size()) != m.mesh_vertices * width) stop("vn1D");
  if (mesh_output_settings().unit_conversion && t >= 1 && t <= 100) {
    for (float& v : values) v *= mesh_output_tables().value_factor[at(t)];
  }
  std::size_t n = values.size() / at(width);
  if (m.zone_share) {
    n = m.zone_vertices.size();
    for (std::size_t k = 0; k < n; ++k)
      for (int c = 0; c < width; ++c) m.value_buffer[k * at(width) + at(c)] = values[at(m.zone_vertices[k] - 1) * at(width) + at(c)];
  } else {
    std::copy(values.begin(), values.end(), m.value_buffer.begin());
  }
  const std::span<const float> out(m.value_buffer.data(), n * at(width));
  const std::int32_t count = static_cast<std::int32_t>(n);
  if (call.dat_unit >= 1) map_output::write_dat_values(call.dat_unit, out);
  if (call.dataset >= 1 && count >= 1) {
    if (vector) {
      xmdf_until_done([&] { return xmdf::xfwritevectortimestepportion_f(call.dataset, call.step_id, count, 2, start, 1, out.data()); },
                      "ERROR 1323 - Could not write XMDF vector data for 1D WLLs.");
    } else {
      xmdf_until_done([&] { return xmdf::xfwritescalartimestepportion_f(call.dataset, call.step_id, count, start, out.data()); },
                      "ERROR 1322 - Could not write XMDF scalar data for 1D WLLs.");
    }
  }
  // Counted in vertices, not floats, so a vector portion advances by the same amount as a scalar
  // one.
  start += count;
  for (std::size_t k = 0; k < n; ++k) {
    float v = out[k * at(width)];
    if (vector) {
      // Vectors enter the range by magnitude: (3, 4) counts as 5. Magnitudes up to 0.0001 count as
      // zero.
      const double m2 = double(v) * v + double(out[k * 2 + 1]) * out[k * 2 + 1];
      v = m2 <= 1e-8 ? 0.0f : static_cast<float>(std::sqrt(m2));
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

void xmdf_wll_action(int kind, int dat_unit, std::int32_t dataset, int action, int map_type,
                     std::int32_t& start_index, std::int32_t step_id, WllMesh& m) {
  // Kinds other than 0, 1 and -1 have no result set and end the run.
  const WllResultSet* set = kind == 0 ? &m.current : kind == 1 ? &m.maximum : kind == -1 ? &m.minimum : nullptr;
  if (set == nullptr) stop("action");
  switch (action) {
    case 1: wll_compute(*set, kind != 0, m, mesh_output_tables().level_range); break;
    case 2: wll_write_flags(map_type, dat_unit, dataset, step_id, start_index, m); break;
    case 3: {
      // This range is local and is dropped after the write; callers that need it call
      // xmdf_wll_values directly.
      float lo = 9.0e29f, hi = -9.0e29f;
      xmdf_wll_values({map_type, dat_unit, dataset, step_id, kind, false}, start_index, lo, hi,
                      mesh_output_tables().level_range, m);
      break;
    }
    default: break;
  }
}

}  // namespace kivran::output_formats
