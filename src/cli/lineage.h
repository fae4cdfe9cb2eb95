// The family table of a run (every being alive at its start or born in it, by serial)
// and its files: the runner's own CSV, the ALife phylogeny columns and the maternal or
// paternal tree in Newick. Kept from the world's birth and death events; the runner's
// listener and the Python package's feed it. Nothing here changes the world.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "control/control.h"

enum class lineage_format : uint8_t { csv = 0, alife = 1, newick = 2, newick_paternal = 3 };

// The formats by the names the command line and Python take, in the enum's order.
constexpr const char* LINEAGE_FORMAT_NAMES[] = {"csv", "alife", "newick", "newick-paternal"};
static_assert(sizeof LINEAGE_FORMAT_NAMES / sizeof *LINEAGE_FORMAT_NAMES ==
              static_cast<size_t>(lineage_format::newick_paternal) + 1);

// One being: its parents' serials (0 for a being of the start), its birth and death
// cycles, how it died and its identity code.
struct lineage_being {
  uint64_t mother = 0;
  uint64_t father = 0;
  uint64_t born = 0;
  uint64_t died = 0;
  uint32_t age_days = 0;
  uint16_t id_number = 0;
  bool dead = false;
  bool old_age = false;
  bool known = false;  // alive at the start of this table or born since
};

// The table, indexed by serial - 1 (serials are dense from 1 at a start of the world).
struct lineage_table {
  std::vector<lineage_being> beings;
  bool lost = false;  // a birth could not be kept for want of memory: the table is incomplete

  // Empties the table and takes the beings alive in `w` now as its founders, born at
  // cycle 0 whenever the table starts (their true births are not known).
  void start(const world* w);
  // Takes a birth or a death; meetings and events without a serial are ignored. Never
  // throws: a failure to grow sets `lost`.
  void take(const control_event& e) noexcept;
};

// The text of the table's file in `format`. csv and alife have one row a being in the
// order of the serials; newick gives every being as a node named by its serial under its
// mother (newick_paternal: its father), the beings of the start under one unnamed root,
// with the cycles from the parent's birth to its own as the branch's length.
std::string lineage_text(const lineage_table& table, lineage_format format);
