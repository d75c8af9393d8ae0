#pragma once
// Readers of the binary map files written for the outside viewers, laid out as a viewer
// reads them: the Blue Kenue T3 files (text header, mesh, then frames), the flood viewer's
// point file (mesh, a block of six values per node, then the output times), its grid file
// and the per-domain cell files (a 116-byte header, a block of six values per cell, then
// the output times), and the binary grid files (.kgo: six 64-byte header blocks, then a
// record per output time), and the GUX .dat mesh datasets (a header of cards, a block per
// output time, an end card). Every number is little-endian, without record markers.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kivran_testing.h"

namespace kivran::testing {

class Bytes {
 public:
  explicit Bytes(std::string b) : b_(std::move(b)) {}
  template <class T> T at(std::size_t offset) const {
    T v{};
    if (offset + sizeof v <= b_.size()) std::memcpy(&v, b_.data() + offset, sizeof v);
    return v;
  }
  template <class T> std::vector<T> run(std::size_t offset, std::size_t n) const {
    std::vector<T> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(at<T>(offset + k * sizeof(T)));
    return out;
  }
  std::size_t size() const { return b_.size(); }
  const std::string& text() const { return b_; }

 private:
  std::string b_;
};

// The node of a mesh at (x, y), or -1.
inline int node_at(const std::vector<double>& xs, const std::vector<double>& ys, double x, double y) {
  for (std::size_t n = 0; n < xs.size(); ++n)
    if (std::abs(xs[n] - x) < 1e-3 && std::abs(ys[n] - y) < 1e-3) return static_cast<int>(n);
  return -1;
}

// The nodes of a .2dm mesh file, in its order.
struct MeshNodes {
  std::vector<double> x, y;
  std::size_t size() const { return x.size(); }
};
inline MeshNodes read_2dm_nodes(const fs::path& file) {
  MeshNodes m;
  for (const std::string& l : read_lines(file)) {
    if (l.rfind("ND ", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    int id = 0;
    double x = 0, y = 0;
    in >> id >> x >> y;
    m.x.push_back(x);
    m.y.push_back(y);
  }
  return m;
}

// A T3 file: its header lines, mesh and frames (each a head of nine integers and the
// attributes' values, one record of the nodes per scalar, two per vector).
struct T3File {
  std::vector<std::string> header;
  std::vector<std::string> attributes;
  int nodes = 0, elements = 0;
  std::vector<double> x, y;
  std::vector<std::array<std::int32_t, 3>> triangles;
  struct Frame {
    std::array<std::int32_t, 9> head{};
    std::vector<std::vector<float>> records;
  };
  std::vector<Frame> frames;
  std::size_t trailing = 0;  // bytes past the last whole frame
};

// `records_per_frame`: the scalar attributes, or 2 for a vector file.
inline T3File read_t3(const fs::path& file, int records_per_frame = 0) {
  const std::string raw = read_text(file);
  T3File t;
  const std::string end = ":EndHeader\r\n";
  const std::size_t stop = raw.find(end);
  if (stop == std::string::npos) return t;
  for (std::size_t from = 0; from < stop;) {
    const std::size_t to = raw.find("\r\n", from);
    t.header.push_back(raw.substr(from, to - from));
    from = to + 2;
  }
  for (const std::string& l : t.header) {
    if (l.rfind(":NodeCount ", 0) == 0) t.nodes = std::stoi(l.substr(11));
    if (l.rfind(":ElementCount ", 0) == 0) t.elements = std::stoi(l.substr(14));
    if (l.rfind(":AttributeName ", 0) == 0) t.attributes.push_back(l.substr(l.find(' ', 15) + 1));
  }
  const Bytes b(raw);
  std::size_t at = stop + end.size();
  for (const float v : b.run<float>(at, static_cast<std::size_t>(t.nodes))) t.x.push_back(v);
  at += 4 * static_cast<std::size_t>(t.nodes);
  for (const float v : b.run<float>(at, static_cast<std::size_t>(t.nodes))) t.y.push_back(v);
  at += 4 * static_cast<std::size_t>(t.nodes);
  t.triangles.resize(static_cast<std::size_t>(t.elements));
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < t.elements; ++e, at += 4)
      t.triangles[static_cast<std::size_t>(e)][static_cast<std::size_t>(c)] = b.at<std::int32_t>(at);
  const int per = records_per_frame > 0 ? records_per_frame : static_cast<int>(t.attributes.size());
  const std::size_t frame = 36 + 4 * static_cast<std::size_t>(t.nodes) * static_cast<std::size_t>(per);
  for (; at + frame <= b.size(); at += frame) {
    T3File::Frame f;
    for (int k = 0; k < 9; ++k) f.head[static_cast<std::size_t>(k)] = b.at<std::int32_t>(at + 4 * static_cast<std::size_t>(k));
    for (int r = 0; r < per; ++r)
      f.records.push_back(b.run<float>(at + 36 + 4 * static_cast<std::size_t>(r * t.nodes), static_cast<std::size_t>(t.nodes)));
    t.frames.push_back(std::move(f));
  }
  t.trailing = b.size() - at;
  return t;
}

// Six values per item (the block of maxima the header reserves), `gap` bytes, then per
// output time its time and three values per item (h, V x, V y).
struct BlockAndSteps {
  std::vector<std::array<float, 6>> block;
  struct Step {
    float time = 0;
    std::vector<std::array<float, 3>> values;
  };
  std::vector<Step> steps;
  std::size_t trailing = 0;  // bytes past the last whole output time
};

inline void read_block_and_steps(const Bytes& b, std::size_t at, std::size_t items, std::size_t gap, BlockAndSteps& out) {
  for (std::size_t k = 0; k < items; ++k, at += 24) {
    std::array<float, 6> v{};
    for (std::size_t q = 0; q < 6; ++q) v[q] = b.at<float>(at + 4 * q);
    out.block.push_back(v);
  }
  at += gap;
  const std::size_t step = 4 + 12 * items;
  for (; items > 0 && at + step <= b.size(); at += step) {
    BlockAndSteps::Step s;
    s.time = b.at<float>(at);
    for (std::size_t k = 0; k < items; ++k) {
      const std::size_t p = at + 4 + 12 * k;
      s.values.push_back({b.at<float>(p), b.at<float>(p + 4), b.at<float>(p + 8)});
    }
    out.steps.push_back(std::move(s));
  }
  out.trailing = b.size() - at;
}

// The flood viewer's point file: the mesh, each node's block (its elevation, then the
// maxima), the triangles, then the output times.
struct WrbFile : BlockAndSteps {
  int nodes = 0, triangles = 0;
  std::vector<std::int32_t> codes;
  std::vector<double> x, y;
  std::vector<std::int32_t> corners;  // three node numbers (from 0) per triangle
  std::size_t bytes = 0;
};

inline WrbFile read_wrb(const fs::path& file) {
  const Bytes b(read_text(file));
  WrbFile w;
  w.nodes = b.at<std::int32_t>(0);
  w.triangles = b.at<std::int32_t>(4);
  const int n_codes = b.at<std::int32_t>(8);
  w.codes = b.run<std::int32_t>(12, static_cast<std::size_t>(n_codes));
  std::size_t at = 12 + 4 * static_cast<std::size_t>(n_codes);
  for (int n = 0; n < w.nodes; ++n, at += 16) {
    w.x.push_back(b.at<double>(at));
    w.y.push_back(b.at<double>(at + 8));
  }
  const std::size_t triangles = static_cast<std::size_t>(w.triangles);
  w.corners = b.run<std::int32_t>(at + 24 * static_cast<std::size_t>(w.nodes), 3 * triangles);
  w.bytes = b.size();
  read_block_and_steps(b, at, static_cast<std::size_t>(w.nodes), 12 * triangles, w);
  return w;
}

// The 116-byte header of the flood viewer's grid and cell files.
struct WrrHeader {
  std::int32_t kind = 0, length = 0;
  double x0 = 0, y0 = 0;
  std::int32_t cols = 0, rows = 0;
  double dx = 0, dy = 0;
  std::int32_t max_items = 0, step_items = 0;
  std::vector<std::int32_t> max_codes, step_codes;
};

inline WrrHeader wrr_header(const Bytes& b) {
  WrrHeader h;
  h.kind = b.at<std::int32_t>(0);
  h.length = b.at<std::int32_t>(4);
  h.x0 = b.at<double>(8);
  h.y0 = b.at<double>(16);
  h.cols = b.at<std::int32_t>(24);
  h.rows = b.at<std::int32_t>(28);
  h.dx = b.at<double>(32);
  h.dy = b.at<double>(40);
  h.max_items = b.at<std::int32_t>(48);
  h.step_items = b.at<std::int32_t>(52);
  h.max_codes = b.run<std::int32_t>(80, 6);
  h.step_codes = b.run<std::int32_t>(104, 3);
  return h;
}

// A grid file: after the header, six planes of maxima (rows from the north, each from the
// west), then per output time its time and three planes (h, V x, V y).
struct WrrGrid {
  WrrHeader header;
  std::vector<std::vector<float>> maxima;  // [plane][row * cols + col]
  struct Step {
    float time = 0;
    std::vector<std::vector<float>> planes;
  };
  std::vector<Step> steps;
  std::size_t trailing = 0;
};

inline WrrGrid read_wrr(const fs::path& file) {
  const Bytes b(read_text(file));
  WrrGrid g;
  g.header = wrr_header(b);
  const std::size_t cells = static_cast<std::size_t>(g.header.cols) * static_cast<std::size_t>(g.header.rows);
  std::size_t at = 116;
  for (int p = 0; p < 6; ++p, at += 4 * cells) g.maxima.push_back(b.run<float>(at, cells));
  const std::size_t step = 4 + 12 * cells;
  for (; cells > 0 && at + step <= b.size(); at += step) {
    WrrGrid::Step s;
    s.time = b.at<float>(at);
    for (int p = 0; p < 3; ++p) s.planes.push_back(b.run<float>(at + 4 + 4 * cells * static_cast<std::size_t>(p), cells));
    g.steps.push_back(std::move(s));
  }
  g.trailing = b.size() - at;
  return g;
}

// A per-domain cell file: after the header, the block of maxima (six values per cell),
// then the output times; cells from the north row down, each row from the west.
struct CellFile : BlockAndSteps {
  WrrHeader header;
};

inline CellFile read_cell_file(const fs::path& file) {
  const Bytes b(read_text(file));
  CellFile c;
  c.header = wrr_header(b);
  const std::size_t cells = static_cast<std::size_t>(c.header.cols) * static_cast<std::size_t>(c.header.rows);
  read_block_and_steps(b, 116, cells, 0, c);
  return c;
}

// A binary grid file: its header and a record per output time (its time, the padded values
// with y fastest, the smallest and largest value).
struct KgoFile {
  std::int32_t kind = 0, width = 0, n_times = 0, stats = 0;
  std::int64_t padded = 0, cells = 0;
  std::int32_t ny = 0, nx = 0;
  double x0 = 0, y0 = 0, cell = 0;
  float start = 0, end = 0, interval = 0;
  struct Record {
    float time = 0;
    std::vector<float> values;      // 4-byte files
    std::vector<std::uint8_t> flags;  // 1-byte files
    float lowest = 0, highest = 0;
  };
  std::vector<Record> records;
  std::size_t trailing = 0;
  // The value at grid point (x, y), both from 1, y from the south.
  float value(const Record& r, int x, int y) const {
    return r.values[static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(ny) + static_cast<std::size_t>(y - 1)];
  }
};

inline KgoFile read_kgo(const fs::path& file) {
  const Bytes b(read_text(file));
  KgoFile k;
  k.kind = b.at<std::int32_t>(4);
  k.width = b.at<std::int32_t>(12);
  k.n_times = b.at<std::int32_t>(28);
  k.stats = b.at<std::int32_t>(32);
  k.padded = b.at<std::int64_t>(64);
  k.start = b.at<float>(128);
  k.end = b.at<float>(132);
  k.interval = b.at<float>(136);
  k.ny = b.at<std::int32_t>(256);
  k.nx = b.at<std::int32_t>(260);
  k.cells = b.at<std::int64_t>(288);
  k.x0 = b.at<double>(320);
  k.y0 = b.at<double>(328);
  k.cell = b.at<double>(336);
  const std::size_t values = static_cast<std::size_t>(k.padded) * static_cast<std::size_t>(k.width);
  std::size_t at = 6 * 64;
  for (; values > 0 && at + 128 + values <= b.size(); at += 128 + values) {
    KgoFile::Record r;
    r.time = b.at<float>(at);
    if (k.width == 4)
      r.values = b.run<float>(at + 64, static_cast<std::size_t>(k.padded));
    else
      r.flags = b.run<std::uint8_t>(at + 64, static_cast<std::size_t>(k.padded));
    r.lowest = b.at<float>(at + 64 + values);
    r.highest = b.at<float>(at + 68 + values);
    k.records.push_back(std::move(r));
  }
  k.trailing = b.size() - at;
  return k;
}

// A GUX .dat dataset read card by card as a mesh viewer reads it: its header (points N,
// elements M, name), then per output time its card 200, flag byte, time, M activity flags
// and N values (2N for a vector), then the end card 210. `fault` says where the layout
// breaks ("" for a whole file that ends on its end card).
struct DatFile {
  std::vector<std::int32_t> head;  // the 15 integers of the header cards
  bool vector = false;
  std::int32_t points = 0, elements = 0;
  std::string name;
  struct Step {
    float time = 0;
    std::vector<std::uint8_t> active;
    std::vector<float> values;
  };
  std::vector<Step> steps;
  std::string fault;
  // The step stamped `time` (the maxima at 99999, the minima at -99999), or nullptr.
  const Step* at_time(float time) const {
    for (const Step& s : steps)
      if (s.time == time) return &s;
    return nullptr;
  }
};

inline DatFile read_dat(const fs::path& file) {
  const Bytes b(read_text(file));
  DatFile d;
  if (b.size() >= 60) d.head = b.run<std::int32_t>(0, 15);
  std::size_t at = 0;
  const auto card = [&](std::int32_t expected, bool with_value, std::int32_t value) {
    if (b.at<std::int32_t>(at) != expected || (with_value && b.at<std::int32_t>(at + 4) != value)) {
      d.fault = "header card " + std::to_string(expected) + " at byte " + std::to_string(at);
      return false;
    }
    at += with_value ? 8 : 4;
    return true;
  };
  if (!card(3000, false, 0) || !card(100, true, 3) || !card(110, true, 4) || !card(120, true, 1) ||
      !card(250, true, 0))
    return d;
  const std::int32_t kind = b.at<std::int32_t>(at);
  if (kind != 130 && kind != 140) {
    d.fault = "dataset kind card " + std::to_string(kind);
    return d;
  }
  d.vector = kind == 140;
  at += 4;
  if (b.at<std::int32_t>(at) != 170 || b.at<std::int32_t>(at + 8) != 180 || b.at<std::int32_t>(at + 16) != 190) {
    d.fault = "count or name card";
    return d;
  }
  d.points = b.at<std::int32_t>(at + 4);
  d.elements = b.at<std::int32_t>(at + 12);
  d.name = b.text().substr(std::min(at + 20, b.size()), 40);
  at += 60;
  const std::size_t values = static_cast<std::size_t>(d.points) * (d.vector ? 2 : 1);
  const std::size_t step = 9 + static_cast<std::size_t>(d.elements) + 4 * values;
  while (b.at<std::int32_t>(at) == 200) {
    if (at + step > b.size() || b.at<std::uint8_t>(at + 4) != 1) {
      d.fault = "step " + std::to_string(d.steps.size() + 1) + " cut short at byte " + std::to_string(at);
      return d;
    }
    DatFile::Step s;
    s.time = b.at<float>(at + 5);
    s.active = b.run<std::uint8_t>(at + 9, static_cast<std::size_t>(d.elements));
    s.values = b.run<float>(at + 9 + static_cast<std::size_t>(d.elements), values);
    d.steps.push_back(std::move(s));
    at += step;
  }
  if (b.at<std::int32_t>(at) != 210 || at + 4 != b.size())
    d.fault = "no end card after step " + std::to_string(d.steps.size()) + " (byte " + std::to_string(at) + " of " +
              std::to_string(b.size()) + ")";
  return d;
}

}  // namespace kivran::testing
