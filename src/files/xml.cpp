// The XML export: the document of a world in five parts (declaration, simulation
// start tag, landscape, one element per being, end tag), values in plain decimal or
// in readable units with two decimals. Written only; nothing reads it back.
#include "files/file.h"

#include "being/being.h"
#include "util/params.h"

namespace {

// Appends the pieces of one line in order; stops at the first failed append.
struct xml_line {
  io_buffer* buffer;
  int32_t result = 0;
  xml_line& text(const char* t, uint8_t flags = 0) {
    if (result == 0) result = io_write(buffer, t, flags);
    return *this;
  }
  xml_line& number(int32_t value, uint32_t numerator = 1, uint32_t denominator = 0) {
    if (result == 0) result = io_writenumber(buffer, value, numerator, denominator);
    return *this;
  }
  // name="value" with the value quoted.
  xml_line& attribute(const char* name, int32_t value, uint32_t numerator = 1, uint32_t denominator = 0) {
    return text(name).text("\"").number(value, numerator, denominator).text("\"");
  }
};

// State lines in flag order; bit 7 has no line. A being asleep has the state 0.
const char* const xml_states[7] = {
    "\t\t<state>awake</state>",       "\t\t<state>hungry</state>", "\t\t<state>swimming</state>",
    "\t\t<state>eating</state>",      "\t\t<state>moving</state>", "\t\t<state>speaking</state>",
    "\t\t<state>reproducing</state>",
};

}  // namespace

int32_t file_xml_part(io_buffer* buffer, const void* record, const land_record* land, int32_t part) {
  xml_line line{buffer};
  switch (part) {
    case 0: line.text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 1).text("", 1); break;
    case 1:
      line.attribute("<simulation signature=", FILE_SIGNATURE).attribute(" version=", FILE_VERSION);
      line.text(">", 1).text("", 1);
      break;
    case 2: {
      const land_record* l = static_cast<const land_record*>(record);
      line.text("\t<landscape>", 1);
      line.attribute("\t\t<time minute=", l->time).attribute(" day=", l->day).attribute(" century=", l->century);
      line.text("/>", 1);
      line.attribute("\t\t<generator x=", l->genetics[0]).attribute(" y=", l->genetics[1]).text("/>", 1);
      line.text("\t</landscape>", 1).text("", 1);
      break;
    }
    case 3: {
      const being_record* b = static_cast<const being_record*>(record);
      line.attribute("\t<being id=", b->id_number).text(">", 1);
      line.attribute("\t\t<location x=", b->x, 25, 32).attribute(" y=", b->y, 25, 32).text("/>", 1);
      line.attribute("\t\t<velocity facing=", b->facing, 360, 256).attribute(" speed=", b->speed, 375, 8);
      line.text("/>", 1);
      line.text("\t\t<sex>").text((b->id_number & 3) == 3 ? "female" : "male").text("</sex>", 1);
      line.text("\t\t<energy>").number(b->energy, 100, 3840).text("</energy>", 1);
      line.text("\t\t<age>").number(static_cast<int32_t>(being_age_days(b, land)), 1, 364).text("</age>", 1);
      if (b->state == 0) line.text("\t\t<state>asleep</state>", 1);
      for (int32_t bit = 0; bit < 7; bit++) {
        if (b->state & (1 << bit)) line.text(xml_states[bit], 1);
      }
      line.text("\t</being>", 1).text("", 1);
      break;
    }
    case 4: line.text("</simulation>", 1); break;
    default: break;
  }
  return line.result;
}

uint8_t* file_out_xml(world* w, int32_t* length) {
  const sim_record* s = &w->sim;
  *length = 0;
  if (s->land == nullptr || s->beings == nullptr) return nullptr;  // no world was made
  io_buffer buffer{2048, 0, static_cast<uint8_t*>(io_new(w, 2048)), w};
  if (buffer.data == nullptr) return nullptr;
  int32_t result = file_xml_part(&buffer, nullptr, s->land, 0);
  // The parameters that are not at their defaults, as a comment after the declaration.
  if (result == 0) result = io_write(&buffer, params_xml_comment(s->params).c_str(), 0);
  if (result == 0) result = file_xml_part(&buffer, nullptr, s->land, 1);
  if (result == 0) result = file_xml_part(&buffer, s->land, s->land, 2);
  for (uint32_t i = 0; result == 0 && i < s->number_beings; i++) {
    result = file_xml_part(&buffer, &s->beings[i], s->land, 3);
  }
  if (result == 0) result = file_xml_part(&buffer, nullptr, s->land, 4);
  if (result != 0) {
    io_free(buffer.data);
    return nullptr;
  }
  *length = buffer.location;
  return buffer.data;
}
