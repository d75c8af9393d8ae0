// Module data: none (the file number lives in the mesh state).
// Legacy VTK files of the mesh and of single layers, for inspection in a viewer: binary,
// big-endian, one numbered file per write in the working folder.

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "ortis_mesh.h"

namespace kivran::ortis {

namespace {

// Owns one open output file for the length of a write. The write methods pass f_ straight to
// stdio, so a caller must test the object first and return when the open failed.
class VtkFile {
 public:
  VtkFile(std::uint32_t number, const char* mode) {
    char name[32];
    // Four digits are a minimum width: 7 gives out0007.vtk and 12345 gives out12345.vtk. Even a
    // ten-digit number fits the buffer.
    std::snprintf(name, sizeof name, "out%04u.vtk", number);
    f_ = std::fopen(name, mode);
  }
  ~VtkFile() {
    if (f_) std::fclose(f_);
  }
  // A copy would hold the same FILE pointer, and both destructors would close it.
  VtkFile(const VtkFile&) = delete;
  VtkFile& operator=(const VtkFile&) = delete;
  explicit operator bool() const { return f_ != nullptr; }

  // A format with a single %u leaves b unread, which printf allows.
  void line(const char* fmt, unsigned a = 0, unsigned b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    text_line(text);
  }
  void text_line(const std::string& text) {
    std::fputs(text.c_str(), f_);
    std::fputc('\n', f_);
  }
  // Shifting the bits out makes the byte order independent of the host: 1.0f, bits 0x3F800000, is
  // written as 3F 80 00 00.
  void big_endian(std::uint32_t bits) {
    const unsigned char b[4] = {static_cast<unsigned char>(bits >> 24), static_cast<unsigned char>(bits >> 16),
                                static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
    std::fwrite(b, 1, 4, f_);
  }
  void value(double v) { big_endian(std::bit_cast<std::uint32_t>(static_cast<float>(v))); }
  void integer(std::int32_t v) { big_endian(static_cast<std::uint32_t>(v)); }
  // The newline after a binary block puts the next keyword at the start of a line of its own.
  void end_data() { std::fputc('\n', f_); }

 private:
  std::FILE* f_ = nullptr;
};

void scalars(VtkFile& f, const std::string& name, const double* values, std::uint32_t n) {
  f.text_line("SCALARS " + name + " float 1");
  f.text_line("LOOKUP_TABLE default");
  for (std::uint32_t c = 0; c < n; ++c) f.value(values[c]);
  f.end_data();
}

void vectors(VtkFile& f, const std::string& name, const double* u, const double* v, std::uint32_t n) {
  f.text_line("VECTORS " + name + " float");
  for (std::uint32_t c = 0; c < n; ++c) {
    f.value(u[c]);
    f.value(v[c]);
    // VTK vectors have three components, so the plane velocity gets a zero third one.
    f.value(0.0);
  }
  f.end_data();
}

// The first `length` characters of a name that carries no terminator, at most 1023.
std::string field_name(const char* name, i32 length) {
  if (name == nullptr || length <= 0) return {};
  // The cast comes after the length <= 0 test, as a negative length would turn into a huge size.
  std::size_t n = static_cast<std::size_t>(length) > 1023 ? 1023 : static_cast<std::size_t>(length);
  // A zero within the given length ends the name early: length 8 over "depth", a zero and two more
  // characters gives "depth".
  const void* zero = std::memchr(name, '\0', n);
  if (zero) n = static_cast<std::size_t>(static_cast<const char*>(zero) - name);
  return std::string(name, n);
}

}  // namespace

void write_vtk(const double* z, const double* h, const double* u, const double* v, const double* nut) {
  OrtisMesh& m = mesh();
  // Counting up before the open leaves the counter at this file's number, which the appends use to
  // reopen it. From UINT32_MAX it wraps to 0.
  ++m.vtkFileCount;
  if (!m.ready) return;
  const std::uint32_t nc = m.c_dx.count, nk = m.corner_x.count;
  // Corner levels: the mean of the cells that share the corner.
  m.corner_z.clearAndInit(nk, 0.0);
  m.corner_weight.clearAndInit(nk, 0.0);
  std::uint32_t cell_ints = 0;
  for (std::uint32_t c = 0; c < nc; ++c) {
    for (std::uint32_t k = 0; k < m.corner_count(c); ++k) {
      const auto q = static_cast<std::uint32_t>(m.cell_corners(c)[k]);
      // Each sharing cell counts once, whatever its size: levels 1, 2 and 6 give a corner level of
      // 3.
      m.corner_weight[q] += 1;
      m.corner_z[q] += z[c];
    }
    // The CELLS header needs the total of integers to follow, a corner count plus the indices for
    // each cell: cells with 4 and 5 corners give 5 + 6 = 11.
    cell_ints += 1 + m.corner_count(c);
  }
  for (std::uint32_t k = 0; k < nk; ++k) {
    if (m.corner_weight[k] > 0) m.corner_z[k] /= m.corner_weight[k];
  }
  VtkFile f(m.vtkFileCount, "wb");
  if (!f) return;
  f.text_line("# vtk DataFile Version 2.0");
  f.text_line("KIVRAN ORTIS DATA");
  f.text_line("BINARY");
  f.text_line("DATASET UNSTRUCTURED_GRID");
  f.line("POINTS %u float", nk);
  for (std::uint32_t k = 0; k < nk; ++k) f.value(m.corner_x[k]), f.value(m.corner_y[k]), f.value(m.corner_z[k]);
  f.end_data();
  f.line("CELLS %u %u", nc, cell_ints);
  for (std::uint32_t c = 0; c < nc; ++c) {
    f.integer(static_cast<i32>(m.corner_count(c)));
    for (std::uint32_t k = 0; k < m.corner_count(c); ++k) f.integer(m.cell_corners(c)[k]);
  }
  f.end_data();
  f.line("CELL_TYPES %u", nc);
  // Type 7 is VTK's polygon, which takes the varying number of corners a cell can have.
  for (std::uint32_t c = 0; c < nc; ++c) f.integer(7);
  f.end_data();
  // This section stays last, so fields appended to this file later still fall under its cell
  // count.
  f.line("CELL_DATA %u", nc);
  scalars(f, "z", z, nc);
  scalars(f, "h", h, nc);
  scalars(f, "nut", nut, nc);
  vectors(f, "U", u, v, nc);
}

void write_layer_vtk(double x0, double y0, double dx, std::uint32_t nx, std::uint32_t ny, const std::int8_t* mask) {
  OrtisMesh& m = mesh();
  ++m.vtkFileCount;
  VtkFile f(m.vtkFileCount, "wb");
  if (!f) return;
  std::uint32_t marked = 0;
  const std::size_t cells = static_cast<std::size_t>(nx) * ny;
  // The marked cells are counted first because the CELLS line states their number ahead of the
  // data.
  for (std::size_t k = 0; k < cells; ++k) marked += mask[k] != 0 ? 1 : 0;
  f.text_line("# vtk DataFile Version 2.0");
  f.text_line("KIVRAN QUADTREE DATA");
  f.text_line("BINARY");
  f.text_line("DATASET UNSTRUCTURED_GRID");
  f.line("POINTS %u float", (nx + 1) * (ny + 1));
  for (std::uint32_t j = 0; j <= ny; ++j) {
    for (std::uint32_t i = 0; i <= nx; ++i) f.value(x0 + i * dx), f.value(y0 + j * dx), f.value(0.0);
  }
  f.end_data();
  f.line("CELLS %u %u", marked, 5 * marked);
  for (std::uint32_t i = 0; i < nx; ++i) {
    for (std::uint32_t j = 0; j < ny; ++j) {
      if (mask[static_cast<std::size_t>(i) * ny + j] == 0) continue;
      // Points were written with i running fastest, while the mask has j fastest. With nx = 3,
      // cell i = 1, j = 2 has p = 2 * 4 + 1 = 9 and the outline 9, 10, 14, 13.
      const auto p = static_cast<std::int32_t>(j * (nx + 1) + i), w = static_cast<std::int32_t>(nx);
      f.integer(4), f.integer(p), f.integer(p + 1), f.integer(p + w + 2), f.integer(p + w + 1);
    }
  }
  f.end_data();
  f.line("CELL_TYPES %u", marked);
  for (std::uint32_t c = 0; c < marked; ++c) f.integer(7);
  f.end_data();
}

// The appends go to the file written last; before any file there is none to extend.
void append_vtk_scalar(const double* values, const char* name, i32 length) {
  const OrtisMesh& m = mesh();
  if (m.vtkFileCount == UINT32_MAX) return;
  VtkFile f(m.vtkFileCount, "ab");
  if (!f) return;
  // The length comes from the mesh, so values must hold one entry per mesh cell.
  scalars(f, field_name(name, length), values, m.c_dx.count);
}

// Works as append_vtk_scalar does; u and v must each hold one entry per mesh cell.
void append_vtk_vector(const double* u, const double* v, const char* name, i32 length) {
  const OrtisMesh& m = mesh();
  if (m.vtkFileCount == UINT32_MAX) return;
  VtkFile f(m.vtkFileCount, "ab");
  if (!f) return;
  vectors(f, field_name(name, length), u, v, m.c_dx.count);
}

}  // namespace kivran::ortis
