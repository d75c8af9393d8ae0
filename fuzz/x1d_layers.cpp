// The layers of an external 1D scheme: the input is a node layer (.mif, .mid) and a channel
// layer (.mif, .mid), cut at the part marker. The nodes are counted and stored; the channels
// are counted, then read against the stored nodes into a table of the counted size.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "network_reader/x1d_channels.h"
#include "network_setup/connectors_1d.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;
namespace ns = kivran::network_setup;

namespace {
kf::Harness* harness = nullptr;

// Run before each read, because the exits guard and the layer table are global and would otherwise
// carry over from the previous pass.
void fresh_layers() {
  kivran::gis::reset_gis_exits_guard();
  kivran::gis::gis_layer_table().reset();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("x1d_layers");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
  const std::string nodes_mif = harness->path("x1d_nodes.mif"), channels_mif = harness->path("x1d_chans.mif");
  kf::Harness::write(nodes_mif, parts[0]);
  kf::Harness::write(harness->path("x1d_nodes.mid"), parts[1]);
  kf::Harness::write(channels_mif, parts[2]);
  kf::Harness::write(harness->path("x1d_chans.mid"), parts[3]);

  ns::X1dNodeTable nodes;
  std::int32_t counted = 0;
  // Set only once the counting read has returned without an error, so a read that is cut short
  // leaves it false and the input ends below.
  bool ok = false;
  harness->run([&] {
    fresh_layers();
    bool error = false;
    ns::read_x1d_nodes(0, nodes_mif, nodes, 0, counted, true, error);
    ok = !error;
  });
  // A count of 0 goes on with an empty node table; 100000 is still accepted and 100001 is not,
  // which bounds the memory one input can ask for.
  if (!ok || counted < 0 || counted > 100000) return 0;
  harness->run([&] {
    fresh_layers();
    bool error = false;
    // The second pass reports into its own variable, so counted keeps the first pass's figure as
    // the limit for the check below.
    std::int32_t again = 0;
    ns::read_x1d_nodes(0, nodes_mif, nodes, counted, again, false, error);
    // The two passes must agree: with 3 nodes counted, a table holding 4 is a failure to report,
    // not a bad input.
    if (nodes.count > counted) std::abort();
  });

  nr::X1dChannelTable channels;
  // These spans only view the vectors in nodes, cut to the stored count, so nodes must stay alive
  // and unresized while the channels are read.
  const nr::X1dNodes known{std::span<const std::string>(nodes.name).first(static_cast<std::size_t>(nodes.count)),
                           std::span<const double>(nodes.x).first(static_cast<std::size_t>(nodes.count)),
                           std::span<const double>(nodes.y).first(static_cast<std::size_t>(nodes.count)),
                           nodes.count};
  // Counting has to come first: it leaves in channels.count the size that the second pass
  // allocates.
  for (const bool counting : {true, false}) {
    if (!counting) {
      if (channels.count < 0 || channels.count > 100000) break;
      const auto n = static_cast<std::size_t>(channels.count);
      // Capacity takes the count before the count is cleared. With 7 channels counted, capacity
      // becomes 7, count 0, and each column gets 7 entries.
      channels.capacity = channels.count;
      channels.count = 0;
      channels.id.assign(n, std::string());
      channels.x.assign(n, 0.0);
      channels.y.assign(n, 0.0);
      channels.angle.assign(n, 0.0);
      channels.us_node.assign(n, 0);
      channels.ds_node.assign(n, 0);
    }
    harness->run([&] {
      fresh_layers();
      nr::X1dLayerCall call;
      call.file = channels_mif;
      call.counting = counting;
      bool error = false;
      nr::read_x1d_channels(call, known, channels, error);
      // Checked only when storing, since capacity is not set from the count until then.
      if (!counting && channels.count > channels.capacity) std::abort();
    });
  }
  return 0;
}
