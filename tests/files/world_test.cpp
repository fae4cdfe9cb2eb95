// Files of real worlds: a run saved, loaded into another world and saved again gives
// the same file and the same island; a refused load leaves the running world as it
// was; the export of a running world reads as XML.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstring>
#include <string>

#include "control/control.h"
#include "files/file.h"
#include "files/hand_world.h"
#include "util/error.h"

namespace {

constexpr uint32_t ROUND_TRIP_CYCLES = files_sanitized ? 20 : 300;

std::string take(uint8_t* block, int32_t length) {
  std::string text(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
  io_free(block);
  return text;
}

std::string save(world& w) {
  int32_t length = 0;
  uint8_t* block = sim_fileout(&w, &length);
  EXPECT_NE(block, nullptr);
  return block ? take(block, length) : std::string();
}

int32_t load(world& w, std::string text) {
  return sim_filein(&w, reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

void run(world& w, uint32_t start, uint32_t cycles) {
  for (uint32_t k = 0; k < cycles; k++) control_advance(&w, 0, (start + k / 120) * 60);
}

// The land header and height map, the being array and the count.
std::string world_bytes(const world& w) {
  const sim_record& sim = w.sim;
  std::string bytes(reinterpret_cast<const char*>(sim.land), sizeof(land_record) + 65536);
  bytes.append(reinterpret_cast<const char*>(sim.beings), sizeof(being_record) * sim.max_beings);
  bytes.append(reinterpret_cast<const char*>(&sim.number_beings), sizeof sim.number_beings);
  return bytes;
}

}  // namespace

TEST(FileWorld, SavedRunLoadsIntoAnotherWorldAndSavesTheSame) {
  world w;
  sim_record& sim = w.sim;
  control_init(&w, control_start::first, 1);
  run(w, 1, ROUND_TRIP_CYCLES);
  ASSERT_GT(sim.number_beings, 0u);
  const std::string file = save(w);
  const land_record land = *sim.land;
  const std::string map(reinterpret_cast<const char*>(land_map(sim.land)), 65536);
  const uint32_t count = sim.number_beings;
  std::string beings;
  for (uint32_t i = 0; i < count; i++) beings.append(reinterpret_cast<const char*>(&sim.beings[i]), BEING_FILE_BYTES);

  control_init(&w, control_start::new_island, 9);
  ASSERT_NE(std::memcmp(sim.land->genetics, land.genetics, 4), 0);
  ASSERT_EQ(load(w, file), 0);
  control_init(&w, control_start::loaded, 0);
  EXPECT_EQ(w.errors.number_errors, 0);
  EXPECT_EQ(std::memcmp(sim.land, &land, 10), 0);                                         // clock and seeds
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(land_map(sim.land)), 65536), map);  // the same island
  ASSERT_EQ(sim.number_beings, count);
  for (uint32_t i = 0; i < count; i++) {
    ASSERT_EQ(std::memcmp(&sim.beings[i], beings.data() + i * BEING_FILE_BYTES, BEING_FILE_BYTES), 0) << i;
  }
  EXPECT_EQ(save(w), file);
  sim_close(&w);
}

TEST(FileWorld, RefusedLoadLeavesTheRunningWorldAsItWas) {
  world w;
  const sim_record& sim = w.sim;
  control_init(&w, control_start::first, 305419896);
  run(w, 305419896, 5);
  const std::string land = "lnd{tim=1;dat=2,3;gen=4,5;};";
  const std::string being = "bng{loc=1,2;fac=3;spd=4;nrg=5;idn=6;dob=7;spk=0;rnd=8,9;brn=1,2,3,4,5,6;};";
  std::string crowd = "sim{sig=23105;ver=0;};" + land;
  for (uint32_t i = 0; i < sim.max_beings; i++) crowd += being;
  const std::string files[] = {
      "sim{sig=23105;ver=0;};" + land + being + being + "bng{fac=256;};",
      "sim{sig=23105;ver=0;};" + land + being + "};",
      crowd,
  };
  for (const std::string& f : files) {
    const std::string before = world_bytes(w);
    draw_error(&w, nullptr);
    EXPECT_EQ(load(w, f), -1);
    EXPECT_EQ(w.errors.number_errors, 1);
    EXPECT_EQ(world_bytes(w), before);
  }
  crowd.resize(crowd.size() - being.size());  // one being fewer fits
  EXPECT_EQ(load(w, crowd), 0);
  EXPECT_EQ(sim.number_beings, sim.max_beings - 1);
  sim_close(&w);
}

TEST(FileWorld, ExportOfARunningWorldIsXml) {
  world w;
  control_init(&w, control_start::first, 77);
  run(w, 77, 5);
  int32_t length = 0;
  uint8_t* block = sim_fileoutXML(&w, &length);
  ASSERT_NE(block, nullptr);
  const std::string text = take(block, length);
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "world.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  uint32_t beings = 0;
  for (xmlNode* n = xmlDocGetRootElement(doc)->children; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), "being") == 0) beings++;
  }
  EXPECT_EQ(beings, w.sim.number_beings);
  xmlFreeDoc(doc);
  sim_close(&w);
}

// A world of 1500 slots saves a file that a world of the same capacity loads and saves
// the same, that a world of just one slot more than its beings takes, and that worlds
// of as many slots as its beings, and the default 151, refuse.
TEST(FileWorld, LargeWorldLoadsIntoItsCapacityAndNotIntoASmallOne) {
  world w;
  ASSERT_TRUE(control_capacity_request(&w, 1500));
  control_init(&w, control_start::first, 20260101);
  run(w, 20260101, ROUND_TRIP_CYCLES);
  const uint32_t count = w.sim.number_beings;
  ASSERT_GE(count, 375u);
  const std::string file = save(w);
  sim_close(&w);
  struct row {
    uint32_t capacity;
    bool fits;
  };
  for (const row r : {row{1500, true}, row{count + 1, true}, row{count, false}, row{0, false}}) {
    world other;
    ASSERT_TRUE(control_capacity_request(&other, r.capacity));
    control_init(&other, control_start::first, 3);
    if (!r.fits) {
      EXPECT_EQ(load(other, file), -1) << r.capacity;
      ASSERT_EQ(other.errors.number_errors, 1);
      EXPECT_STREQ(other.errors.error_array[0], "Too many apes for memory");
      continue;
    }
    ASSERT_EQ(load(other, file), 0) << r.capacity;
    control_init(&other, control_start::loaded, 0);
    EXPECT_EQ(other.sim.number_beings, count);
    EXPECT_EQ(save(other), file);
  }
}
