// The native simulation file: the command table that drives both directions, the
// record writer and reader, and saving and loading a whole world. The XML export is in
// xml.cpp, the front ends' names for them and saving to disk in sim_files.cpp.
#include "files/file.h"

#include <bit>

#include "util/error.h"
#include "util/params.h"

static_assert(std::endian::native == std::endian::little, "records are copied byte for byte as little-endian words");

// Writer and reader both walk this table; its offsets are those of land_record and
// being_record, so changing either record means changing the file format.
const file_command zelvo_file_format[] = {
    {{'s', 'i', 'm', '{'}, FILE_SECTION_SIGNATURE, 0, 0, 0},  // opens the signature record
    {{'s', 'i', 'g', '='}, FILE_SECTION_SIGNATURE, 2, 1, 0},  // signature, 23105
    {{'v', 'e', 'r', '='}, FILE_SECTION_SIGNATURE, 2, 1, 2},  // version, 0
    {{'l', 'n', 'd', '{'}, FILE_SECTION_LAND, 0, 0, 0},       // opens the land record
    {{'t', 'i', 'm', '='}, FILE_SECTION_LAND, 2, 1, 0},       // time
    {{'d', 'a', 't', '='}, FILE_SECTION_LAND, 2, 2, 2},       // day, century
    {{'g', 'e', 'n', '='}, FILE_SECTION_LAND, 2, 2, 6},       // genetics
    {{'b', 'n', 'g', '{'}, FILE_SECTION_BEING, 0, 0, 0},      // opens a being record
    {{'l', 'o', 'c', '='}, FILE_SECTION_BEING, 2, 2, 0},      // x, y
    {{'f', 'a', 'c', '='}, FILE_SECTION_BEING, 1, 1, 4},      // facing
    {{'s', 'p', 'd', '='}, FILE_SECTION_BEING, 1, 1, 5},      // speed
    {{'n', 'r', 'g', '='}, FILE_SECTION_BEING, 2, 1, 6},      // energy
    {{'i', 'd', 'n', '='}, FILE_SECTION_BEING, 2, 1, 8},      // id_number
    {{'d', 'o', 'b', '='}, FILE_SECTION_BEING, 2, 1, 10},     // date_of_birth
    {{'s', 'p', 'k', '='}, FILE_SECTION_BEING, 2, 1, 12},     // speak
    {{'r', 'n', 'd', '='}, FILE_SECTION_BEING, 2, 2, 14},     // seed
    {{'b', 'r', 'n', '='}, FILE_SECTION_BEING, 2, 6, 18},     // brain_state
    {{0, 0, 0, 0}, 0, 0, 0, 0},
};

const char* const file_header[5] = {
    SIM_PRODUCT_LINE, SIM_VERSION_LINE, "Copyright 2026 ", "the Zelvo developers. ", "MIT licence.",
};

constexpr uint32_t LAND_FILE_BYTES = 10;
constexpr uint32_t SCRATCH_BYTES = 30;  // the largest section: one being's saved bytes

static bool file_entry_end(const file_command* entry) {
  return entry->tag[0] == 0 && entry->tag[1] == 0 && entry->tag[2] == 0 && entry->tag[3] == 0;
}

static int32_t file_write_tag(io_buffer* buffer, const char tag[4], uint8_t flags) {
  const char text[5] = {tag[0], tag[1], tag[2], tag[3], 0};
  return io_write(buffer, text, flags);
}

static int32_t file_write_header(io_buffer* buffer, const char* const* header) {
  if (io_write(buffer, "/*", 3) != 0) return -1;
  if (io_write(buffer, header[0], 0) != 0 || io_write(buffer, header[1], 3) != 0) return -1;
  if (io_write(buffer, header[2], 0) != 0 || io_write(buffer, header[3], 0) != 0) return -1;
  if (io_write(buffer, header[4], 1) != 0) return -1;
  if (io_write(buffer, "*/", 1) != 0 || io_write(buffer, "", 1) != 0) return -1;
  return 0;
}

int32_t io_write_buff(io_buffer* buffer, const uint8_t* bytes, const file_command* table, const char* const* header,
                      uint8_t section) {
  if (section == FILE_SECTION_HEADER) return file_write_header(buffer, header);
  const file_command* entry = table;
  while (!file_entry_end(entry) && entry->section != section) entry++;
  if (file_entry_end(entry)) return draw_error(buffer->owner, "File command not found");
  if (file_write_tag(buffer, entry->tag, 3) != 0) return -1;
  for (entry++; !file_entry_end(entry) && entry->section == section; entry++) {
    if (file_write_tag(buffer, entry->tag, 0) != 0) return -1;
    const bool last_field = file_entry_end(entry + 1) || entry[1].section != section;
    for (uint32_t j = 0; j < entry->count; j++) {
      int32_t value = 0;
      if (entry->type == 1) value = bytes[entry->offset + j];
      if (entry->type == 2) value = bytes[entry->offset + 2 * j] | (bytes[entry->offset + 2 * j + 1] << 8);
      const bool last_value = j + 1 == entry->count;
      const char separator = last_value ? ';' : ',';
      const uint8_t flags = last_value ? (last_field ? 1 : 3) : 0;
      if (io_writenum(buffer, value, separator, flags) != 0) return -1;
    }
  }
  if (io_write(buffer, "};", 1) != 0) return -1;
  return io_write(buffer, "", 1);
}

// The next character of the data; past the end it is 0 and consumes nothing.
static uint8_t file_next(io_buffer* buffer) {
  if (buffer->location >= buffer->size) return 0;
  return buffer->data[buffer->location++];
}

static bool file_digit(uint8_t c) { return c >= '0' && c <= '9'; }

int32_t io_read_buff(io_buffer* buffer, uint8_t* destination, const file_command* table) {
  int32_t section = FILE_READ_UNOPENED;
  while (true) {
    const uint8_t c0 = file_next(buffer);
    if (c0 == 0) return FILE_READ_END;  // also inside a record that was never closed
    const uint8_t c1 = file_next(buffer);
    if (c0 == '}' && c1 == ';') return section;
    const uint8_t c2 = file_next(buffer);
    const uint8_t c3 = file_next(buffer);
    const file_command* entry = table;
    while (!file_entry_end(entry) &&
           !(static_cast<uint8_t>(entry->tag[0]) == c0 && static_cast<uint8_t>(entry->tag[1]) == c1 &&
             static_cast<uint8_t>(entry->tag[2]) == c2 && static_cast<uint8_t>(entry->tag[3]) == c3)) {
      entry++;
    }
    if (file_entry_end(entry)) return -1;
    if (section == FILE_READ_UNOPENED) {
      if (entry->tag[3] != '{') return draw_error(buffer->owner, "{ expected in the file");
      section = entry->section;
    } else if (entry->section != section) {
      return draw_error(buffer->owner, "Wrong start in file");
    }
    for (uint32_t j = 0; j < entry->count; j++) {
      if (entry->type != 1 && entry->type != 2) return draw_error(buffer->owner, "Type not found");
      uint8_t c = file_next(buffer);
      if (!file_digit(c)) return draw_error(buffer->owner, "Expected number not found");
      uint32_t value = 0;
      while (file_digit(c) && value <= 65534) {
        value = value * 10 + (c - '0');
        c = file_next(buffer);
      }
      if (entry->type == 1) {
        if (value > 255) return draw_error(buffer->owner, "Expected byte too big");
        destination[entry->offset + j] = static_cast<uint8_t>(value);
      } else {
        if (value > 65535) return draw_error(buffer->owner, "Expected two byte too big");
        destination[entry->offset + 2 * j] = static_cast<uint8_t>(value);
        destination[entry->offset + 2 * j + 1] = static_cast<uint8_t>(value >> 8);
      }
      const uint8_t expected = (j + 1 == entry->count) ? ';' : ',';
      if (c != expected) return draw_error(buffer->owner, "Number ends incorrectly");
    }
  }
}

uint8_t* file_out(world* w, int32_t* length) {
  const sim_record* s = &w->sim;
  *length = 0;
  if (s->land == nullptr || s->beings == nullptr) return nullptr;  // no world was made
  io_buffer buffer{2048, 0, static_cast<uint8_t*>(io_new(w, 2048)), w};
  if (buffer.data == nullptr) return nullptr;
  const uint8_t signature[4] = {FILE_SIGNATURE & 255, FILE_SIGNATURE >> 8, FILE_VERSION & 255, FILE_VERSION >> 8};
  int32_t result = io_write_buff(&buffer, nullptr, zelvo_file_format, file_header, FILE_SECTION_HEADER);
  // The parameters that are not at their defaults, as a comment of their own: nothing
  // at the defaults, and every reader that strips comments reads the file as before.
  if (result == 0) result = io_write(&buffer, params_comment(s->params).c_str(), 0);
  if (result == 0) result = io_write_buff(&buffer, signature, zelvo_file_format, file_header, FILE_SECTION_SIGNATURE);
  if (result == 0) {
    const uint8_t* land = reinterpret_cast<const uint8_t*>(s->land);
    result = io_write_buff(&buffer, land, zelvo_file_format, file_header, FILE_SECTION_LAND);
  }
  for (uint32_t i = 0; result == 0 && i < s->number_beings; i++) {
    const uint8_t* being = reinterpret_cast<const uint8_t*>(&s->beings[i]);
    result = io_write_buff(&buffer, being, zelvo_file_format, file_header, FILE_SECTION_BEING);
  }
  if (result != 0) {
    io_free(buffer.data);
    return nullptr;
  }
  *length = buffer.location;
  return buffer.data;
}

// Notes what the end of the data in a checked file meant, after io_read_buff gave
// FILE_READ_END for the call that began at `start`: a NUL byte or the end itself, at
// a record's start or inside one (which is then not loaded).
static void file_in_stop(const io_buffer* buffer, int32_t start, file_report* report) {
  const int32_t at = buffer->location;
  report->nul = at > start && buffer->data[at - 1] == 0;
  const int32_t stop = report->nul ? at - 1 : at;
  report->unread = buffer->size - at;
  if (stop <= start) return;
  const uint8_t* tag = buffer->data + start;
  report->cut = 1;
  report->cut_being = stop - start >= 4 && tag[0] == 'b' && tag[1] == 'n' && tag[2] == 'g' && tag[3] == '{';
  if (report->cut_being) report->records++;
}

// Counts the values of a loaded being that lie outside their documented ranges.
static void file_in_ranges(const being_record* being, uint32_t slot, file_report* report) {
  if (being->speed > BEING_SPEED_MAX) {
    if (report->speed_high++ == 0) report->speed_first = slot;
  }
  if (being->x > BEING_POSITION_MAX || being->y > BEING_POSITION_MAX) {
    if (report->position_high++ == 0) report->position_first = slot;
  }
}

// One pass over stripped file data. With commit false it only checks the file and
// records the reason for a refusal; with commit true (only ever after a checking pass
// of the same data succeeded) it copies the records into the world, fills the report
// when one is given, and cannot fail. Gives the number of beings, or -1.
static int32_t file_in_pass(world* w, io_buffer* buffer, bool commit, file_report* report) {
  sim_record* s = &w->sim;
  uint8_t scratch[SCRATCH_BYTES] = {};  // not cleared between records: left-out fields carry over
  buffer->location = 0;
  if (io_read_buff(buffer, scratch, zelvo_file_format) != FILE_SECTION_SIGNATURE) return -1;
  const uint32_t signature = scratch[0] | (scratch[1] << 8);
  const uint32_t version = scratch[2] | (scratch[3] << 8);
  if (signature != FILE_SIGNATURE || version > FILE_VERSION) return -1;  // only 0 is not above 0.691
  uint32_t count = 0;
  while (true) {
    const int32_t start = buffer->location;
    const int32_t section = io_read_buff(buffer, scratch, zelvo_file_format);
    if (section == FILE_READ_END) {
      if (report != nullptr) file_in_stop(buffer, start, report);
      return static_cast<int32_t>(count);
    }
    if (section > 255) return draw_error(w, "Process file failed");
    if (section == FILE_SECTION_LAND) {
      if (commit) io_copy(scratch, s->land, LAND_FILE_BYTES);
      if (report != nullptr) {
        const land_record* land = reinterpret_cast<const land_record*>(scratch);
        report->time_high = land->time > 1439;
        report->time = land->time;
        report->day_high = land->day > 36399;
        report->day = land->day;
      }
    } else if (section == FILE_SECTION_BEING) {
      if (count + 1 >= s->max_beings) return draw_error(w, "Too many apes for memory");
      if (commit) io_copy(scratch, &s->beings[count], BEING_FILE_BYTES);
      if (report != nullptr) {
        file_in_ranges(&s->beings[count], count, report);
        report->beings++;
        report->records++;
      }
      count++;
    } else {
      return -1;  // the reader's own message, if any, is already listed
    }
  }
}

int32_t file_in(world* w, uint8_t* contents, int32_t length, file_report* report) {
  sim_record* s = &w->sim;
  if (report != nullptr) *report = file_report{};
  if (s->land == nullptr || s->beings == nullptr || contents == nullptr || length < 0) return -1;
  // The parameter block is read before the comments are stripped; a file without one
  // brings the defaults. Parameters the caller pinned keep their values.
  sim_params loaded{};
  std::string why;
  if (params_from_file(contents, static_cast<size_t>(length), &loaded, &why) < 0) {
    return draw_error(w, "Parameters of file not read");
  }
  io_buffer buffer{length, 0, contents, w};
  io_whitespace(&buffer);
  if (file_in_pass(w, &buffer, false, nullptr) < 0) return -1;
  s->number_beings = static_cast<uint32_t>(file_in_pass(w, &buffer, true, report));
  params_merge(&s->params, loaded, w->params_pinned);
  return 0;
}

// The most bytes the writer gives for one record of `section`: its tag line, each
// field's tag with five digits and a separator for every value, the layout bytes and
// the closing "};" with the empty line after it.
static size_t file_widest_record(uint8_t section) {
  size_t bytes = 4 + 2 + 4;
  for (const file_command* entry = zelvo_file_format; !file_entry_end(entry); entry++) {
    if (entry->section == section && entry->type != 0) bytes += 4 + 6 * size_t{entry->count} + 2;
  }
  return bytes;
}

size_t file_in_limit(uint32_t max_beings) {
  size_t header = 16;
  for (const char* line : file_header) {
    for (const char* c = line; *c != 0; c++) header++;
  }
  return header + file_widest_record(FILE_SECTION_SIGNATURE) + file_widest_record(FILE_SECTION_LAND) +
         size_t{max_beings} * file_widest_record(FILE_SECTION_BEING);
}
