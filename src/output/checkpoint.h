// The checkpoint: a second file format that holds everything a world is, so that a
// world written and read back goes on byte for byte as if it had never stopped. The
// layout is described in docs/files.md; the native file and the XML export are file.h's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "record/world.h"

// The magic word that opens every checkpoint, and the two format versions written.
constexpr uint8_t CHECKPOINT_MAGIC[8] = {'Z', 'E', 'L', 'V', 'O', 'C', 'K', 0x1A};
// Version 2 is written when a parameter is not at its default (the body then ends with
// the parameters); every other checkpoint stays version 1, byte for byte as before.
constexpr uint32_t CHECKPOINT_VERSION = 2;
constexpr uint32_t CHECKPOINT_VERSION_PLAIN = 1;
constexpr uint32_t CHECKPOINT_HEADER_BYTES = 64;
constexpr uint32_t CHECKPOINT_ENGINE_BYTES = 32;  // the engine version line, zero-filled
constexpr uint32_t CHECKPOINT_ZSTD = 1;           // the one compression: a zstd frame
// The largest work allocation a world has (SIM_CAPACITY_MOST slots), and the longest
// body: that allocation, a note a slot and room for the rest. A body longer than this
// is refused before anything is unpacked.
constexpr uint32_t CHECKPOINT_ALLOCATION_MOST =
    SIM_LAND_OFFSET + SIM_BEINGS_AFTER_LAND + SIM_SLOT_BYTES * SIM_CAPACITY_MOST;
constexpr uint32_t CHECKPOINT_BODY_MAXIMUM = CHECKPOINT_ALLOCATION_MOST + 16 * SIM_CAPACITY_MOST + 1048576;
// The longest checkpoint file: the header and the zstd frame of the longest body when
// it does not compress at all (zstd's bound for a frame of that many bytes, checked in
// checkpoint.cpp). A reader may refuse a longer input unread.
constexpr uint64_t CHECKPOINT_FILE_MAXIMUM =
    CHECKPOINT_HEADER_BYTES + uint64_t{CHECKPOINT_BODY_MAXIMUM} + (CHECKPOINT_BODY_MAXIMUM >> 8);

// Where the runner that wrote a checkpoint stood: its timer's start second and the
// ticks it had run. A resumed runner takes tick `ticks` + k as its tick k.
struct checkpoint_position {
  uint32_t start;
  uint64_t ticks;
};

// Why a checkpoint was refused. checkpoint_fault_text gives each one's sentence.
enum class checkpoint_fault : uint8_t {
  none = 0,
  empty,        // no bytes at all
  truncated,    // shorter than its header says
  magic,        // not a checkpoint
  newer,        // a format version above the one this program reads
  version,      // format version 0 or a header of another size
  trailing,     // bytes after the end its header gives
  checksum,     // the CRC-32 does not match the content
  compression,  // an unknown compression, or a body that does not unpack
  layout,       // sizes that do not match the work allocation's layout
  capacity,     // more beings than the allocation holds
  records,      // a record, mode or script value outside its range
  memory,       // the memory for the world could not be had
};
const char* checkpoint_fault_text(checkpoint_fault fault);

// Whether `length` bytes start with the magic word.
bool checkpoint_is(const uint8_t* contents, size_t length);

// The checkpoint of a started world at `position` as a new block (free with io_free),
// its length in *length. Null (with "Checkpoint not written" in the error list) when
// the world was never started or the memory could not be had.
uint8_t* checkpoint_out(world* w, const checkpoint_position* position, size_t* length);

// The uncompressed body of a world's checkpoint as a new block (free with io_free), or
// null. checkpoint_seal wraps a body in the header and the compression.
uint8_t* checkpoint_body(const world* w, const checkpoint_position* position, size_t* length);
uint8_t* checkpoint_seal(world* w, const uint8_t* body, size_t body_length, size_t* length);

// Reads a checkpoint into w. Every check is made before anything of w changes: on a
// fault w is exactly as it was (its error list included). On none, w holds the
// checkpoint's world whole (its allocation is the checkpoint's, w need not have been
// started) and *position where its runner stood; the threads are w's own.
// The world's working space for its slots is made by `space` (sim_space_new, as the
// control layer hands it in) before anything of the world changes.
using checkpoint_space_maker = bool (*)(world* w, uint32_t max_beings, sim_space* out);
checkpoint_fault checkpoint_in(world* w, const uint8_t* contents, size_t length, checkpoint_position* position,
                               checkpoint_space_maker space);
// The same for an uncompressed body, as checkpoint_in unpacks it.
checkpoint_fault checkpoint_in_body(world* w, const uint8_t* body, size_t length, checkpoint_position* position,
                                    checkpoint_space_maker space);
