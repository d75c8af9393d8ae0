#pragma once
// The quadtree mesh: cells, faces and corners built from one masked grid per nesting level,
// the library's one mesh, which every mesh export reads and changes. The exports convert and
// guard (exports.cpp); the work is here.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ortis_list.h"
#include "ortis_lookup.h"

namespace kivran::ortis {

using i32 = std::int32_t;

inline constexpr i32 kErrFineLayer = 3100;
inline constexpr i32 kErrLimit = 3199;
inline constexpr i32 kErrMemory = 3200;
inline constexpr i32 kErrOther = 3999;
inline constexpr std::uint32_t kMaxQueued = 100;

struct OrtisMesh {
  // Base grid and lookups, fixed by the first layer.
  double baseDx = 0;
  double snapTol = 0;
  double minDx = 0;
  std::uint32_t layerCount = 0;
  LookupFrame frame;
  PointIndex cellIndex, ufIndex, vfIndex, cornerIndex;
  // The lookups are read while the mesh is made; a made mesh gives the cells' lookup back
  // (true here), and a later find or layer makes it again from the cell lists.
  bool cellIndexDropped = false;

  // Cells.
  TList<double> c_dx, c_x, c_y;
  TList<i32> c_level, c_i, c_j;
  TList<i32> c_uf1, c_uf2, c_uf3, c_uf4, c_vf1, c_vf2, c_vf3, c_vf4;
  // Each cell's corners in turn (four to eight): cell c's from c_cornerStart[c] up to
  // c_cornerStart[c + 1]. A mesh of up to 2^31 - 1 corner places, as every list.
  TList<std::uint32_t> c_cornerStart;
  TList<i32> c_corners;
  // U-faces and v-faces. A face's level, i and j are those of the cell the sweep found it
  // beside: its first cell's (left or lower: by_first 1), or its second cell's with one less
  // across the face (i of a u-face, j of a v-face: by_first 0).
  TList<i32> uf_c1, uf_c2, uf_corners;
  TList<std::uint8_t> uf_by_first;
  TList<double> uf_x, uf_y;
  TList<i32> vf_c3, vf_c4, vf_corners;
  TList<std::uint8_t> vf_by_first;
  TList<double> vf_x, vf_y;
  // Corners.
  TList<double> corner_x, corner_y, corner_z, corner_weight;
  TList<i32> corner_cells, corner_uf, corner_vf;

  // The results of the last traversals.
  TList<i32> trav_cells, trav_segments, line_faces, line_signs;

  // The error being reported and the queue of the last layer or mesh call.
  char errMessage[1024] = {};
  i32 errCode = 0;
  double errX = 0, errY = 0;
  TList<i32> err_codes;
  TList<double> err_x, err_y;
  TList<char*> err_texts;
  // Holds the text of an error whose own copy could not be allocated (memory exhausted).
  char errReserve[1024] = {};

  std::uint32_t vtkFileCount = UINT32_MAX;
  // True from a successful ortisMesh_calculate to the next change of the mesh: the
  // traversals and the mesh file read only a complete mesh.
  bool ready = false;
  // Counts up whenever the mesh changes, so the traversals' bucket lists are made anew.
  std::uint64_t generation = 0;
  struct BucketLists {
    std::uint64_t generation = UINT64_MAX;
    std::vector<std::uint32_t> start;  // per lookup-grid cell, then one past the last
    std::vector<i32> items;            // element indices, bucket by bucket in entry order
  };
  BucketLists cellBuckets, ufBuckets, vfBuckets;

  std::uint32_t cornered_cells() const { return c_cornerStart.count > 0 ? c_cornerStart.count - 1 : 0; }
  std::uint32_t corner_count(std::uint32_t c) const { return c_cornerStart[c + 1] - c_cornerStart[c]; }
  const i32* cell_corners(std::uint32_t c) const { return c_corners.data + c_cornerStart[c]; }

  OrtisMesh() = default;
  OrtisMesh(const OrtisMesh&) = delete;
  OrtisMesh& operator=(const OrtisMesh&) = delete;
  // The queued texts are the mesh's own: those still queued when it goes are freed with it.
  ~OrtisMesh() {
    for (std::uint32_t k = 0; k < err_texts.count; ++k) {
      if (err_texts[k] != errReserve) std::free(err_texts[k]);
    }
  }
};
OrtisMesh& mesh();

// Error queue.
void push_error();  // queues errCode, errX, errY and errMessage
void clear_errors();
void queue_error(i32 code, double x, double y, const char* fmt, ...);
void get_error(i32 index, i32* code, double* xy, char* message, i32* length);

// Construction.
void add_layer(double x0, double y0, double dx, std::uint32_t nx, std::uint32_t ny, const std::int8_t* mask,
               i32* error);
void calculate(i32* nCells, i32* nUFaces, i32* nVFaces, i32* nCorners, i32* error);
void free_mesh();
// The cell, u-face, v-face or corner at (x, y) within the snap tolerance, -1 for none.
i32 find_cell(double x, double y);

// Pulls and traversals.
void pull_cell_data(i32* uf1, i32* uf2, i32* uf3, i32* uf4, i32* vf1, i32* vf2, i32* vf3, i32* vf4, double* dx,
                    i32* level, i32* i, i32* j);
void pull_cell_corners(i32* corners);
void pull_uface_data(i32* c1, i32* c2, i32* level, i32* i, i32* j);
void pull_vface_data(i32* c3, i32* c4, i32* level, i32* i, i32* j);
void pull_corner_data(i32* cells, i32* uFaces, i32* vFaces);
void pull_coords(const TList<double>& xs, const TList<double>& ys, double* x, double* y);
void cell_traverse(std::uint32_t nPoints, const double* x, const double* y, i32* nCells);
void pull_cell_list(i32* cells, i32* segments);
void line_traverse(i32 nPoints, const double* x, const double* y, i32* nFaces);
void pull_face_lists(i32* faces, i32* signs);

// VTK files of the mesh.
void write_vtk(const double* z, const double* h, const double* u, const double* v, const double* nut);
void write_layer_vtk(double x0, double y0, double dx, std::uint32_t nx, std::uint32_t ny, const std::int8_t* mask);
void append_vtk_scalar(const double* values, const char* name, i32 length);
void append_vtk_vector(const double* u, const double* v, const char* name, i32 length);

}  // namespace kivran::ortis
