// The family table kept from the world's events, and its three kinds of file: the CSV
// of --lineage, the ALife phylogeny columns, and the family as Newick trees. Writing the
// files to disk is the caller's (the runner replaces the file at once, Python returns
// the text).
#include "cli/lineage.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "cli/runner_writers.h"

void lineage_table::start(const world* w) {
  beings.clear();
  lost = false;
  for (uint32_t i = 0; i < control_population(w); i++) {
    const uint64_t serial = control_serial(w, i);
    if (serial == 0) continue;
    if (beings.size() < serial) beings.resize(serial);
    lineage_being& b = beings[serial - 1];
    b.id_number = control_identity(w, i);
    b.known = true;
  }
}

void lineage_table::take(const control_event& e) noexcept {
  if (e.serial == 0) return;
  if (e.kind == control_event_kind::birth) {
    if (beings.size() < e.serial) {
      try {
        beings.resize(e.serial);
      } catch (const std::bad_alloc&) {
        lost = true;  // the engine's cycle goes on; the table's owner reports it
        return;
      }
    }
    lineage_being& b = beings[e.serial - 1];
    b.mother = e.mother_serial;
    b.father = e.father_serial;
    b.born = e.cycle;
    b.id_number = e.id_number;
    b.known = true;
  } else if (e.kind == control_event_kind::death && e.serial <= beings.size()) {
    lineage_being& b = beings[e.serial - 1];
    b.dead = true;
    b.died = e.cycle;
    b.age_days = e.age_days;
    b.old_age = e.cause == control_death_cause::old_age;
  }
}

namespace {

const char* lineage_cause(const lineage_being& b) { return b.old_age ? "old_age" : "no_energy"; }
char lineage_sex(const lineage_being& b) { return (b.id_number & 3) == 3 ? 'F' : 'M'; }

// The columns both tables end a line with: the birth cycle; the death cycle (`living`
// while the being lives), its cause and the age in days (both empty while it lives);
// the identity, sex and genes.
void lineage_life(std::string& text, const lineage_being& b, const char* living) {
  char line[128];
  int n = std::snprintf(line, sizeof line, "%" PRIu64 ",", b.born);
  if (b.dead) {
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%" PRIu64 ",%s,%u,", b.died, lineage_cause(b),
                       b.age_days);
  } else {
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s,,,", living);
  }
  std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%u,%c,%s\n", b.id_number, lineage_sex(b),
                runner_genes(b.id_number).c_str());
  text += line;
}

// The runner's table: the parents' serials, birth and death cycles (empty for the
// parents of the beings of the start and the death of the living).
std::string lineage_csv(const lineage_table& table) {
  std::string text = "serial,mother_serial,father_serial,born,died,cause,age_days,identity,sex,genes\n";
  char line[96];
  for (size_t k = 0; k < table.beings.size(); k++) {
    const lineage_being& b = table.beings[k];
    if (!b.known) continue;  // a being of a resumed run's past, which this run never saw
    const int n = std::snprintf(line, sizeof line, "%zu,", k + 1);
    if (b.mother != 0 || b.father != 0) {
      std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%" PRIu64 ",%" PRIu64 ",", b.mother, b.father);
    } else {
      std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ",,");
    }
    text += line;
    lineage_life(text, b, "");
  }
  return text;
}

// The ALife phylogeny columns, then this table's own: every parent in ancestor_list
// ("[none]" for a being of the start), the birth cycle as origin_time and the death
// cycle as destruction_time ("inf" while it lives).
std::string lineage_alife(const lineage_table& table) {
  std::string text = "id,ancestor_list,origin_time,destruction_time,cause,age_days,identity,sex,genes\n";
  char line[96];
  for (size_t k = 0; k < table.beings.size(); k++) {
    const lineage_being& b = table.beings[k];
    if (!b.known) continue;
    const int n = std::snprintf(line, sizeof line, "%zu,", k + 1);
    if (b.mother != 0 && b.father != 0) {
      std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "\"[%" PRIu64 ", %" PRIu64 "]\",", b.mother,
                    b.father);
    } else if (b.mother != 0 || b.father != 0) {
      std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "[%" PRIu64 "],",
                    b.mother != 0 ? b.mother : b.father);
    } else {
      std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "[none],");
    }
    text += line;
    lineage_life(text, b, "inf");
  }
  return text;
}

// The tree of one parent: every known being under its mother (or father), under the
// root when that parent is not in the table. Walked with an explicit stack, since a
// long run's lines are deeper than a recursion should go.
std::string lineage_newick(const lineage_table& table, bool paternal) {
  const size_t count = table.beings.size();
  const size_t root = count;  // the unnamed root's index, past every being's
  std::vector<std::vector<size_t>> children(count + 1);
  for (size_t k = 0; k < count; k++) {
    const lineage_being& b = table.beings[k];
    if (!b.known) continue;
    const uint64_t parent = paternal ? b.father : b.mother;
    const bool inside = parent != 0 && parent <= count && table.beings[parent - 1].known;
    children[inside ? parent - 1 : root].push_back(k);  // in serial order
  }
  auto length = [&](size_t k) {
    const lineage_being& b = table.beings[k];
    const uint64_t parent = paternal ? b.father : b.mother;
    const bool inside = parent != 0 && parent <= count && table.beings[parent - 1].known;
    return inside ? b.born - table.beings[parent - 1].born : b.born;  // a parent is born before its child
  };

  std::string text = "(";
  struct place {
    size_t node;
    size_t next;  // the next child to write
  };
  std::vector<place> stack{{root, 0}};
  char label[64];
  while (!stack.empty()) {
    place& top = stack.back();
    const std::vector<size_t>& below = children[top.node];
    if (top.next < below.size()) {
      if (top.next > 0) text += ',';
      const size_t child = below[top.next++];
      if (!children[child].empty()) text += '(';
      stack.push_back({child, 0});
      continue;
    }
    if (top.node == root) {
      text += ");\n";
    } else {
      if (!below.empty()) text += ')';
      std::snprintf(label, sizeof label, "%zu:%" PRIu64, top.node + 1, length(top.node));
      text += label;
    }
    stack.pop_back();
  }
  return text;
}

}  // namespace

std::string lineage_text(const lineage_table& table, lineage_format format) {
  switch (format) {
    case lineage_format::alife: return lineage_alife(table);
    case lineage_format::newick: return lineage_newick(table, false);
    case lineage_format::newick_paternal: return lineage_newick(table, true);
    case lineage_format::csv: break;
  }
  return lineage_csv(table);
}
