#pragma once
// The check layers of the links between the 1D network and the 2D cells ("1D_TO_2D") and
// between 2D domains ("2D_TO_2D"): one square per linked cell, coloured per node and
// highlighted where the linked level lies above the cell. The same pass applies the level
// adjustments of the 2D/2D link approaches, so it is part of the model set-up whether or
// not the layers are written.

#include <string>
#include <string_view>
#include <vector>

#include "gis_objects/check_settings.h"

namespace kivran::gis_objects {

inline constexpr int kLinkType2d2d = 2;
inline constexpr int kLinkTypeRevealed = 1;  // drawn only when 1D nodes are revealed

// 2D/2D link approaches ("LINK 2D2D APPROACH" METHOD A to D).
enum class Link2d2dApproach { kA = 1, kB = 2, kC = 3, kD = 4 };

struct Link {
  int type = 0;       // 2: 2D/2D; 1: revealed 1D node; other: HX link
  int owner = 0;      // node the link belongs to
  int primary = 0;    // primary and secondary node
  int secondary = 0;
  int i = 0, j = 0;   // linked cell, padded grid
  double w = 0.0;     // weight to the secondary node
  int code = 0;       // flag letter: 0 "S", 1 "A", 2 "V", 3 "2"
  double zc_max = 0.0;
  bool use = false;
};

// An SX connection (node > 0) or SXU connection (node < 0: the node is its absolute value).
struct SxEntry {
  int node = 0;
  int i = 0, j = 0;  // padded grid
  bool flag = false;
};

// Node identities and levels. Node n from 1 to n1 is an own node (ID in own_ids, level
// in own_level[n-1]) when n <= last_own; after n1 come the external nodes (ID in
// external_ids[n-n1-1], levels in external_level_links / external_level_sx[n-n1-1]).
struct LinkNodes {
  std::vector<std::string> own_ids;
  std::vector<double> own_level;
  std::vector<std::string> external_ids;
  std::vector<double> external_level_links;
  std::vector<double> external_level_sx;
  int n1 = 0;
  int n2 = 0;
  int last_own = 0;
};

// The 2D cell values over the padded grid (first index fastest, leading dimension nx).
struct LinkCells {
  std::vector<double> zc_negated;  // ZC is minus the stored value
  std::vector<double> fxob;
  std::vector<double> fyob;
  double uniform_factor = 0.0;  // the face factors read where fxob and fyob hold none
};

struct LinkCheckSettings {
  std::string check_prefix;  // check folder followed by the run name
  bool has_2d2d_links = false;
  Link2d2dApproach approach = Link2d2dApproach::kC;
  bool reveal_1d_nodes = false;
  bool blank_link_flags = false;
};

// The ids of the two layers, held from the first domain's call to the last one's.
struct LinkCheckLayerIds {
  int id_1d2d = 0;
  int id_2d2d = 0;
  void reset() { *this = LinkCheckLayerIds{}; }
};
LinkCheckLayerIds& link_check_layer_ids();

// The ID of node n: own, external (blank-padded to 36), or "Unidentified".
std::string node_id_of(int n, const LinkNodes& nodes);

// Draws the links of the current domain; opens the layers for domain 1 and closes them
// after the last domain. Node levels in `nodes` may be lowered (2D/2D approaches A, B, D).
void write_link_check_layers(int log_unit, const DomainFrame& domain, const LinkCells& cells,
                             LinkNodes& nodes, const std::vector<Link>& links,
                             const std::vector<SxEntry>& sx, const LinkCheckSettings& settings);

}  // namespace kivran::gis_objects
