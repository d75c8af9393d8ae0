// A domain nested in another: its grid derived from the parent's, the link of the pair,
// and the slices that an embedded domain takes at full size.

#include "setup_s2_test_support.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

class NestedModel : public SetupS2Test {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    stages::s2_services().scan_bc_file = [](int, int, int, stages::StageOneWork&,
                                            std::int32_t n[stages::kBcScanFields], bool&) {
      n[2] = 4;   // HQ boundaries
      n[9] = 1;   // SH boundaries
      n[12] = 7;  // longest HQ table
      n[21] = 3;  // longest SH table
      n[15] = 3;  // SX connections
    };
    // The outer file is scanned in full (its third line is a comment); the inner one
    // carries a dimension line: 2 HT boundaries of 10 rows, 3 SX, 3 ST of 5 rows.
    model_file("outer.kbc", "a\nb\n! no dimension line\n");
    model_file("inner.kbc",
               "title\nsecond\n   0   2  10   0   0   0   0   0   0   0   0   0   3   0   0   0   3   5   0   0\n"
               "skipped\n");
    model_file("outer.kgc",
               "Origin == -500 -300\nOrientation == -400 -300\nCell Size == 10\nGrid Size (N,M) == 20, 30\n");
  }
};

constexpr const char* kKcf =
    "Start Time == 0\nEnd Time == 1\nMap Output Interval == 300\n"
    "Start 2D Domain == Outer\n"
    "  Geometry Control File == outer.kgc\n"
    "  BC Control File == outer.kbc\n"
    "  Timestep == 4\n"
    "  Start 2D Domain == Inner\n"
    "    Geometry Control File == outer.kgc\n"
    "    BC Control File == inner.kbc\n"
    "    Timestep == 2\n"
    "  End 2D Domain\n"
    "End 2D Domain\n";

TEST_F(NestedModel, ChildTakesHalfTheParentsCellsAndIsLinked) {
  const stages::WorkspaceSizes s = size_model(kKcf);
  ASSERT_EQ(cs().domains.two_d_domain_count, 2);
  ASSERT_EQ(cs().domains.domain_parent[1], 1);
  const rs::DomainGrid& p = grid(1);
  const rs::DomainGrid& k = grid(2);
  EXPECT_EQ(k.n, 38);
  EXPECT_EQ(k.m, 58);
  EXPECT_DOUBLE_EQ(k.cell, 5.0);
  // A quarter of the parent's cell inside the parent's origin, on the unrotated grid.
  EXPECT_NEAR(k.x0, -497.5, 1e-9);
  EXPECT_NEAR(k.y0, -297.5, 1e-9);
  EXPECT_NEAR(p.rotation, 0.0, 1e-12);

  // The embedded domain's four sub-domain REAL slices and both domains' linking INTEGER
  // slice are full grids; the parent's sub-domain REAL slices are one element each.
  const rs::WorkspaceLayout& l = layout();
  const std::int64_t c1 = 24 * 34, c2 = 42 * 62;
  EXPECT_EQ(l.size_of("sdlink.R4", 2), c2);
  EXPECT_EQ(l.size_of("sdlink.R4", 1), 1);
  EXPECT_EQ(l.size_of("sdlink.I1", 1), c1);
  EXPECT_EQ(l.size_of("sdlink.I1", 2), c2);
  // The second domain starts one element after the first one's stored end.
  EXPECT_EQ(l.offset("grid.R1", 2), l.offset("lp.R1", 1) + l.size_of("lp.R1", 1) + 1);
  // 24 one-element link slices per domain, after both domains.
  EXPECT_EQ(l.offset("link.R1", 2), l.offset("link.R6", 1) + 1);
  EXPECT_GT(s.mmc, l.offset("link.R6", 2));

  const std::string o = out();
  // The temporary grids: 1 + 2 x (24 x 34) + 2 x (42 x 62) + 4 x 38 x 58 = 15657 elements,
  // 62628 bytes; the pair linked once (the routine names itself on entry and exit).
  const std::string pre =
      "\nAllocating 0 Mb of temporary 2D domain memory for pre-processing sub-domains (RAM)\n"
      "\nPre-processing sub-domains...\nkdsd_setup_ortis\nkdsd_setup_ortis\n"
      "\nDeallocating temporary 2D domain memory (RAM)\n";
  EXPECT_NE(out().find(pre), std::string::npos) << out();
  EXPECT_EQ(log_text().find("temporary 2D domain memory"), std::string::npos);
  for (const char* line : {"Pre-processing sub-domains...", "Memory requested for 2D sub-domain linkages = 0 Mb",
                           "Inner       : Grid Dimensions (N,M): 38,58",
                           "2D Domain Cell Sizes:        10.00,         5.00",
                           "2D Domain Timesteps:         4.000,        2.000"})
    EXPECT_NE(o.find(std::string(line) + "\n"), std::string::npos) << line;
  EXPECT_EQ(o.find("No sub-domains found"), std::string::npos);
}

TEST_F(NestedModel, DimensionLineCountsBelongToTheirOwnDomain) {
  size_model(kKcf);
  const rs::BcSizeRecord& outer = rs::setup_s2_state().counts[0].bc;
  const rs::BcSizeRecord& inner = rs::setup_s2_state().counts[1].bc;
  EXPECT_EQ(outer.nhq, 4);
  EXPECT_EQ(outer.nsh, 1);
  EXPECT_EQ(outer.nsx, 30);  // SX connections count ten times under current defaults
  EXPECT_EQ(outer.nbc, 5);
  // The dimension line has no HQ or SH counts: none, not the outer domain's.
  EXPECT_EQ(inner.nhq, 0);
  EXPECT_EQ(inner.nsh, 0);
  EXPECT_EQ(inner.hq_max_length, 0);
  EXPECT_EQ(inner.sh_max_length, 0);
  EXPECT_EQ(inner.nht, 2);
  EXPECT_EQ(inner.ht_max_length, 10);
  EXPECT_EQ(inner.nst, 6);
  EXPECT_EQ(inner.nsx, 30);
  EXPECT_EQ(inner.nbc, 8);
  EXPECT_EQ(inner.wp_table_length, 16);
  EXPECT_EQ(rs::scan_run_state().max_bc_table_length, 10);
  // The boundary slices follow the counts: HT tables of 2 x 10 rows.
  EXPECT_EQ(layout().size_of("bc.R5", 2), 3 * 2 * 10);
  EXPECT_EQ(layout().size_of("bc.R9", 1), 3 * 4 * 7);
  EXPECT_EQ(layout().size_of("bc.R9", 2), 0);
}

// A child placed by its region layer covers the whole parent cells around the regions: here
// parent rows 6-8 and columns 11-15 (local x 103 to 147, y 52 to 78), off the diagonal of the
// 20 x 30 parent, so a swap of rows and columns would place and link nothing.
TEST_F(NestedModel, RegionLayerPlacesAndLinksTheChild) {
  model_file("inner_region.mif",
             "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(20)\nData\n\n"
             "Region 1\n  5\n-397 -248\n-353 -248\n-353 -222\n-397 -222\n-397 -248\n");
  model_file("inner_region.mid", "\"a\"\n");
  std::string kcf = kKcf;
  kcf.insert(kcf.find("    Timestep == 2\n"), "    Read GIS Sub Domain == inner_region.mif\n");
  size_model(kcf);
  const rs::DomainGrid& k = grid(2);
  // Snapped to x 100..150 and y 50..80 of the parent: 50 x 30 m of 5 m cells.
  EXPECT_NEAR(k.x0, -400.0, 1e-6);
  EXPECT_NEAR(k.y0, -250.0, 1e-6);
  EXPECT_EQ(k.n, 6);
  EXPECT_EQ(k.m, 10);
  EXPECT_EQ(k.parent_offsets, (std::array<std::int32_t, 4>{6, 11, 10, 20}));
  // Each of the 15 parent cells under the region links a 2 x 2 block: the whole child.
  EXPECT_EQ(rs::setup_s2_state().linked_cells, (std::vector<std::int64_t>{0, 60}));
  EXPECT_NE(out().find("Inner       : Grid Dimensions (N,M): 6,10\n"), std::string::npos) << out();
}

// Without a region layer no parent cell is handed to the child: the link is still set up, and
// covers nothing.
TEST_F(NestedModel, ChildWithoutRegionLayerLinksNoCells) {
  size_model(kKcf);
  EXPECT_EQ(rs::setup_s2_state().linked_cells, (std::vector<std::int64_t>{0, 0}));
}

}  // namespace
}  // namespace kivran::testing
