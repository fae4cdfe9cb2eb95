// The 512-bit form of the lockstep brain step: sixteen cubes at once, one a 32-bit lane
// of a 512-bit register, for processors with AVX-512 (F, BW, VL). This file alone is
// compiled for those instructions and is entered only where the processor has them
// (brain_lanes_supports); it holds no function but the form and its entry, and uses
// nothing of the standard library, so that no code built for them is shared.
#include "brain/brain_lanes.h"

#if defined(__x86_64__) && defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
#include <immintrin.h>

// The whole file is built for AVX-512, so its pieces need no target of their own.
#define BRAIN_AVX2
#define BRAIN_HOT __attribute__((always_inline)) inline
#include "brain/brain_lanes_pass.h"

namespace {

struct brain_form_512 {
  using lanes = __m512i;
  struct rule {
    __m512i w, self, m, pair;
  };

  BRAIN_HOT static __m512i words(const int32_t* v) { return _mm512_loadu_si512(v); }
  static rule make(const brain_lanes_triples& t) { return {words(t.w), words(t.self), words(t.m), words(t.pair)}; }
  BRAIN_HOT static __m512i load(const uint8_t* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }

  // w times a sum below 32768, every lane.
  template <bool narrow>
  BRAIN_HOT static __m512i weigh(__m512i sum, __m512i w) {
    if constexpr (narrow) return _mm512_madd_epi16(sum, w);  // the high words of both are 0
    return _mm512_mullo_epi32(sum, w);
  }

  // (s + m) cur - m old of the sixteen lanes of one cell: for the 16-bit multiplies
  // from the cell's (cur, old) byte pairs, 32 bytes in lane order; for the 32-bit ones
  // from its 16 bytes of each.
  BRAIN_HOT static __m512i own_pairs(__m256i pairs, const rule& r) {
    return _mm512_madd_epi16(_mm512_cvtepu8_epi16(pairs), r.pair);
  }
  BRAIN_HOT static __m512i own_wide(__m128i cur, __m128i was, const rule& r) {
    return _mm512_sub_epi32(_mm512_mullo_epi32(_mm512_cvtepu8_epi32(cur), r.self),
                            _mm512_mullo_epi32(_mm512_cvtepu8_epi32(was), r.m));
  }

  // The new values of a cell from its own part, the other five neighbours' sum and the
  // new values of the cell before: the others are weighed off the chain, which is a
  // multiply, an add, a shift and a mask.
  template <bool narrow>
  BRAIN_HOT static __m512i chain(__m512i own, __m512i others, __m512i left, const rule& r) {
    const __m512i value = _mm512_add_epi32(_mm512_add_epi32(own, weigh<narrow>(others, r.w)), weigh<narrow>(left, r.w));
    return _mm512_and_si512(_mm512_srai_epi32(value, 10), _mm512_set1_epi32(255));
  }

  BRAIN_HOT static __m128i cell_bytes(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  BRAIN_HOT static void put(uint8_t* p, __m512i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtepi32_epi8(value));
  }

  // One cell of every lane; `at` are the streams (see brain_lanes_steps), j the cell
  // within the run. `left` carries the new values of cell i - 1 (0 .. 255).
  template <bool narrow>
  BRAIN_HOT static __m512i cell(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                __m512i left, const rule& r) {
    const uint32_t b = LANES * j;
    __m256i sums = _mm256_cvtepu8_epi16(cell_bytes(at[0] + b));
    for (uint32_t s = 1; s < 5; s++) sums = _mm256_add_epi16(sums, _mm256_cvtepu8_epi16(cell_bytes(at[s] + b)));
    const __m128i cur = cell_bytes(here + b), was = cell_bytes(old + b);
    __m512i own;
    if constexpr (narrow) {
      own = own_pairs(_mm256_set_m128i(_mm_unpackhi_epi8(cur, was), _mm_unpacklo_epi8(cur, was)), r);
    } else {
      own = own_wide(cur, was, r);
    }
    const __m512i value = chain<narrow>(own, _mm512_cvtepu16_epi32(sums), left, r);
    put(here + b, value);
    return value;
  }

  // Cells j and j + 1 at once: every load of 32 bytes takes a stream's two cells, one
  // widening gives both cells' sums in words (cell j in the low half), and cell j + 1
  // needs nothing cell j writes but its new value, which it has in a register.
  template <bool narrow>
  BRAIN_HOT static __m512i cell2(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                 __m512i left, const rule& r) {
    const uint32_t b = LANES * j;
    __m512i sums = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at[0] + b)));
    for (uint32_t s = 1; s < 5; s++)
      sums =
          _mm512_add_epi16(sums, _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at[s] + b))));
    const __m512i others0 = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(sums));
    const __m512i others1 = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(sums, 1));
    const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + b));
    const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(old + b));
    __m512i own0, own1;
    if constexpr (narrow) {
      // Lanes 0 .. 7 of both cells in `low`, 8 .. 15 in `high`; then each cell's.
      const __m256i low = _mm256_unpacklo_epi8(cur, was), high = _mm256_unpackhi_epi8(cur, was);
      own0 = own_pairs(_mm256_permute2x128_si256(low, high, 0x20), r);
      own1 = own_pairs(_mm256_permute2x128_si256(low, high, 0x31), r);
    } else {
      own0 = own_wide(_mm256_castsi256_si128(cur), _mm256_castsi256_si128(was), r);
      own1 = own_wide(_mm256_extracti128_si256(cur, 1), _mm256_extracti128_si256(was, 1), r);
    }
    const __m512i value0 = chain<narrow>(own0, others0, left, r);
    const __m512i value1 = chain<narrow>(own1, others1, value0, r);
    put(here + b, value0);
    put(here + b + LANES, value1);
    return value1;
  }

  // The four 128-bit blocks of registers x[0] .. x[3] transposed among them: block q
  // of x[k] and block k of x[q] change places.
  BRAIN_HOT static void blocks(__m512i* x) {
    // Blocks 0 and 1 (2 and 3) of the first register, then of the second.
    const __m512i p0 = _mm512_shuffle_i64x2(x[0], x[1], 0x44), p1 = _mm512_shuffle_i64x2(x[0], x[1], 0xEE);
    const __m512i q0 = _mm512_shuffle_i64x2(x[2], x[3], 0x44), q1 = _mm512_shuffle_i64x2(x[2], x[3], 0xEE);
    x[0] = _mm512_shuffle_i64x2(p0, q0, 0x88);  // blocks 0 of x[0] .. x[3]
    x[1] = _mm512_shuffle_i64x2(p0, q0, 0xDD);
    x[2] = _mm512_shuffle_i64x2(p1, q1, 0x88);
    x[3] = _mm512_shuffle_i64x2(p1, q1, 0xDD);
  }

  // Within every 128-bit block, the sixteen registers' bytes transposed (byte b of
  // register r and byte r of register b change places): interleaving the bytes of
  // registers k and k + 8 turns the bits of each byte's index (register, byte) by one,
  // and four rounds by four.
  BRAIN_HOT static void bytes(__m512i* x) {
    for (int n = 0; n < 4; n++) {
      __m512i y[16];
      for (int k = 0; k < 8; k++) {
        y[2 * k] = _mm512_unpacklo_epi8(x[k], x[k + 8]);
        y[2 * k + 1] = _mm512_unpackhi_epi8(x[k], x[k + 8]);
      }
      for (int k = 0; k < 16; k++) x[k] = y[k];
    }
  }

  // One run of sixteen rows (64 cells a row) into lane order, 1024 bytes: after the
  // bytes' transpose register t holds cells t, 16 + t, 32 + t and 48 + t in its four
  // blocks, and the blocks' transpose among registers 4u .. 4u + 3 makes each hold four
  // cells in a row.
  static void in(uint8_t* const* rows, uint32_t at, uint8_t* out) {
    __m512i x[16];
    for (int k = 0; k < 16; k++) x[k] = _mm512_loadu_si512(rows[k] + at);
    bytes(x);
    for (int u = 0; u < 4; u++) blocks(x + 4 * u);
    for (int u = 0; u < 4; u++)
      for (int q = 0; q < 4; q++) _mm512_storeu_si512(out + 64 * (4 * q + u), x[4 * u + q]);
  }

  // The inverse: the same two transposes in the other order.
  static void out(const uint8_t* in, uint8_t* const* rows, uint32_t at) {
    __m512i x[16];
    for (int u = 0; u < 4; u++)
      for (int q = 0; q < 4; q++) x[4 * u + q] = _mm512_loadu_si512(in + 64 * (4 * q + u));
    for (int u = 0; u < 4; u++) blocks(x + 4 * u);
    bytes(x);
    for (int k = 0; k < 16; k++) _mm512_storeu_si512(rows[k] + at, x[k]);
  }

  static constexpr uint32_t SPAN = 64;  // cells a transposer call moves: one run
  static constexpr uint32_t LANES = BRAIN_LANES_WIDE;
};

}  // namespace

void brain_lanes_cycle_512(uint8_t* const* current, uint8_t* const* previous, const uint16_t (*coefficients)[3],
                           uint32_t count, uint8_t* scratch) {
  brain_lanes_form<brain_form_512>(current, previous, coefficients, count, scratch);
}

#endif
