#include "elevation/mesh_2dm_reader.h"

#include <new>
#include <string_view>

#include "core/console.h"
#include "core/text.h"

namespace kivran::elevation {

namespace {

// The values of a card from the 1-based column on.
std::string_view from_column(const std::string& line, std::size_t column) {
  return column <= line.size() ? std::string_view(line).substr(column - 1) : std::string_view();
}

}  // namespace

std::int64_t Mesh2dmReader::count_nodes(const std::function<void(std::int64_t)>& make_room) {
  lines_.rewind();
  // The header line is a line like any other here: it is no node card.
  words_.say(words_.counting_nodes);
  count_ = 0;
  std::string line;
  while (lines_.next(line)) {
    if (mesh_2dm_card(line) != Mesh2dmCard::node) continue;
    std::int64_t id = 0;
    if (!read_ints_across(lines_, from_column(line, 3), 1, &id) || id < 1) tin_read_error();
    if (++count_ % kMesh2dmProgressEvery == 0) words_.progress(count_);
  }
  words_.say(words_.counted_nodes + count_text(count_) + " nodes in .2dm mesh");
  if (count_ == 0) tin_fatal(kMesh2dmNoNodes);
  words_.say("Allocating RAM for node data...");
  try {
    ids_.reserve(static_cast<std::size_t>(count_));
    make_room(count_);
  } catch (const std::bad_alloc&) {
    tin_fatal("ERROR 2412 - Could not allocate enough memory (RAM) for point data [Loc C].");
  }
  return count_;
}

void Mesh2dmReader::read_nodes(const std::function<void(const Mesh2dmNode&)>& take) {
  lines_.rewind();
  words_.say(words_.reading_nodes);
  ids_.clear();
  std::string line;
  while (lines_.next(line)) {
    if (mesh_2dm_card(line) != Mesh2dmCard::node) continue;
    double v[4];
    if (!read_reals_across(lines_, from_column(line, 3), 4, v)) tin_read_error();
    Mesh2dmNode n;
    if (!read_ints(from_column(line, 3), 1, &n.id) || n.id < 1) tin_read_error();
    // More nodes than counted: the file changed between the passes.
    if (static_cast<std::int64_t>(ids_.size()) >= count_) tin_read_error();
    n.x = v[1];
    n.y = v[2];
    n.z = v[3];
    const int k = static_cast<int>(ids_.size()) + 1;
    ids_.emplace_back(n.id, k);
    take(n);
    if (k % kMesh2dmProgressEvery == 0) words_.progress(k);
  }
  words_.say("Read " + count_text(static_cast<long long>(ids_.size())) + " nodes from .2dm mesh");
  index_.build(std::move(ids_));
  ids_ = {};
}

Mesh2dmElementCount Mesh2dmReader::count_elements() {
  lines_.rewind();
  words_.say(words_.counting_elements);
  Mesh2dmElementCount n;
  std::string line;
  while (lines_.next(line)) {
    const Mesh2dmCard card = mesh_2dm_card(line);
    if (card == Mesh2dmCard::unsupported_element) refuse_unsupported(line);
    if (mesh_2dm_corners(card) == 0) continue;
    n.triangles += mesh_2dm_triangles(card);
    if (++n.elements % kMesh2dmProgressEvery == 0) words_.progress(n.elements);
  }
  words_.say("Counted " + count_text(n.triangles) + " triangles from " + count_text(n.elements) +
             " elements in .2dm mesh");
  if (n.elements == 0) tin_fatal(kMesh2dmNoElements);
  return n;
}

void Mesh2dmReader::read_elements(const std::function<void(Mesh2dmCard, const int* corners)>& element,
                                  const std::function<void(const std::string& line)>& other,
                                  const std::function<void()>& ready) {
  lines_.rewind();
  words_.say(words_.reading_elements);
  if (ready) ready();
  std::int64_t elements = 0;
  std::string line;
  while (lines_.next(line)) {
    const Mesh2dmCard card = mesh_2dm_card(line);
    if (card == Mesh2dmCard::unsupported_element) refuse_unsupported(line);
    const int corners = mesh_2dm_corners(card);
    if (corners == 0) {
      if (other) other(line);
      continue;
    }
    // The element id, then its corners' node ids.
    std::int64_t v[5];
    const std::string card_line = line;
    if (!read_ints_across(lines_, from_column(card_line, 4), corners + 1, v)) tin_read_error();
    int p[4] = {0, 0, 0, 0};
    for (int k = 0; k < corners; ++k) p[k] = node(v[k + 1], card_line);
    if (++elements % kMesh2dmProgressEvery == 0) words_.progress(elements);
    element(card, p);
  }
}

int Mesh2dmReader::node(std::int64_t id, const std::string& line) const {
  const int p = id >= 1 ? index_.find(id) : 0;
  if (p == 0)
    tin_fatal("ERROR 2433 - Node id not defined by an ND card of the .2dm mesh.", "Line = " + core::trimmed(line));
  return p;
}

void Mesh2dmReader::refuse_unsupported(const std::string& line) const {
  if (words_.unsupported_line2.empty())
    tin_fatal(mesh_2dm_unsupported(line) + "  Please contact " + std::string(core::kSupportContact) + ".");
  tin_fatal(mesh_2dm_unsupported(line), words_.unsupported_line2);
}

}  // namespace kivran::elevation
