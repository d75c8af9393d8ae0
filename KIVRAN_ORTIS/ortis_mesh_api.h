#pragma once
// The quadtree library's mesh interface, as its callers see it: every argument by address
// except the text lengths, which follow by value. Cells, faces and corners are handed out
// in whole arrays that the caller sizes from the counts of ortisMesh_calculate, so a caller
// copies the mesh into its own records in one pass over each kind of element:
// - cells: ortisMesh_pullCellData (face slots 0-based, -1 for none; level, i, j from 1),
//   ortisMesh_pullCellCorners (eight places per cell, corner numbers from 1, 0 for none),
//   ortisMesh_pullCellCoords (centres);
// - faces: ortisMesh_pullUFaceData / ortisMesh_pullVFaceData (cells 0-based; level, i, j
//   from 1) and their coordinates;
// - corners: ortisMesh_pullCornerData (the cells NE, NW, SW, SE, the u-faces below and
//   above, the v-faces left and right, all from 1, 0 for none) and their coordinates.
// i runs along x (columns) and j along y (rows) of the layer that made the element; the
// engine's quadtree record numbers a level's cells the other way round (its first index along
// y), so its copy takes j for its first index and i for its second. The corner places of a
// cell that the record keeps are NE (place 4), SE (2), SW (0) and NW (6).

#include <cstdint>

extern "C" {

// Building: one layer per nesting level (the first is the base grid), then the mesh. The
// error argument receives the number of errors queued, read with ortisMesh_getError.
void ortisMesh_addLayer(double* x0, double* y0, double* dx, std::uint32_t* nx, std::uint32_t* ny,
                        std::int8_t* mask, std::int32_t* error);
void ortisMesh_calculate(std::int32_t* nCells, std::int32_t* nUFaces, std::int32_t* nVFaces,
                         std::int32_t* nCorners, std::int32_t* error);
void ortisMesh_getError(std::int32_t* index, std::int32_t* code, double* xy, char* message,
                        std::int32_t* length, std::int32_t messageLength);
void ortisMesh_free();

// Pulls.
void ortisMesh_pullCellData(std::int32_t* uf1, std::int32_t* uf2, std::int32_t* uf3, std::int32_t* uf4,
                            std::int32_t* vf1, std::int32_t* vf2, std::int32_t* vf3, std::int32_t* vf4,
                            double* dx, std::int32_t* level, std::int32_t* i, std::int32_t* j);
// Places per cell: SW, south mid, SE, east mid, NE, north mid, NW, west mid.
void ortisMesh_pullCellCorners(std::int32_t* corners);
void ortisMesh_pullUFaceData(std::int32_t* c1, std::int32_t* c2, std::int32_t* level, std::int32_t* i,
                             std::int32_t* j);
void ortisMesh_pullVFaceData(std::int32_t* c3, std::int32_t* c4, std::int32_t* level, std::int32_t* i,
                             std::int32_t* j);
void ortisMesh_pullCornerData(std::int32_t* cells, std::int32_t* uFaces, std::int32_t* vFaces);
void ortisMesh_pullCellCoords(double* x, double* y);
void ortisMesh_pullUFaceCoords(double* x, double* y);
void ortisMesh_pullVFaceCoords(double* x, double* y);
void ortisMesh_pullCornerCoords(double* x, double* y);
// The library's own coordinate arrays (no copy), valid until the mesh changes.
void ortisMesh_c_x(double** p);
void ortisMesh_c_y(double** p);
void ortisMesh_uf_x(double** p);
void ortisMesh_uf_y(double** p);
void ortisMesh_vf_x(double** p);
void ortisMesh_vf_y(double** p);

// Traversals of a polyline: the cells it passes through (cells and segment numbers from 1),
// and the chain of faces along mesh lines that follows it (faces from 1; signs +1/-1 a u-face
// walked up/down, -2/+2 a v-face walked right/left).
void ortisMesh_calcCellTraverse(std::uint32_t* nPoints, double* x, double* y, std::int32_t* nCells);
void ortisMesh_pullCellList(std::int32_t* cells, std::int32_t* segments);
void ortisMesh_calcLineTraverse(std::int32_t* nPoints, double* x, double* y, std::int32_t* nFaces);
void ortisMesh_pullFaceLists(std::int32_t* faces, std::int32_t* signs);

// VTK files out0000.vtk, out0001.vtk, ... in the working folder.
void ortisMesh_writeVTK(double* z, double* h, double* u, double* v, double* nut);
void ortisMesh_writeLayerVTK(double* x0, double* y0, double* dx, std::uint32_t* nx, std::uint32_t* ny,
                             std::int8_t* mask);
void ortisMesh_appendVTKScalar(double* values, char* name, std::int32_t length);
void ortisMesh_appendVTKVector(double* u, double* v, char* name, std::int32_t length);

}  // extern "C"
