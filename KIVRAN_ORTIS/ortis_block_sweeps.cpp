/*
 * Decides whether the mesh is swept in square blocks of 8 or 16 cells a side, and keeps the
 * layouts and buffers this needs in the solver's Model. On the CPU, cpu_blocks builds the layout
 * on demand and reuses it until forget_blocks or a new block size drops it. On the GPU the order
 * is fixed: build_device_blocks makes a host layout, upload_device_blocks copies its tables, and
 * device_blocks then hands their pointers to the kernels started by launch_blocks. A null from
 * cpu_blocks or a false from device_blocks means there are no blocks to use.
 */
#include "ortis_block_sweeps.h"

#include <algorithm>

#include "kivran/module_reset.h"
#include "solver_devices.h"

namespace kivran::ortis {

namespace {
constexpr int kBlockSize = 16;
struct BlockModule {
  int size = kBlockSize;
};
BlockModule& block_module() {
  static BlockModule m;
  return m;
}
// The reset assigns into the same static object, so a reference from default_block_size() stays
// valid and reads 16 again.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { block_module() = BlockModule{}; });
}  // namespace

int& default_block_size() { return block_module().size; }

const BlockLayout* cpu_blocks() {
  Model& m = solver().m;
  if (!on_cpu() || (m.blockSize != 8 && m.blockSize != 16)) return nullptr;
  const std::size_t threads = static_cast<std::size_t>(std::max(1, cpu_threads()));
  if (m.blocks.built()) {
    if (m.blocks.B == m.blockSize) {
      // The thread count may have grown since the layout was built. Going from 2 to 4 threads
      // needs 4 * kRealTiles tiles, as each thread's scratch starts at its index times kRealTiles
      // tiles.
      if (m.blockTiles.size() < threads * tiles::kRealTiles * m.blocks.tile())
        m.blockTiles.assign(threads * tiles::kRealTiles * m.blocks.tile(), real(0));
      return &m.blocks;
    }
    // This also clears blocksTried, so control falls through to a rebuild at the new size.
    forget_blocks(m);
  }
  if (m.blocksTried) return nullptr;
  // Set before the checks below, so a mesh that fails them is not tried again at every stage, only
  // after forget_blocks.
  m.blocksTried = true;
  const Arrays& a = m.a;
  MeshLinks links;
  links.nCells = static_cast<std::size_t>(m.o.nCells), links.nUFaces = static_cast<std::size_t>(m.o.nUFaces);
  links.nVFaces = static_cast<std::size_t>(m.o.nVFaces);
  const StateArray* slots[8] = {&a.cc_uf1, &a.cc_uf2, &a.cc_uf3, &a.cc_uf4, &a.cc_vf1, &a.cc_vf2, &a.cc_vf3, &a.cc_vf4};
  for (int k = 0; k < 8; ++k) links.slot[k] = slots[k]->as<std::int32_t>();
  links.uc1 = a.uf_c1.as<std::int32_t>(), links.uc2 = a.uf_c2.as<std::int32_t>();
  links.vc3 = a.vf_c3.as<std::int32_t>(), links.vc4 = a.vf_c4.as<std::int32_t>(), links.dx = a.cc_dx.as<real>();
  for (const std::int32_t* s : links.slot)
    if (!s) return nullptr;
  if (!links.uc1 || !links.uc2 || !links.vc3 || !links.vc4 || !links.dx) return nullptr;
  if (!build_block_layout(m.blocks, m.blockSize, links)) return nullptr;
  m.blockTiles.assign(threads * tiles::kRealTiles * m.blocks.tile(), real(0));
  return &m.blocks;
}

tiles::ConstantN constant_n() {
  Model& m = solver().m;
  const std::vector<Material>& mats = m.t.materials;
  // Entry 0 stands for no material and stays 0, so id 2 reads mats[1]. The extra entry also makes
  // the size test true on the first call, even with no materials.
  std::vector<real>& n = m.blockConstantN;
  // Kept from call to call: the materials are all given before the first stage.
  if (n.size() != mats.size() + 1) {
    n.assign(mats.size() + 1, real(0));
    bool constant = true;
    for (std::size_t k = 0; k < mats.size(); ++k) {
      // One material with a positive ks or a negative n turns the shortcut off for the whole mesh.
      constant = constant && !(mats[k].ks > 0) && mats[k].manningsN >= 0;
      n[k + 1] = static_cast<real>(mats[k].manningsN);
    }
    m.blockConstantNOn = constant;
  }
  return {m.blockConstantNOn ? n.data() : nullptr, static_cast<real>(mats.size())};
}

// The kind bytes are written with the host constants and uploaded unchanged, so the device
// constants must have equal values.
static_assert(slots::kNone == kSlotNone && slots::kPlain == kSlotPlain && slots::kGeneral == kSlotGeneral);

void build_device_blocks(Model& m, const MeshLinks& links) {
  release_device_blocks(m);
  m.deviceBlocks.host = BlockLayout{};
  if (!on_gpu() || (m.blockSize != 8 && m.blockSize != 16)) return;
  for (const std::int32_t* s : links.slot)
    if (!s) return;
  if (!links.dx) return;
  // Leaves an empty layout after a failed build, which upload_device_blocks takes as nothing to
  // upload.
  if (!build_block_layout(m.deviceBlocks.host, m.blockSize, links)) m.deviceBlocks.host = BlockLayout{};
}

namespace {
template <class V>
bool put(StateArray& slot, const std::vector<V>& v) {
  // An empty table needs no memory and counts as success; its slot stays unallocated.
  if (v.empty()) return true;
  if (!alloc_array(slot, v.size(), sizeof(V))) return false;
  copy_array(slot.p, v.data(), v.size(), sizeof(V), kToDevice);
  return true;
}
}  // namespace

bool upload_device_blocks(Model& m) {
  Model::DeviceLayout& d = m.deviceBlocks;
  release_device_blocks(m);
  const BlockLayout& L = d.host;
  // True here means only that nothing failed; device_blocks tells whether tables exist.
  if (!on_gpu() || !L.built() || L.nBlocks == 0) return true;
  // The chain stops at the first failed allocation. The last two arrays get room for one entry per
  // cell, with no copy from the host.
  bool ok = put(d.cell, L.cell) && put(d.uface, L.uface) && put(d.vface, L.vface) && put(d.cellKind, L.cellKind) &&
            put(d.uKind, L.uKind) && put(d.vKind, L.vKind) && put(d.outsideU, L.outsideU) &&
            put(d.outsideV, L.outsideV) && put(d.outsideUAt, L.outsideUAt) && put(d.outsideVAt, L.outsideVAt) &&
            put(d.orphanU, L.orphanU) && put(d.orphanV, L.orphanV) &&
            alloc_array(d.group, L.nCells, sizeof(std::int8_t)) && alloc_array(d.value, L.nCells, sizeof(float));
  if (!ok) {
    release_device_blocks(m);
    return false;
  }
  d.uploaded = true;
  return true;
}

// Frees the device tables but keeps the host layout, so an upload can follow without a rebuild.
void release_device_blocks(Model& m) {
  Model::DeviceLayout& d = m.deviceBlocks;
  for (StateArray* s : {&d.cell, &d.uface, &d.vface, &d.cellKind, &d.uKind, &d.vKind, &d.outsideU, &d.outsideV,
                        &d.outsideUAt, &d.outsideVAt, &d.orphanU, &d.orphanV, &d.group, &d.value})
    free_array(*s);
  d.uploaded = false;
}

bool device_blocks(slots::DeviceBlocks& out) {
  const Model& m = solver().m;
  const Model::DeviceLayout& d = m.deviceBlocks;
  if (!on_gpu() || !d.uploaded) return false;
  const BlockLayout& L = d.host;
  out = {d.cell.as<std::int32_t>(),      d.uface.as<std::int32_t>(),     d.vface.as<std::int32_t>(),
         d.cellKind.as<std::uint8_t>(),  d.uKind.as<std::uint8_t>(),     d.vKind.as<std::uint8_t>(),
         d.outsideU.as<std::int32_t>(),  d.outsideV.as<std::int32_t>(),  d.outsideUAt.as<std::uint32_t>(),
         d.outsideVAt.as<std::uint32_t>(), d.orphanU.as<std::int32_t>(), d.orphanV.as<std::int32_t>(),
         static_cast<std::int32_t>(L.orphanU.size()), static_cast<std::int32_t>(L.orphanV.size()),
         static_cast<std::int32_t>(L.nBlocks), L.B, L.P};
  return true;
}

void launch_blocks(Kernel kernel, void** args) {
  const BlockLayout& L = solver().m.deviceBlocks.host;
  const unsigned B = static_cast<unsigned>(L.B);
  // With 100 mesh blocks and B = 16 this starts 101 thread blocks of 256 threads. The code passed
  // to checked differs by kernel: kernel 3 gives 203.
  solvers::checked(cuda::Driver::instance().launch(solver().m.kernels[kernel], static_cast<unsigned>(L.nBlocks) + 1,
                                                   1, 1, B, B, 1, 0, nullptr, args, nullptr),
                   "ortisSolver", 200 + static_cast<int>(kernel));
}

void forget_blocks(Model& m) {
  m.blocks = BlockLayout{};
  m.blocksTried = false;
  m.blockTiles.clear();
}

}  // namespace kivran::ortis
