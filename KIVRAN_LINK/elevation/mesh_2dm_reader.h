#pragma once
// The nodes and elements of a .2dm mesh, read pass by pass from its lines for every reader
// of one (the TIN read of a mesh and the model made from a mesh): the nodes numbered in card
// order, their ids looked up by value, the elements' corners given as node numbers. Each
// caller prints the passes in its own words; every failure ends the run.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "elevation/mesh_2dm_cards.h"
#include "elevation/tin_text.h"

namespace kivran::elevation {

// What a caller prints around the passes: the headings, a line and the running count shown
// every 10000th card.
struct Mesh2dmWords {
  std::string counting_nodes;    // "Counting .2dm nodes..."
  std::string counted_nodes;     // "Counted ", then the count and " nodes in .2dm mesh"
  std::string reading_nodes;     // "Reading .2dm nodes..."
  std::string counting_elements; // "Counting .2dm elements..."
  std::string reading_elements;  // "Reading .2dm elements..."
  // The second line of ERROR 2300, or empty to end its one line with the support contact.
  std::string unsupported_line2;
  std::function<void(const std::string&)> say;
  std::function<void(std::int64_t)> progress;
};

struct Mesh2dmNode {
  std::int64_t id = 0;
  double x = 0.0, y = 0.0, z = 0.0;
};

struct Mesh2dmElementCount {
  std::int64_t elements = 0, triangles = 0;
};

class Mesh2dmReader {
 public:
  Mesh2dmReader(TinLines& lines, Mesh2dmWords words) : lines_(lines), words_(std::move(words)) {}

  // The ND cards counted (ERROR 2413 when there are none); `make_room` then sizes the
  // caller's tables for them, with the id index (ERROR 2412 when memory runs out).
  std::int64_t count_nodes(const std::function<void(std::int64_t)>& make_room);
  // The nodes in card order, the k-th handed over as node k.
  void read_nodes(const std::function<void(const Mesh2dmNode&)>& take);
  // The E3T and E4Q cards counted, with the triangles they add (ERROR 2413 when there are
  // none); an element the readers do not take ends the run.
  Mesh2dmElementCount count_elements();
  // Every E3T and E4Q card with its corners' node numbers (`mesh_2dm_corners` of them) to
  // `element`, every other line to `other`; `ready` runs after the heading.
  void read_elements(const std::function<void(Mesh2dmCard, const int* corners)>& element,
                     const std::function<void(const std::string& line)>& other = {},
                     const std::function<void()>& ready = {});

  // The node number of a node id; an id no ND card defined ends the run, naming the line.
  int node(std::int64_t id, const std::string& line) const;

 private:
  [[noreturn]] void refuse_unsupported(const std::string& line) const;

  TinLines& lines_;
  Mesh2dmWords words_;
  std::int64_t count_ = 0;
  std::vector<std::pair<std::int64_t, int>> ids_;
  PointIdIndex index_;
};

}  // namespace kivran::elevation
