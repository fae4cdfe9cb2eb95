// The 512-bit form of the lockstep brain step, sixteen cubes at once, one a 32-bit lane,
// for processors with AVX-512 (F, BW, VL, VNNI, VBMI, VBMI2): the only file built for
// those instructions, entered only where the processor has them (brain_lanes_supports).
// It holds the form, its window and pass and its entry, and nothing of the standard
// library, so that no code built for them is shared.
//
// Its window differs from the other forms' (brain_lanes_pass.h): block q, 64 bytes,
// holds the cells of slots 4q .. 4q + 3 of all sixteen brains, lane k brain k's, byte b
// the cell of slot 4q + b. A block is one register, so the five neighbours' sums of its
// four cells are taken with shifts and adds on 16-bit words (cells 0 and 2 in one word
// pair, 1 and 3 in the other) and never widened, and whole blocks move between the
// rows and the window by transposing 32-bit lanes, sixteen by sixteen.
#include "brain/brain_lanes.h"

#if defined(__x86_64__) && defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && \
    defined(__AVX512VNNI__) && defined(__AVX512VBMI__) && defined(__AVX512VBMI2__)
#include <immintrin.h>

#include "brain/brain_lanes_common.h"

// The whole file is built for AVX-512, so its pieces need no target of their own.
#define BRAIN_HOT __attribute__((always_inline)) inline

namespace {

constexpr uint32_t BRAIN_WIDE_BLOCK = 4;                                         // cells of a block
constexpr uint32_t BRAIN_WIDE_BLOCKS = BRAIN_RUN / BRAIN_WIDE_BLOCK;             // blocks of a run
constexpr uint32_t BRAIN_WIDE_MASK = BRAIN_LANES_WINDOW / BRAIN_WIDE_BLOCK - 1;  // blocks of the window, less one
constexpr uint32_t BRAIN_WIDE_AHEAD = BRAIN_RUN;  // how far ahead rows are asked for, in cells
static_assert(BRAIN_LANES_WINDOW * BRAIN_LANES_WIDE == 64 * (BRAIN_WIDE_MASK + 1), "a block is one register");
static_assert(BRAIN_CUBE % BRAIN_LANES_WINDOW == 0 && BRAIN_LANES_WINDOW % BRAIN_RUN == 0,
              "the slots go round the window as the cells go round the ring, and no whole run wraps");

// A group's triples as the step multiplies them: each in the low word of every lane, and
// for the 16-bit multiplies each in the high word too (the other word zero). For the
// 32-bit ones only w, self and m serve.
struct brain_wide_rule {
  __m512i w, wh;        // w
  __m512i self, selfh;  // s + m
  __m512i m;            // m
  __m512i less, lessh;  // -m, a 16-bit word
};

BRAIN_HOT __m512i brain_wide_words(const int32_t* v) { return _mm512_loadu_si512(v); }

// The four 128-bit blocks of registers x[0] .. x[3] transposed among them: block q of
// x[k] and block k of x[q] change places.
BRAIN_HOT void brain_wide_blocks(__m512i* x0, __m512i* x1, __m512i* x2, __m512i* x3) {
  const __m512i p0 = _mm512_shuffle_i64x2(*x0, *x1, 0x44), p1 = _mm512_shuffle_i64x2(*x0, *x1, 0xEE);
  const __m512i q0 = _mm512_shuffle_i64x2(*x2, *x3, 0x44), q1 = _mm512_shuffle_i64x2(*x2, *x3, 0xEE);
  *x0 = _mm512_shuffle_i64x2(p0, q0, 0x88);
  *x1 = _mm512_shuffle_i64x2(p0, q0, 0xDD);
  *x2 = _mm512_shuffle_i64x2(p1, q1, 0x88);
  *x3 = _mm512_shuffle_i64x2(p1, q1, 0xDD);
}

// Sixteen registers of sixteen 32-bit lanes transposed: lane q of x[k] and lane k of
// x[q] change places. Interleaving lanes, then lane pairs, leaves in register 4i + j
// the lanes 4L + j of rows 4i .. 4i + 3 in its block L; transposing the blocks of the
// registers j, 4 + j, 8 + j, 12 + j then gathers column 4L + j in register 4L + j.
// Its own inverse.
BRAIN_HOT void brain_wide_transpose(__m512i* x) {
  __m512i t[16];
  for (int i = 0; i < 8; i++) {
    t[2 * i] = _mm512_unpacklo_epi32(x[2 * i], x[2 * i + 1]);
    t[2 * i + 1] = _mm512_unpackhi_epi32(x[2 * i], x[2 * i + 1]);
  }
  for (int i = 0; i < 4; i++) {
    x[4 * i] = _mm512_unpacklo_epi64(t[4 * i], t[4 * i + 2]);
    x[4 * i + 1] = _mm512_unpackhi_epi64(t[4 * i], t[4 * i + 2]);
    x[4 * i + 2] = _mm512_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);
    x[4 * i + 3] = _mm512_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);
  }
  for (int j = 0; j < 4; j++) brain_wide_blocks(&x[j], &x[4 + j], &x[8 + j], &x[12 + j]);
}

// Cells at .. at + 63 of sixteen rows into sixteen blocks, and back.
BRAIN_HOT void brain_wide_in(uint8_t* const* rows, uint32_t at, __m512i* blocks) {
  __m512i x[16];
  for (int k = 0; k < 16; k++) x[k] = _mm512_loadu_si512(rows[k] + at);
  brain_wide_transpose(x);
  for (int q = 0; q < 16; q++) _mm512_store_si512(blocks + q, x[q]);
}

BRAIN_HOT void brain_wide_out(const __m512i* blocks, uint8_t* const* rows, uint32_t at) {
  __m512i x[16];
  for (int q = 0; q < 16; q++) x[q] = _mm512_load_si512(blocks + q);
  brain_wide_transpose(x);
  for (int k = 0; k < 16; k++) _mm512_storeu_si512(rows[k] + at, x[k]);
}

// Byte b of every lane, as a mask of a register's 64 bytes: BRAIN_WIDE_BYTE0 << b.
constexpr uint64_t BRAIN_WIDE_BYTE0 = 0x1111111111111111ull;
alignas(64) constexpr uint8_t BRAIN_WIDE_IOTA[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                                     32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                                     48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// Byte b of every lane of a block, as 32-bit lanes.
BRAIN_HOT __m512i brain_wide_cell(__m512i block, uint32_t b) {
  return _mm512_and_si512(_mm512_srl_epi32(block, _mm_cvtsi32_si128(static_cast<int>(8 * b))), _mm512_set1_epi32(255));
}

// The new values of one cell from `partial`, the sixteen lanes' (s + m) cur - m old plus
// w times the other five neighbours' sum, taken off the chain, and `left`, the new
// values of the cell before (0 .. 255). For the 16-bit multiplies the chain is two
// instructions: a multiply-add of w and the new cell's bits 10 .. 17 picked into its
// low byte, the rest of the lane cleared, as (value >> 10) & 255 keeps them.
template <bool narrow>
BRAIN_HOT __m512i brain_wide_chain(__m512i partial, __m512i left, const brain_wide_rule& r) {
  if constexpr (narrow) {
    const __m512i at = _mm512_set1_epi64(0x2A0000000Aull);  // bit 10 of the low lane, 42 of the high
    return _mm512_maskz_multishift_epi64_epi8(BRAIN_WIDE_BYTE0, at, _mm512_dpwssd_epi32(partial, left, r.w));
  }
  return _mm512_and_si512(_mm512_srai_epi32(_mm512_add_epi32(partial, _mm512_mullo_epi32(left, r.w)), 10),
                          _mm512_set1_epi32(255));
}

// Block b of the window stepped, its four cells in order; `cur` is the block, `next`
// the one after it (the last cell's i + 1), both as they stand, `was` the block's cells
// of the previous cubes. The neighbours 32 and 1024 cells away are whole blocks 8 and
// 256 away; i + 1 is the block shifted down a byte with the next one's first cell on
// top. Word sums: the odd cells' sums are the bytes shifted down in each word, and the
// even cells' the words' sums less them, exact since both stay below 1276.
template <bool narrow>
BRAIN_HOT __m512i brain_wide_block(__m512i* window, uint32_t b, __m512i cur, __m512i next, __m512i was, __m512i left,
                                   const brain_wide_rule& r) {
  const __m512i s0 = window[(b - 8) & BRAIN_WIDE_MASK], s1 = window[(b - 256) & BRAIN_WIDE_MASK];
  const __m512i s2 = window[(b + 8) & BRAIN_WIDE_MASK], s3 = window[(b + 256) & BRAIN_WIDE_MASK];
  const __m512i s4 = _mm512_shrdi_epi32(cur, next, 8);
  const __m512i all = _mm512_add_epi16(_mm512_add_epi16(_mm512_add_epi16(s0, s1), _mm512_add_epi16(s2, s3)), s4);
  const __m512i odd =
      _mm512_add_epi16(_mm512_add_epi16(_mm512_add_epi16(_mm512_srli_epi16(s0, 8), _mm512_srli_epi16(s1, 8)),
                                        _mm512_add_epi16(_mm512_srli_epi16(s2, 8), _mm512_srli_epi16(s3, 8))),
                       _mm512_srli_epi16(s4, 8));
  const __m512i even = _mm512_sub_epi16(all, _mm512_slli_epi16(odd, 8));
  __m512i partial[4];
  if constexpr (narrow) {
    // Cells 0 and 2 (1 and 3) of cur and was in words; each cell's three products are
    // taken from whichever word holds it, the others multiplied by zero.
    const __m512i bytes = _mm512_set1_epi32(0x00FF00FF);
    const __m512i ce = _mm512_and_si512(cur, bytes), co = _mm512_srli_epi16(cur, 8);
    const __m512i we = _mm512_and_si512(was, bytes), wo = _mm512_srli_epi16(was, 8);
    partial[0] = _mm512_dpwssd_epi32(_mm512_dpwssd_epi32(_mm512_madd_epi16(ce, r.self), we, r.less), even, r.w);
    partial[1] = _mm512_dpwssd_epi32(_mm512_dpwssd_epi32(_mm512_madd_epi16(co, r.self), wo, r.less), odd, r.w);
    partial[2] = _mm512_dpwssd_epi32(_mm512_dpwssd_epi32(_mm512_madd_epi16(ce, r.selfh), we, r.lessh), even, r.wh);
    partial[3] = _mm512_dpwssd_epi32(_mm512_dpwssd_epi32(_mm512_madd_epi16(co, r.selfh), wo, r.lessh), odd, r.wh);
  } else {
    const __m512i byte = _mm512_set1_epi32(255), low = _mm512_set1_epi32(0xFFFF);
    const __m512i others[4] = {_mm512_and_si512(even, low), _mm512_and_si512(odd, low), _mm512_srli_epi32(even, 16),
                               _mm512_srli_epi32(odd, 16)};
    for (int c = 0; c < 4; c++) {
      const __m512i now = _mm512_and_si512(_mm512_srli_epi32(cur, 8 * c), byte);
      const __m512i then = _mm512_and_si512(_mm512_srli_epi32(was, 8 * c), byte);
      partial[c] = _mm512_add_epi32(_mm512_sub_epi32(_mm512_mullo_epi32(now, r.self), _mm512_mullo_epi32(then, r.m)),
                                    _mm512_mullo_epi32(others[c], r.w));
    }
  }
  const __m512i v0 = brain_wide_chain<narrow>(partial[0], left, r);
  const __m512i v1 = brain_wide_chain<narrow>(partial[1], v0, r);
  const __m512i v2 = brain_wide_chain<narrow>(partial[2], v1, r);
  const __m512i v3 = brain_wide_chain<narrow>(partial[3], v2, r);
  // v0 | v1 << 8 | v2 << 16 | v3 << 24; the last value goes on as the next cell's left.
  const __m512i packed = _mm512_ternarylogic_epi32(v0, _mm512_slli_epi32(v1, 8), _mm512_slli_epi32(v2, 16), 0xFE);
  window[b] = _mm512_or_si512(packed, _mm512_slli_epi32(v3, 24));
  return v3;
}

// A group of sixteen brains: its rows, its rule and its window, which holds cell c in
// slot (c - align) mod 4096, so that the runs that start where lane 0's rows start a
// cache line fill whole blocks and whole lines.
struct brain_wide_group {
  __m512i* window;
  uint8_t* current[BRAIN_LANES_WIDE];
  uint8_t* previous[BRAIN_LANES_WIDE];
  uint32_t align;
  brain_wide_rule rule;

  uint32_t slot(uint32_t cell) const { return (cell - align) & (BRAIN_LANES_WINDOW - 1); }
  // The sixteen lanes' cell in `slot` (taken modulo the window), one a 32-bit lane.
  __m512i get(uint32_t slot) const {
    const __m512i block = window[(slot & (BRAIN_LANES_WINDOW - 1)) / BRAIN_WIDE_BLOCK];
    return brain_wide_cell(block, slot % BRAIN_WIDE_BLOCK);
  }
  // New values into byte b of every lane of the block of `slot`.
  void put(uint32_t slot, __m512i value) const {
    const uint32_t b = slot % BRAIN_WIDE_BLOCK;
    __m512i* block = window + (slot & (BRAIN_LANES_WINDOW - 1)) / BRAIN_WIDE_BLOCK;
    *block = _mm512_mask_blend_epi8(BRAIN_WIDE_BYTE0 << b, *block,
                                    _mm512_sll_epi32(value, _mm_cvtsi32_si128(static_cast<int>(8 * b))));
  }
};

// A piece of a run, cells first .. first + count - 1 (count below 64) at the run's
// offsets p .. p + count - 1, into the run's sixteen blocks (the other offsets zero) and
// back. The rows are read and written with masked loads and stores that touch no byte
// outside the piece, and the bytes moved to their offsets by a byte permute.
void brain_wide_piece_in(uint8_t* const* rows, uint32_t first, uint32_t count, uint32_t p, __m512i* blocks) {
  const __mmask64 piece = (1ull << count) - 1;
  const __m512i up = _mm512_sub_epi8(_mm512_load_si512(BRAIN_WIDE_IOTA), _mm512_set1_epi8(static_cast<char>(p)));
  __m512i x[16];
  for (int k = 0; k < 16; k++)
    x[k] = _mm512_maskz_permutexvar_epi8(piece << p, up, _mm512_maskz_loadu_epi8(piece, rows[k] + first));
  brain_wide_transpose(x);
  for (int q = 0; q < 16; q++) blocks[q] = x[q];
}

void brain_wide_piece_out(const __m512i* blocks, uint8_t* const* rows, uint32_t first, uint32_t count, uint32_t p) {
  const __mmask64 piece = (1ull << count) - 1;
  const __m512i down = _mm512_add_epi8(_mm512_load_si512(BRAIN_WIDE_IOTA), _mm512_set1_epi8(static_cast<char>(p)));
  __m512i x[16];
  for (int q = 0; q < 16; q++) x[q] = blocks[q];
  brain_wide_transpose(x);
  for (int k = 0; k < 16; k++) _mm512_mask_storeu_epi8(rows[k] + first, piece, _mm512_permutexvar_epi8(down, x[k]));
}

// Cells first .. first + count - 1 of the rows (one run) into their slots, and back:
// whole runs through the transposer, the pieces at the ring's ends (where the rows are
// off the lines) merged into their blocks byte by byte.
void brain_wide_take(const brain_wide_group& g, uint8_t* const* rows, uint32_t first, uint32_t count) {
  const uint32_t slot = g.slot(first);
  if (count == BRAIN_RUN) {
    brain_wide_in(rows, first, g.window + slot / BRAIN_WIDE_BLOCK);
    return;
  }
  const uint32_t p = slot % BRAIN_RUN;
  __m512i blocks[BRAIN_WIDE_BLOCKS];
  brain_wide_piece_in(rows, first, count, p, blocks);
  const uint64_t offsets = ((1ull << count) - 1) << p;
  __m512i* run = g.window + (slot - p) / BRAIN_WIDE_BLOCK;
  for (uint32_t q = 0; q < BRAIN_WIDE_BLOCKS; q++) {
    const __mmask64 bytes = ((offsets >> (BRAIN_WIDE_BLOCK * q)) & 15) * BRAIN_WIDE_BYTE0;
    run[q] = _mm512_mask_blend_epi8(bytes, run[q], blocks[q]);
  }
}

void brain_wide_give(const brain_wide_group& g, uint8_t* const* rows, uint32_t first, uint32_t count) {
  const uint32_t slot = g.slot(first);
  if (count == BRAIN_RUN) {
    brain_wide_out(g.window + slot / BRAIN_WIDE_BLOCK, rows, first);
    return;
  }
  const uint32_t p = slot % BRAIN_RUN;
  brain_wide_piece_out(g.window + (slot - p) / BRAIN_WIDE_BLOCK, rows, first, count, p);
}

// Cells first .. first + count - 1, taken around the ring, into their slots run by run:
// those before the ring's end from `rows`, those past it (the first cells again) from
// `wrapped`.
void brain_wide_fetch(const brain_wide_group& g, uint8_t* const* rows, uint8_t* const* wrapped, uint32_t first,
                      uint32_t count) {
  while (count > 0) {
    uint8_t* const* from = first < BRAIN_CUBE ? rows : wrapped;
    first &= BRAIN_CUBE - 1;
    const uint32_t end = brain_lanes_run_end(first, first + count < BRAIN_CUBE ? first + count : BRAIN_CUBE, g.align);
    brain_wide_take(g, from, first, end - first);
    count -= end - first;
    first = end;
  }
}

// A piece of a run (count below 64) stepped a cell at a time with 32-bit multiplies,
// from the slots as they stand and the piece of the previous cubes.
__m512i brain_wide_cells(const brain_wide_group& g, uint32_t first, uint32_t count, __m512i left) {
  const brain_wide_rule& r = g.rule;
  const uint32_t slot = g.slot(first), p = slot % BRAIN_RUN;
  __m512i was[BRAIN_WIDE_BLOCKS];
  brain_wide_piece_in(g.previous, first, count, p, was);
  for (uint32_t j = 0; j < count; j++) {
    const uint32_t s = slot + j, o = p + j;
    const __m512i others =
        _mm512_add_epi32(_mm512_add_epi32(_mm512_add_epi32(g.get(s - 32), g.get(s - 1024)), g.get(s + 1)),
                         _mm512_add_epi32(g.get(s + 32), g.get(s + 1024)));
    const __m512i then = brain_wide_cell(was[o / BRAIN_WIDE_BLOCK], o % BRAIN_WIDE_BLOCK);
    const __m512i value =
        _mm512_add_epi32(_mm512_sub_epi32(_mm512_mullo_epi32(g.get(s), r.self), _mm512_mullo_epi32(then, r.m)),
                         _mm512_mullo_epi32(_mm512_add_epi32(others, left), r.w));
    left = _mm512_and_si512(_mm512_srai_epi32(value, 10), _mm512_set1_epi32(255));
    g.put(s, left);
  }
  return left;
}

// One group going round its cubes a run at a time, as the other forms' pass does
// (brain_lanes_pass.h): the window starts with the last and the first 1024 cells of the
// current cubes; as each run opens the cells 1024 ahead come in (near the end the first
// cells again, from the previous cubes, where their new values went), then the run's
// cells of the previous cubes; when it closes the stepped run goes out over them. The
// neighbours' blocks are found by masking alone. Whole runs go a block at a time; the
// two short ones at the ring's ends, where the rows are off the lines, a cell at a time.
template <bool narrow>
void brain_wide_pass(const brain_wide_group& g) {
  alignas(64) __m512i was[BRAIN_WIDE_BLOCKS];
  brain_wide_fetch(g, g.current, g.current, BRAIN_CUBE - 1024, 2048);
  __m512i left = g.get(g.slot(BRAIN_CUBE - 1));  // the last cell, not yet stepped
  for (uint32_t first = 0, end = 0; first < BRAIN_CUBE; first = end) {
    end = brain_lanes_run_end(first, BRAIN_CUBE, g.align);
    // The lines of the next run, asked for now: a group reads thirty-two streams and
    // writes sixteen, more than the processor's own prefetchers follow at once. Asked
    // for further ahead they are often gone again before use (the rows lie 64 KiB
    // apart, so they share cache sets): three or four runs ahead measured slower.
    for (uint32_t k = 0; k < BRAIN_LANES_WIDE; k++) {
      __builtin_prefetch(g.current[k] + ((first + 1024 + BRAIN_WIDE_AHEAD) & (BRAIN_CUBE - 1)));
      __builtin_prefetch(g.previous[k] + ((first + BRAIN_WIDE_AHEAD) & (BRAIN_CUBE - 1)), 1);
    }
    brain_wide_fetch(g, g.current, g.previous, first + 1024, end - first);
    if (end - first < BRAIN_RUN) {
      left = brain_wide_cells(g, first, end - first, left);
      brain_wide_give(g, g.previous, first, end - first);
      continue;
    }
    brain_wide_in(g.previous, first, was);
    const uint32_t base = g.slot(first) / BRAIN_WIDE_BLOCK;
    __m512i cur = g.window[base];
    for (uint32_t q = 0; q < BRAIN_WIDE_BLOCKS; q++) {
      const __m512i next = g.window[(base + q + 1) & BRAIN_WIDE_MASK];
      left = brain_wide_block<narrow>(g.window, base + q, cur, next, was[q], left, g.rule);
      cur = next;
    }
    brain_wide_out(g.window + base, g.previous, first);
  }
}

}  // namespace

// Groups of sixteen, the lanes of the last group that no brain fills given the zero cube
// (stepped with zero triples it stays zero) as both cubes, placed with lane 0's
// alignment.
void brain_lanes_cycle_512(uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                           uint32_t count, uint8_t* scratch) {
  brain_wide_group g;
  g.window = reinterpret_cast<__m512i*>(scratch + ((0u - reinterpret_cast<uintptr_t>(scratch)) & 63));
  uint8_t* zeros = scratch + BRAIN_LANES_ZEROS;
  for (uint32_t first = 0; first < count; first += BRAIN_LANES_WIDE) {
    const uint32_t n = count - first < BRAIN_LANES_WIDE ? count - first : BRAIN_LANES_WIDE;
    const brain_lanes_triples t = brain_lanes_rules(coefficients + first, n);
    const uintptr_t start = reinterpret_cast<uintptr_t>(current[first]);
    uint8_t* zero = zeros + ((start - reinterpret_cast<uintptr_t>(zeros)) & (BRAIN_RUN - 1));
    g.align = static_cast<uint32_t>(0u - start) & (BRAIN_RUN - 1);
    for (uint32_t k = 0; k < BRAIN_LANES_WIDE; k++) {
      g.current[k] = k < n ? current[first + k] : zero;
      g.previous[k] = k < n ? previous[first + k] : zero;
    }
    const __m512i w = brain_wide_words(t.w), self = brain_wide_words(t.self), m = brain_wide_words(t.m);
    const __m512i less = _mm512_and_si512(_mm512_sub_epi32(_mm512_setzero_si512(), m), _mm512_set1_epi32(0xFFFF));
    g.rule = {w, _mm512_slli_epi32(w, 16), self, _mm512_slli_epi32(self, 16), m, less, _mm512_slli_epi32(less, 16)};
    if (t.narrow) {
      brain_wide_pass<true>(g);
    } else {
      brain_wide_pass<false>(g);
    }
  }
}

#endif
