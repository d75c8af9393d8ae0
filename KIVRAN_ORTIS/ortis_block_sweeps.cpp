#include "ortis_block_sweeps.h"

#include <algorithm>

#include "kivran/module_reset.h"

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
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { block_module() = BlockModule{}; });
}  // namespace

int& default_block_size() { return block_module().size; }

const BlockLayout* cpu_blocks() {
  Model& m = solver().m;
  if (!on_cpu() || (m.blockSize != 8 && m.blockSize != 16)) return nullptr;
  const std::size_t threads = static_cast<std::size_t>(std::max(1, cpu_threads()));
  if (m.blocks.built()) {
    if (m.blocks.B == m.blockSize) {
      if (m.blockTiles.size() < threads * tiles::kRealTiles * m.blocks.tile())
        m.blockTiles.assign(threads * tiles::kRealTiles * m.blocks.tile(), real(0));
      return &m.blocks;
    }
    forget_blocks(m);
  }
  if (m.blocksTried) return nullptr;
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
  std::vector<real>& n = m.blockConstantN;
  // Kept from call to call: the materials are all given before the first stage.
  if (n.size() != mats.size() + 1) {
    n.assign(mats.size() + 1, real(0));
    bool constant = true;
    for (std::size_t k = 0; k < mats.size(); ++k) {
      constant = constant && !(mats[k].ks > 0) && mats[k].manningsN >= 0;
      n[k + 1] = static_cast<real>(mats[k].manningsN);
    }
    m.blockConstantNOn = constant;
  }
  return {m.blockConstantNOn ? n.data() : nullptr, static_cast<real>(mats.size())};
}

void forget_blocks(Model& m) {
  m.blocks = BlockLayout{};
  m.blocksTried = false;
  m.blockTiles.clear();
}

}  // namespace kivran::ortis
