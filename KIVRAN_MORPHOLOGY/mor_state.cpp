/*
 * Holds the module's one state record and turns a domain number into pointers over the engine's
 * arrays. Bad domain numbers and domains not laid out end the run through fatal before any pointer
 * is formed.
 */
#include "mor_state.h"

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::morphology {

// Forgets unit numbers without closing their files.
void MorphologyState::reset() { *this = MorphologyState{}; }

MorphologyState& morphology_state() {
  static MorphologyState s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { morphology_state().reset(); });

void fatal(const std::string& line1, const std::string& line2) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = line1;
  rec.line(2) = line2;
  core::write_message(1);
  // fatal is declared noreturn, so this call must end the run.
  core::gis_exits();
}

int checked_domain(int domain) {
  if (domain < 1 || domain > kMaxDomains)
    fatal("ERROR - Morphology domain number " + core::trimmed(core::int_to_text(domain)) +
          " is outside 1 to " + core::trimmed(core::int_to_text(kMaxDomains)) + ".");
  return domain;
}

DomainSlices domain_slices(int domain, real* a, std::int32_t* ia) {
  const SliceOffsets& o = morphology_state().offsets[static_cast<std::size_t>(checked_domain(domain))];
  if (!o.laid_out)
    fatal("ERROR - The morphology slices of 2D domain " + core::trimmed(core::int_to_text(domain)) +
              " were never laid out.",
          "Morphology needs the classic 2D scheme's workspace.");
  DomainSlices s;
  // A domain without morphology is seen as one cell, matching the single element setup_s2
  // reserved.
  s.nxp = o.morphology ? o.nxp : 1;
  s.nyp = o.morphology ? o.nyp : 1;
  s.morphology = o.morphology;
  // Offsets are 1-based: offset 1 is a itself. The pointers stay valid only while the caller's
  // arrays do.
  for (int k = 0; k < kRealSlices; ++k) s.r[k] = a + (o.real_offset[k] - 1);
  s.bed_code = ia + (o.int_offset - 1);
  return s;
}

}  // namespace kivran::morphology
