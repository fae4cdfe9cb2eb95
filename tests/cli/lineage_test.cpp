// The family table's files from a small hand-made family, each figure worked by hand:
// the csv and alife rows, the maternal and paternal Newick trees with their branch
// lengths, and the table kept from a stream of events.
#include <gtest/gtest.h>

#include <string>

#include "cli/lineage.h"
#include "cli/runner.h"
#include "cli/runner_writers.h"

namespace {

// Three founders (1 and 3 female, 2 male); 1 and 2 have the children 4 (a son, dead
// at cycle 500) and 5 (a daughter); 5 and 2 have 6 (dead of old age). Serial 7 was
// never seen, as a being of a resumed run's past.
lineage_table family() {
  lineage_table t;
  t.beings.resize(7);
  auto founder = [&](size_t serial, uint16_t id) {
    lineage_being& b = t.beings[serial - 1];
    b.id_number = id;
    b.known = true;
  };
  founder(1, 3);       // genes 3 0 0 0 0 0 0 0 (gene 0 first): female
  founder(2, 2);       // 2 0 0 0 0 0 0 0: male
  founder(3, 0xffff);  // 3 3 3 3 3 3 3 3: female
  auto child = [&](size_t serial, uint64_t mother, uint64_t father, uint64_t born, uint16_t id) -> lineage_being& {
    lineage_being& b = t.beings[serial - 1];
    b = lineage_being{mother, father, born, 0, 0, id, false, false, true};
    return b;
  };
  lineage_being& four = child(4, 1, 2, 100, 2 | (3 << 2));  // 2 3 0 0 0 0 0 0
  four.dead = true;
  four.died = 500;
  child(5, 1, 2, 150, 3);
  lineage_being& six = child(6, 5, 2, 1600, 2 | (2 << 14));  // 2 0 0 0 0 0 0 2
  six.dead = true;
  six.died = 3000;
  six.old_age = true;
  six.age_days = 1;
  return t;
}

// The genes column as the runner writes genes (its events file's form), of the
// identity codes worked out above.
std::string genes_of(uint16_t id_number) { return runner_genes(id_number); }

TEST(Lineage, EachFormatOfAHandMadeFamily) {
  const lineage_table t = family();
  const struct {
    lineage_format format;
    std::string text;
  } cases[] = {
      {lineage_format::csv,
       "serial,mother_serial,father_serial,born,died,cause,age_days,identity,sex,genes\n"
       "1,,,0,,,,3,F," +
           genes_of(3) +
           "\n"
           "2,,,0,,,,2,M," +
           genes_of(2) +
           "\n"
           "3,,,0,,,,65535,F," +
           genes_of(65535) +
           "\n"
           "4,1,2,100,500,no_energy,0,14,M," +
           genes_of(14) +
           "\n"
           "5,1,2,150,,,,3,F," +
           genes_of(3) +
           "\n"
           "6,5,2,1600,3000,old_age,1,32770,M," +
           genes_of(32770) + "\n"},
      {lineage_format::alife,
       "id,ancestor_list,origin_time,destruction_time,cause,age_days,identity,sex,genes\n"
       "1,[none],0,inf,,,3,F," +
           genes_of(3) +
           "\n"
           "2,[none],0,inf,,,2,M," +
           genes_of(2) +
           "\n"
           "3,[none],0,inf,,,65535,F," +
           genes_of(65535) +
           "\n"
           "4,\"[1, 2]\",100,500,no_energy,0,14,M," +
           genes_of(14) +
           "\n"
           "5,\"[1, 2]\",150,inf,,,3,F," +
           genes_of(3) +
           "\n"
           "6,\"[5, 2]\",1600,3000,old_age,1,32770,M," +
           genes_of(32770) + "\n"},
      // 6 is born 1450 cycles after its mother 5, and 1600 after its father 2.
      {lineage_format::newick, "((4:100,(6:1450)5:150)1:0,2:0,3:0);\n"},
      {lineage_format::newick_paternal, "(1:0,(4:100,5:150,6:1600)2:0,3:0);\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lineage_text(t, c.format), c.text) << LINEAGE_FORMAT_NAMES[static_cast<int>(c.format)];
}

TEST(Lineage, AnEmptyTableIsAnEmptyTree) {
  const lineage_table t;
  EXPECT_EQ(lineage_text(t, lineage_format::newick), "();\n");
  EXPECT_EQ(lineage_text(t, lineage_format::alife),
            "id,ancestor_list,origin_time,destruction_time,cause,age_days,identity,sex,genes\n");
}

// A child whose mother is not in the table (never seen) hangs under the root, its
// birth cycle its branch's length; a parent seen with only one serial is listed alone.
TEST(Lineage, AParentOutsideTheTable) {
  lineage_table t;
  t.beings.resize(3);
  t.beings[2] = lineage_being{2, 0, 70, 0, 0, 3, false, false, true};  // mother 2 never seen
  t.beings[0] = lineage_being{0, 0, 0, 0, 0, 2, false, false, true};
  EXPECT_EQ(lineage_text(t, lineage_format::newick), "(1:0,3:70);\n");
  EXPECT_EQ(lineage_text(t, lineage_format::alife),
            "id,ancestor_list,origin_time,destruction_time,cause,age_days,identity,sex,genes\n"
            "1,[none],0,inf,,,2,M," +
                genes_of(2) +
                "\n"
                "3,[2],70,inf,,,3,F," +
                genes_of(3) + "\n");
}

// The table kept from events: births in any order of serials, deaths, and meetings,
// which change nothing.
TEST(Lineage, KeptFromEvents) {
  lineage_table t;
  auto event = [](control_event_kind kind, uint64_t cycle, uint64_t serial) {
    control_event e{};
    e.kind = kind;
    e.cycle = cycle;
    e.serial = serial;
    return e;
  };
  control_event birth = event(control_event_kind::birth, 40, 3);
  birth.mother_serial = 1;
  birth.father_serial = 2;
  birth.id_number = 0x0203;
  t.take(birth);
  control_event meeting = event(control_event_kind::meeting, 41, 3);
  meeting.partner_serial = 9;
  t.take(meeting);
  control_event death = event(control_event_kind::death, 90, 3);
  death.age_days = 0;
  death.cause = control_death_cause::no_energy;
  t.take(death);
  t.take(event(control_event_kind::death, 95, 8));  // a being the table never saw
  ASSERT_EQ(t.beings.size(), 3u);
  EXPECT_FALSE(t.beings[0].known);
  const lineage_being& b = t.beings[2];
  EXPECT_TRUE(b.known && b.dead && !b.old_age);
  EXPECT_EQ(b.mother, 1u);
  EXPECT_EQ(b.father, 2u);
  EXPECT_EQ(b.born, 40u);
  EXPECT_EQ(b.died, 90u);
  EXPECT_EQ(b.id_number, 0x0203);
  EXPECT_FALSE(t.lost);
}

}  // namespace
