// What the file reader reports of an accepted load (how the data ended, values out of
// their ranges), that the report never changes the load, and the size bound of the
// native file against the widest file the writer can give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file.h"
#include "files/hand_world.h"
#include "util/io.h"
#include "util/params.h"

namespace {

const std::string head = "sim{sig=23105;ver=0;};\nlnd{tim=720;dat=100,2;gen=1,2;};\n";
std::string being(int x, int speed) {
  return "bng{loc=" + std::to_string(x) + ",50;fac=1;spd=" + std::to_string(speed) +
         ";nrg=100;idn=3;dob=1;spk=0;rnd=1,2;brn=1,2,3,4,5,6;};\n";
}
const std::string three = being(10, 5) + being(20, 6) + being(30, 7);

// What the reader keeps of a written file: the text without its comments and layout.
std::string report_kept(const uint8_t* file, int32_t length) {
  std::string text(reinterpret_cast<const char*>(file), static_cast<size_t>(length));
  io_buffer buffer{length, 0, reinterpret_cast<uint8_t*>(text.data()), nullptr};
  io_whitespace(&buffer);
  return text.substr(0, static_cast<size_t>(buffer.size));
}

struct report_case {
  const char* what;
  std::string text;
  file_report expected;
};

}  // namespace

TEST(FileReport, HowTheDataEndedAndWhatIsOutOfRange) {
  const std::string cut_being = "bng{loc=40,50;fac=1;";  // the end falls after a field
  const std::vector<report_case> cases = {
      {"whole", head + three, {3, 3, 0, 0, 0, 0, 0, 0, 720, 100, 0, 0, 0, 0}},
      // A NUL byte between records ends the data; what follows is never read.
      {"nul between records",
       head + being(10, 5) + being(20, 6) + std::string(1, '\0') + being(30, 7),
       {2, 2, 1, 0, 0, static_cast<int32_t>(being(30, 7).size()) - 1, 0, 0, 720, 100, 0, 0, 0, 0}},
      {"end inside a being", head + three + cut_being, {3, 4, 0, 1, 1, 0, 0, 0, 720, 100, 0, 0, 0, 0}},
      {"nul inside a being",
       head + three + cut_being + std::string(1, '\0') + "spd=1;};",
       {3, 4, 1, 1, 1, 8, 0, 0, 720, 100, 0, 0, 0, 0}},
      {"end inside the land", "sim{sig=23105;ver=0;};lnd{tim=5;", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Ranges: the clock's minute and day, each being's speed and position.
      {"in range at the edges",
       "sim{sig=23105;ver=0;};lnd{tim=1439;dat=36399,2;gen=1,2;};" + being(16383, 39),
       {1, 1, 0, 0, 0, 0, 0, 0, 1439, 36399, 0, 0, 0, 0}},
      {"out of range",
       "sim{sig=23105;ver=0;};lnd{tim=1440;dat=36400,2;gen=1,2;};" + being(10, 40) + being(16384, 5) + being(20, 255) +
           being(65535, 6),
       {4, 4, 0, 0, 0, 0, 1, 1, 1440, 36400, 2, 0, 2, 1}},
  };
  for (const report_case& c : cases) {
    SCOPED_TRACE(c.what);
    hand_world w(20, 0);
    std::string data = c.text;
    file_report r{};
    ASSERT_EQ(file_in(&w.wd, reinterpret_cast<uint8_t*>(data.data()), static_cast<int32_t>(data.size()), &r), 0);
    const file_report& e = c.expected;
    EXPECT_EQ(r.beings, e.beings);
    EXPECT_EQ(r.records, e.records);
    EXPECT_EQ(r.nul, e.nul);
    EXPECT_EQ(r.cut, e.cut);
    EXPECT_EQ(r.cut_being, e.cut_being);
    EXPECT_EQ(r.unread, e.unread);
    EXPECT_EQ(r.time_high, e.time_high);
    EXPECT_EQ(r.day_high, e.day_high);
    EXPECT_EQ(r.time, e.time);
    EXPECT_EQ(r.day, e.day);
    EXPECT_EQ(r.speed_high, e.speed_high);
    EXPECT_EQ(r.speed_first, e.speed_first);
    EXPECT_EQ(r.position_high, e.position_high);
    EXPECT_EQ(r.position_first, e.position_first);
    EXPECT_EQ(w.s.number_beings, e.beings);
  }
}

// The report only watches: the world loaded with one is byte for byte the world
// loaded without, and a refused file leaves the report empty.
TEST(FileReport, ReportingChangesNothing) {
  const std::vector<std::string> texts = {head + three, head + three + "bng{loc=40,50;", head + being(70000, 1),
                                          head + being(16384, 99) + '\0' + being(1, 1)};
  for (const std::string& text : texts) {
    hand_world plain(20, 0), reported(20, 0);
    std::string a = text, b = text;
    file_report r{};
    const int32_t ra = file_in(&plain.wd, reinterpret_cast<uint8_t*>(a.data()), static_cast<int32_t>(a.size()));
    const int32_t rb = file_in(&reported.wd, reinterpret_cast<uint8_t*>(b.data()), static_cast<int32_t>(b.size()), &r);
    EXPECT_EQ(ra, rb) << text;
    EXPECT_EQ(plain.snapshot(), reported.snapshot()) << text;
    EXPECT_EQ(plain.errors(), reported.errors()) << text;
    if (rb != 0) {
      EXPECT_EQ(r.beings + r.records + r.nul + r.cut, 0u) << text;
    }
  }
}

// No file the writer gives for a world of max_beings slots (at most max_beings - 1
// beings, every number at its widest) passes the bound, and the bound is close: the
// widest being record is 155 bytes by hand ("bng{", then loc with two five-digit
// values, fac and spd with three digits, four one-value fields with five, rnd with two
// and brn with six, their tags, separators, tabs and line feeds, and "};" with the
// empty line), and the bound allows 160 a record.
TEST(FileLimit, TheWidestFileOfAWorldFitsTheBound) {
  for (uint32_t max : {2u, 151u, 20000u}) {
    hand_world w(max, max - 1);
    w.land = land_record{65535, 65535, 65535, {65535, 65535}, {}};
    for (being_record& b : w.slots) {
      b = being_record{};
      b.x = b.y = b.energy = b.id_number = b.date_of_birth = b.speak = 65535;
      b.facing = b.speed = 255;
      b.seed[0] = b.seed[1] = 65535;
      for (uint16_t& v : b.brain_state) v = 65535;
    }
    int32_t length = 0;
    uint8_t* file = file_out(&w.wd, &length);
    ASSERT_NE(file, nullptr);
    const std::string plain = report_kept(file, length);
    io_free(file);
    const size_t limit = file_in_limit(max);
    EXPECT_LE(static_cast<size_t>(length), limit) << max;
    EXPECT_LE(limit - static_cast<size_t>(length), 400 + 5 * size_t{max}) << max;
    // The parameter block is a comment: with every parameter at its widest value (the
    // block at its longest) the reader keeps the same text, so the bound needs no room.
    for (const params_row& row : params_rows)
      w.wd.sim.params.*(row.field) = row.minimum < 0 ? row.minimum : row.maximum;
    int32_t widest = 0;
    uint8_t* with_params = file_out(&w.wd, &widest);
    ASSERT_NE(with_params, nullptr);
    EXPECT_EQ(report_kept(with_params, widest), plain);
    io_free(with_params);
    EXPECT_GT(widest, length);
    w.wd.sim.params = sim_params{};
    if (max > 2) {
      hand_world one(2, 1);
      one.slots[0] = w.slots[0];
      one.land = w.land;
      int32_t single = 0;
      uint8_t* block = file_out(&one.wd, &single);
      io_free(block);
      EXPECT_EQ(static_cast<uint32_t>(length - single) / (max - 2), 155u);
    }
  }
}
