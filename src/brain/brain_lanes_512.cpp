// The 512-bit form of the lockstep brain step, sixteen cubes at once, one a 32-bit lane,
// for processors with AVX-512 (F, BW, VL, VNNI, VBMI, VBMI2): the only file built for
// those instructions, entered only where the processor has them (brain_lanes_supports).
// It holds the form, its window and pass and its entry, and nothing of the standard
// library, so that no code built for them is shared.
//
// Its window differs from the other forms' (brain_lanes_pass.h): a block of 64 bytes
// holds four consecutive cells of all sixteen brains, lane k the four cells of brain k,
// byte b of it cell 4q + b. A block is one register, so the five neighbours' sums of its
// four cells are taken with shifts and adds on 16-bit words (cells 0 and 2 in one word
// pair, 1 and 3 in the other) and never widened, and whole blocks move between the
// rows and the window by transposing 32-bit lanes, sixteen by sixteen.
#include "brain/brain_lanes.h"

#if defined(__x86_64__) && defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && \
    defined(__AVX512VNNI__) && defined(__AVX512VBMI__) && defined(__AVX512VBMI2__)
#include <immintrin.h>

#include "brain/brain_lanes_triples.h"

// The whole file is built for AVX-512, so its pieces need no target of their own.
#define BRAIN_HOT __attribute__((always_inline)) inline

namespace {

constexpr uint32_t BRAIN_WIDE_RUN = 64;   // cells of one row a transpose moves: a cache line
constexpr uint32_t BRAIN_WIDE_BLOCK = 4;  // cells of a block
constexpr uint32_t BRAIN_WIDE_BLOCKS = BRAIN_WIDE_RUN / BRAIN_WIDE_BLOCK;        // blocks of a run
constexpr uint32_t BRAIN_WIDE_MASK = BRAIN_LANES_WINDOW / BRAIN_WIDE_BLOCK - 1;  // blocks of the window, less one
constexpr uint32_t BRAIN_WIDE_AHEAD = 4 * BRAIN_WIDE_RUN;  // how far ahead rows are asked for, in cells
static_assert(BRAIN_LANES_WINDOW * BRAIN_LANES_WIDE == 64 * (BRAIN_WIDE_MASK + 1), "a block is one register");
static_assert(BRAIN_CUBE % BRAIN_LANES_WINDOW == 0 && BRAIN_LANES_WINDOW % BRAIN_WIDE_RUN == 0,
              "cell c lies in slot c mod 4096 and no run wraps round the window");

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

// The new values of one cell from `partial`, the sixteen lanes' (s + m) cur - m old plus
// w times the other five neighbours' sum, taken off the chain, and `left`, the new
// values of the cell before (0 .. 255). For the 16-bit multiplies the chain is two
// instructions: a multiply-add of w and the new cell's bits 10 .. 17 picked into its
// low byte, the rest of the lane cleared, as (value >> 10) & 255 keeps them.
template <bool narrow>
BRAIN_HOT __m512i brain_wide_chain(__m512i partial, __m512i left, const brain_wide_rule& r) {
  if constexpr (narrow) {
    const __m512i at = _mm512_set1_epi64(0x2A0000000Aull);  // bit 10 of the low lane, 42 of the high
    return _mm512_maskz_multishift_epi64_epi8(0x1111111111111111ull, at, _mm512_dpwssd_epi32(partial, left, r.w));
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

// One group going round its cubes a run of 64 cells at a time, as the other forms' pass
// does (brain_lanes_pass.h): the window starts with the last and the first 1024 cells of
// the current cubes; as each run opens the cells 1024 ahead come in (near the end the
// first cells again, from the previous cubes, where their new values went), then the
// run's cells of the previous cubes; when it closes the stepped run goes out over them.
// Cell c lies in block (c mod 4096) / 4, so the neighbours' blocks are found by masking
// alone. Rows need no alignment; those on cache lines read and write whole lines.
template <bool narrow>
void brain_wide_pass(__m512i* window, uint8_t* const* current, uint8_t* const* previous, const brain_wide_rule& r) {
  alignas(64) __m512i was[BRAIN_WIDE_BLOCKS];
  for (uint32_t c = BRAIN_CUBE - 1024; c < BRAIN_CUBE + 1024; c += BRAIN_WIDE_RUN) {
    const uint32_t cell = c & (BRAIN_CUBE - 1);
    brain_wide_in(current, cell, window + ((cell & (BRAIN_LANES_WINDOW - 1)) / BRAIN_WIDE_BLOCK));
  }
  __m512i left = _mm512_srli_epi32(window[BRAIN_WIDE_MASK], 24);  // the last cell, not yet stepped
  for (uint32_t first = 0; first < BRAIN_CUBE; first += BRAIN_WIDE_RUN) {
    // The lines a few runs ahead, asked for now: a group reads thirty-two streams and
    // writes sixteen, more than the processor's own prefetchers follow at once.
    for (uint32_t k = 0; k < BRAIN_LANES_WIDE; k++) {
      __builtin_prefetch(current[k] + ((first + 1024 + BRAIN_WIDE_AHEAD) & (BRAIN_CUBE - 1)));
      __builtin_prefetch(previous[k] + ((first + BRAIN_WIDE_AHEAD) & (BRAIN_CUBE - 1)), 1);
    }
    const uint32_t ahead = first + 1024;
    brain_wide_in(ahead < BRAIN_CUBE ? current : previous, ahead & (BRAIN_CUBE - 1),
                  window + ((ahead & (BRAIN_LANES_WINDOW - 1)) / BRAIN_WIDE_BLOCK));
    brain_wide_in(previous, first, was);
    const uint32_t base = (first & (BRAIN_LANES_WINDOW - 1)) / BRAIN_WIDE_BLOCK;
    __m512i cur = window[base];
    for (uint32_t q = 0; q < BRAIN_WIDE_BLOCKS; q++) {
      const __m512i next = window[(base + q + 1) & BRAIN_WIDE_MASK];
      left = brain_wide_block<narrow>(window, base + q, cur, next, was[q], left, r);
      cur = next;
    }
    brain_wide_out(window + base, previous, first);
  }
}

}  // namespace

// Groups of sixteen, the lanes of the last group that no brain fills given the zero cube
// (stepped with zero triples it stays zero) as both cubes.
void brain_lanes_cycle_512(uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                           uint32_t count, uint8_t* scratch) {
  auto* window = reinterpret_cast<__m512i*>(scratch + ((0u - reinterpret_cast<uintptr_t>(scratch)) & 63));
  uint8_t* zero = scratch + BRAIN_LANES_ZEROS;
  for (uint32_t first = 0; first < count; first += BRAIN_LANES_WIDE) {
    const uint32_t n = count - first < BRAIN_LANES_WIDE ? count - first : BRAIN_LANES_WIDE;
    const brain_lanes_triples t = brain_lanes_rules(coefficients + first, n);
    uint8_t* now[BRAIN_LANES_WIDE];
    uint8_t* then[BRAIN_LANES_WIDE];
    for (uint32_t k = 0; k < BRAIN_LANES_WIDE; k++) {
      now[k] = k < n ? current[first + k] : zero;
      then[k] = k < n ? previous[first + k] : zero;
    }
    const __m512i w = brain_wide_words(t.w), self = brain_wide_words(t.self), m = brain_wide_words(t.m);
    const __m512i less = _mm512_and_si512(_mm512_sub_epi32(_mm512_setzero_si512(), m), _mm512_set1_epi32(0xFFFF));
    const brain_wide_rule r{w,    _mm512_slli_epi32(w, 16),   self, _mm512_slli_epi32(self, 16), m,
                            less, _mm512_slli_epi32(less, 16)};
    if (t.narrow) {
      brain_wide_pass<true>(window, now, then, r);
    } else {
      brain_wide_pass<false>(window, now, then, r);
    }
  }
}

#endif
