// Persistence: the native file (one command table both ways), the XML export and saving
// a world through them; the atomic replacement is files/atomic.h's, the text buffer
// util/io.h's, reading from disk the front ends'. io_read_buff, io_write_buff, sim_filein,
// sim_fileout and sim_fileoutXML keep their given names, though they live here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "record/world.h"
#include "util/io.h"

constexpr uint16_t FILE_SIGNATURE = 23105;
constexpr uint16_t FILE_VERSION = 0;

// Record kinds of the native file.
enum : uint8_t {
  FILE_SECTION_HEADER = 0,     // the header comment (writer only)
  FILE_SECTION_SIGNATURE = 1,  // signature and version, 4 bytes
  FILE_SECTION_LAND = 2,       // the land record's first 10 bytes
  FILE_SECTION_BEING = 3,      // a being record's first 30 bytes
};

// Results of io_read_buff besides a section number and -1.
constexpr int32_t FILE_READ_END = 256;         // end of the data
constexpr int32_t FILE_READ_UNOPENED = 65535;  // a "};" that closed no record

// One entry of the command table: a four-letter tag, its section, its type (0 opens
// a record, 1 byte values, 2 two-byte little-endian values), the count of values and
// the offset of the first in the section's bytes. The table ends with an all-zero
// entry; each section's opening entry comes first, its fields directly after it.
struct file_command {
  char tag[4];
  uint8_t section;
  uint8_t type;
  uint8_t count;
  uint8_t offset;
};
static_assert(sizeof(file_command) == 8, "table entries are 8 bytes");

extern const file_command zelvo_file_format[];

// Header strings of the native file: product line, version line, three notice strings.
extern const char* const file_header[5];

// Appends one record (sections 1 to 3, from `bytes`) or the header comment (section 0,
// from the five `header` strings). 0, or -1 when an append failed or the table has no
// such section ("File command not found"); a failed record is left incomplete.
int32_t io_write_buff(io_buffer* buffer, const uint8_t* bytes, const file_command* table, const char* const* header,
                      uint8_t section);

// Reads one record into `destination` (30 bytes suffice for every section). Gives the
// section number, FILE_READ_END, FILE_READ_UNOPENED, or -1 on a malformed record.
int32_t io_read_buff(io_buffer* buffer, uint8_t* destination, const file_command* table);

// The native file of a world as a new block (caller frees with io_free), its length
// in *length. Nothing (and *length 0) when the world has no records (its memory was
// never had), the first block cannot be had or any append failed: a file is whole or
// not given at all; the cause of a failed append stays in the error list.
uint8_t* file_out(world* w, int32_t* length);

// What a load that was accepted did, for the front ends to tell: the being records
// loaded and begun, how the data ended (a NUL byte ends it like the end of the file;
// a record that the end falls inside is not loaded), and the values loaded that lie
// outside their documented ranges, which are kept as read.
struct file_report {
  uint32_t beings;    // being records loaded
  uint32_t records;   // being records begun: one more when the end cut one off
  uint8_t nul;        // 1 when a NUL byte ended the data
  uint8_t cut;        // 1 when the data ended inside a record, which was not loaded
  uint8_t cut_being;  // 1 when that record was a being's
  int32_t unread;     // stripped bytes after the NUL byte, never read
  uint8_t time_high;  // the land record's time is above 1439
  uint8_t day_high;   // its day is above 36399
  uint16_t time;      // the two as read (with a land record)
  uint16_t day;
  uint32_t speed_high;     // beings whose speed is above 39
  uint32_t speed_first;    // the slot of the first of them
  uint32_t position_high;  // beings with a coordinate above 16383
  uint32_t position_first;
};

// Loads a native file into a world. The contents are stripped of comments and white
// space in place. The whole file is checked before anything is copied, so a refused
// file (-1) leaves the world exactly as it was; on 0 the land clock and seeds, the
// saved being bytes and number_beings are the file's, and the caller restarts the
// world in kind 0. A file of max_beings or more beings is refused. A report, when
// given, is zeroed and on 0 filled as above; it never changes what is loaded. The
// file's parameter block (util/params.h), or the defaults when it has none, replaces
// every parameter the caller did not pin; a block that does not read refuses the file
// ("Parameters of file not read").
int32_t file_in(world* w, uint8_t* contents, int32_t length, file_report* report = nullptr);

// The most bytes the writer could give for a world of `max_beings` beings: a larger
// input cannot be a file of such a world as written, and the front ends refuse it
// before reading it whole.
size_t file_in_limit(uint32_t max_beings);

// The XML document of a world, with the same ownership and failure rules as file_out.
uint8_t* file_out_xml(world* w, int32_t* length);

// Appends piece `part` (0 to 4) of the XML document: piece 2 takes a land record, piece
// 3 a being record and reads the land's day for the age. 0, or -1 when an append failed.
int32_t file_xml_part(io_buffer* buffer, const void* record, const land_record* land, int32_t part);

// The same operations under the names the front ends know.
uint8_t* sim_fileout(world* w, int32_t* length);
int32_t sim_filein(world* w, uint8_t* contents, int32_t length);
uint8_t* sim_fileoutXML(world* w, int32_t* length);

// A writer of a whole world's file: sim_fileout or sim_fileoutXML.
using file_writer = uint8_t* (*)(world* w, int32_t* length);

// Saves w through a writer: asks it for the block, replaces the file at `path` with it
// atomically and releases it. -1 when the writer gave nothing (its reason is in the
// error list, errno 0) or the file could not be written (errno set); either way the
// old file is left as it was. The replacement is file_write_atomic's (files/atomic.h).
int32_t file_save(world* w, const char* path, file_writer writer);
