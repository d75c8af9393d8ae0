#pragma once
// The 1D network's water level lines (WLLs) in the output mesh, behind the 2D cells: each
// WLL is joined to the next one downstream by a strip of triangles whose nodes are the WLL
// points, and WLL regions fill the junctions the strips cannot cover. The mesh continues
// the numbering of the mesh file the 2D cells were written to, and each output zone gets
// its own share of the lines in its own file.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gis_objects/wll_points.h"
#include "packaging/mesh_writer.h"

namespace kivran::packaging {

// A WLL region: 3 or 4 vertices, each to meet the end of a WLL.
struct WllMeshRegion {
  std::int32_t n_vertices = 0;
  std::array<double, 4> x{}, y{};
  // Found by the mesh: the node of each vertex (-1 while no WLL end matches, 0 at the end of
  // an inactive WLL), and the WLL and point that carry it.
  std::array<std::int32_t, 4> node{-1, -1, -1, -1};
  std::array<std::int32_t, 4> wll{}, point{};
};

// One network's WLLs: WLL i at [i - 1], point k of WLL i at [(i - 1) * max_points + k - 1].
struct WllMeshLines {
  std::int32_t n_wll = 0, max_points = 0;
  std::vector<std::int32_t> n_points, channel_point;
  std::vector<std::int32_t> us_node, ds_node, us_channel, ds_channel;  // active while us_node > 0
  std::vector<double> position;  // from the upstream end of its channel, as a fraction
  std::vector<double> x, y, z;
  // The WLL downstream of each (0 none); a link that arrives set is kept.
  std::vector<std::int32_t> next;
  std::vector<WllMeshRegion> regions;
  // Left by the mesh for the map output: each point's mesh node (0: none) and the direction
  // of the flow through it (radians).
  std::vector<std::int32_t> node;
  std::vector<double> angle;

  std::size_t at(std::int32_t i, std::int32_t k) const {
    return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(max_points) + static_cast<std::size_t>(k - 1);
  }
  bool active(std::int32_t i) const { return us_node[static_cast<std::size_t>(i - 1)] > 0; }
  // Room for n WLLs of up to m points; everything zero, no WLL active.
  void size(std::int32_t n, std::int32_t m);
};

// The network the WLLs belong to.
struct WllNetwork {
  bool external = false;
  bool method_a = false;
  std::vector<std::int32_t> channel_type;     // type code per channel [c - 1]
  std::vector<std::int32_t> channel_network;  // 1D network number per channel [c - 1]
  std::vector<std::string> network_names;     // [d - 1]
  double snap_tolerance = 0.001;              // region vertices meet WLL ends within it
  bool object_ignored_is_error = false;       // a point or line in a zone's layer stops the run
};

// The letter of a channel's type on a WLL triangle (index 1-based; codes as the 1D tables
// hold them).
char wll_channel_letter(const WllNetwork& net, std::int32_t channel);

// Builds one network's WLL mesh into the zones' open mesh files and the triangle stores,
// continuing the zones' counters; fills `next`, `node`, `angle` and the region outputs.
// Bad region vertices stop the run once every vertex has been reported.
void write_wll_2dm(int log_unit, const WllNetwork& net, WllMeshLines& w, const MeshRunSettings& run,
                   MeshWriterState& st);

// The lines of the model's own network (`external` false) or of an external scheme, as the
// 1D tables hold them.
WllMeshLines wll_mesh_lines(const gis_objects::WllSet& set, const std::vector<std::vector<double>>& region_x,
                            const std::vector<std::vector<double>>& region_y);

// The mesh writer's service: the run's own or external WLLs joined into the mesh; the
// lines, their nodes and angles stay for the map output.
void write_run_wll_2dm(int log_unit, bool external, const MeshRunSettings& run, MeshWriterState& st);
WllMeshLines& run_wll_lines(bool external);

}  // namespace kivran::packaging
