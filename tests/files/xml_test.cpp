// The XML export: the exact text of an empty world, a document read back by libxml2
// with its values and state lines, and the value forms of single beings.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

#include "files/file.h"
#include "files/hand_world.h"

namespace {

// Takes over the block that file_out_xml returns: the text is copied out by the reported length
// and the block goes back through io_free. EXPECT_NE does not stop the function, so the null check
// below it is what keeps a failed export from being read.
std::string export_xml(hand_world& w) {
  int32_t length = -1;
  uint8_t* block = file_out_xml(&w.wd, &length);
  EXPECT_NE(block, nullptr);
  if (block == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
  io_free(block);
  return text;
}

// Part 3 is one being's element. Of the land only the day is set, which the age is counted from.
std::string being_part(const being_record& being, uint16_t day) {
  land_record land{};
  land.day = day;
  io_buffer buffer{2048, 0, static_cast<uint8_t*>(io_new(nullptr, 2048)), nullptr};
  EXPECT_EQ(file_xml_part(&buffer, &being, &land, 3), 0);
  // The text ends at buffer.location, the write position; the 2048 is just the room allocated.
  std::string text(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.location));
  io_free(buffer.data);
  return text;
}

// xmlGetProp hands back a copy that the caller must free, or null when the attribute is absent.
// The "(none)" keeps an absent attribute apart from an empty one.
std::string prop(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "(none)";
  xmlFree(value);
  return text;
}

std::string content(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

std::string name(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// The documents are parsed with their blanks kept, so the tabs and line feeds between elements are
// text nodes that must be skipped before indexing. The pointers belong to the document and die
// with xmlFreeDoc.
std::vector<xmlNode*> elements(xmlNode* parent) {
  std::vector<xmlNode*> out;
  for (xmlNode* n = parent->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) out.push_back(n);
  return out;
}

}  // namespace

TEST(Xml, EmptyWorldExactText) {
  hand_world w(4, 0);
  w.land.time = 1439;
  w.land.day = 36399;
  // The widest 16-bit value; it would come out as -1 if it were printed as signed.
  w.land.century = 65535;
  w.land.genetics[0] = 0;
  w.land.genetics[1] = 12;
  EXPECT_EQ(export_xml(w),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
            "<simulation signature=\"23105\" version=\"0\">\n\n"
            "\t<landscape>\n"
            "\t\t<time minute=\"1439\" day=\"36399\" century=\"65535\"/>\n"
            "\t\t<generator x=\"0\" y=\"12\"/>\n"
            "\t</landscape>\n\n"
            "</simulation>\n");
}

TEST(Xml, DocumentReadByAnXmlParser) {
  hand_world w(4, 3);
  w.land.day = 5;
  being_record* b = w.slots.data();
  b[0].id_number = 0x1237;  // low bits 3: female
  b[0].x = 16383;
  b[0].y = 0;
  b[0].facing = 128;
  b[0].speed = 39;
  b[0].energy = 3840;
  b[0].date_of_birth = 36399;
  b[0].state = 0;
  b[1].id_number = 2;
  b[1].facing = 1;
  b[1].energy = 1;
  b[1].date_of_birth = 5;
  b[1].state = 3;
  b[2].id_number = 1;
  // Bits 0 and 1 are clear here, yet no "asleep" is expected: that line stands for a state of zero
  // as a whole, not for a missing "awake".
  b[2].state = 128 | 64 | 32 | 16 | 8 | 4;
  const std::string text = export_xml(w);
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "export.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  xmlNode* root = xmlDocGetRootElement(doc);
  EXPECT_EQ(name(root), "simulation");
  EXPECT_EQ(prop(root, "signature"), "23105");
  EXPECT_EQ(prop(root, "version"), "0");
  const std::vector<xmlNode*> top = elements(root);
  // The landscape and three beings; the fourth slot is unused and must not appear.
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(name(top[0]), "landscape");
  const std::vector<xmlNode*> land = elements(top[0]);
  ASSERT_EQ(land.size(), 2u);
  EXPECT_EQ(prop(land[0], "minute"), std::to_string(w.land.time));
  EXPECT_EQ(prop(land[0], "day"), "5");
  EXPECT_EQ(prop(land[0], "century"), std::to_string(w.land.century));
  EXPECT_EQ(prop(land[1], "x"), std::to_string(w.land.genetics[0]));
  EXPECT_EQ(prop(land[1], "y"), std::to_string(w.land.genetics[1]));

  // Each being: its id, then element name -> (attributes or text), and its states.
  struct expected {
    std::string id, x, y, facing, speed, sex, energy, age;
    std::vector<std::string> states;
  };
  // Numbers are cut to two decimals, not rounded. Position is x * 100 / 128, so 16383 gives
  // 12799.21875 and prints 12799.21; facing is in 256ths of a circle, so 1 gives 1.40625 and
  // prints 1.40; speed 39 * 46.875 = 1828.125 prints 1828.12.
  const expected beings[3] = {
      {"4663", "12799.21", "0.00", "180.00", "1828.12", "female", "100.00", "0.01", {"asleep"}},
      {"2", "", "", "1.40", "", "male", "0.02", "0.00", {"awake", "hungry"}},
      {"1", "", "", "", "", "male", "", "", {"swimming", "eating", "moving", "speaking", "reproducing"}},
  };
  for (int i = 0; i < 3; i++) {
    const expected& e = beings[i];
    xmlNode* being = top[i + 1];
    EXPECT_EQ(name(being), "being");
    EXPECT_EQ(prop(being, "id"), e.id);
    const std::vector<xmlNode*> parts = elements(being);
    // Five fixed elements come first, then one per state. This must be an ASSERT, as the indexing
    // below relies on the count.
    ASSERT_EQ(parts.size(), 5 + e.states.size()) << i;
    EXPECT_EQ(name(parts[0]), "location");
    EXPECT_EQ(name(parts[1]), "velocity");
    EXPECT_EQ(name(parts[2]), "sex");
    EXPECT_EQ(name(parts[3]), "energy");
    EXPECT_EQ(name(parts[4]), "age");
    // An empty expectation leaves that value unchecked.
    const auto check = [](const std::string& got, const std::string& want) {
      if (!want.empty()) {
        EXPECT_EQ(got, want);
      }
    };
    check(prop(parts[0], "x"), e.x);
    check(prop(parts[0], "y"), e.y);
    check(prop(parts[1], "facing"), e.facing);
    check(prop(parts[1], "speed"), e.speed);
    EXPECT_EQ(content(parts[2]), e.sex);
    check(content(parts[3]), e.energy);
    check(content(parts[4]), e.age);
    for (size_t k = 0; k < e.states.size(); k++) {
      EXPECT_EQ(name(parts[5 + k]), "state");
      EXPECT_EQ(content(parts[5 + k]), e.states[k]);
    }
  }
  xmlFreeDoc(doc);
}

TEST(Xml, BeingLines) {
  being_record b{};
  b.id_number = 7;
  b.x = 64;
  b.y = 16383;
  b.facing = 255;
  b.speed = 1;
  b.energy = 4079;
  // The expected text therefore has no state element at all, not even "asleep".
  b.state = 128;  // bit 7 writes no line
  EXPECT_EQ(being_part(b, 728),
            "\t<being id=\"7\">\n"
            "\t\t<location x=\"50.00\" y=\"12799.21\"/>\n"
            "\t\t<velocity facing=\"358.59\" speed=\"46.87\"/>\n"
            "\t\t<sex>female</sex>\n"
            "\t\t<energy>106.22</energy>\n"
            "\t\t<age>2.00</age>\n"
            "\t</being>\n\n");
}

TEST(Xml, AgeAcrossTheCentury) {
  // Each row is the birth day, then the current day. A year is 364 days and the day count wraps at
  // 36400, so 6 days are 6 / 364 = 0.016, cut to 0.01, while 363 to 727 is exactly one year.
  const std::pair<std::pair<uint16_t, uint16_t>, const char*> rows[] = {
      {{36399, 5}, "<age>0.01</age>"},  // 5 - 36399 + 36400 = 6 days
      {{0, 728}, "<age>2.00</age>"},
      {{100, 100}, "<age>0.00</age>"},
      {{363, 727}, "<age>1.00</age>"},
  };
  for (const auto& [days, age] : rows) {
    being_record b{};
    // Searching with both tags pins the whole value, not just its first digits.
    b.date_of_birth = days.first;
    EXPECT_NE(being_part(b, days.second).find(age), std::string::npos) << age;
  }
}

// Part numbers with nothing to write return 0 rather than an error, and do so with null records.
TEST(Xml, OtherPartsAppendNothing) {
  io_buffer buffer{64, 0, static_cast<uint8_t*>(io_new(nullptr, 64)), nullptr};
  EXPECT_EQ(file_xml_part(&buffer, nullptr, nullptr, 5), 0);
  EXPECT_EQ(file_xml_part(&buffer, nullptr, nullptr, -1), 0);
  EXPECT_EQ(buffer.location, 0);
  io_free(buffer.data);
}

namespace {
int allowed = 0;
// Grants as many requests as `allowed` holds, then refuses; the counter goes on below zero, so a
// test must set it before installing the hook.
bool allow_first(size_t) { return allowed-- > 0; }
}  // namespace

TEST(Xml, RefusedGrowthGivesNothing) {
  hand_world w(64, 30);
  // The first allocation passes and the next is refused, so the failure falls in the middle of the
  // export, with 30 beings to make the text outgrow its first block.
  allowed = 1;
  w.wd.new_hook = allow_first;
  // Starts nonzero so that the check for 0 proves the failed export resets it.
  int32_t length = 5;
  EXPECT_EQ(file_out_xml(&w.wd, &length), nullptr);
  w.wd.new_hook = nullptr;
  EXPECT_EQ(length, 0);
  EXPECT_EQ(w.errors(), std::vector<std::string>{"Attempted file overwrite"});
}
