// Vector forms of the brain step for eight (or four) cubes in lockstep, and the choice
// among all forms; the 512-bit form is in brain_lanes_512.cpp, the pass common to the
// forms here in brain_lanes_pass.h. The current cubes are transposed, a run at a time, into a
// sliding window in lane order (one byte a lane, byte k of a cell the cell of lane k),
// stepped there with the scalar rule in 32-bit lanes, and transposed back over the
// previous cubes, exactly as the scalar step writes them.
#include "brain/brain_lanes.h"

#include "brain/brain.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define BRAIN_X86 1
#define BRAIN_AVX2 __attribute__((target("avx2")))
// For the small pieces of a cell, which must melt into the loops that use them.
#define BRAIN_HOT __attribute__((target("avx2"), always_inline)) inline
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
// A WebAssembly build with SIMD128 has one lane form, chosen when it is built; the
// transposer and the pass common to every form need no target of their own there.
#define BRAIN_WASM 1
#define BRAIN_AVX2
#define BRAIN_HOT __attribute__((always_inline)) inline
#endif

#if defined(BRAIN_X86) || defined(BRAIN_WASM)
#include "brain/brain_lanes_pass.h"
#endif

namespace {

#ifndef BRAIN_WASM
bool brain_lanes_avx2() {
#ifdef BRAIN_X86
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// AVX-512 with the byte and word operations, the shorter registers, the 16-bit
// multiply-add into 32-bit sums (VNNI), the bit-field pick of bytes (VBMI) and the
// double shifts (VBMI2), and a build of the 512-bit form. The last three are read from
// cpuid leaf 7 (ECX bits 11, 1 and 6) rather than asked of the compiler's runtime,
// whose table of them only its static library holds; they use the registers whose
// saving by the system the check of F has found.
bool brain_lanes_avx512() {
#if defined(__x86_64__) && defined(ZELVO_BRAIN_512)
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") || !__builtin_cpu_supports("avx512vl"))
    return false;
  unsigned a = 0, b = 0, c = 0, d = 0;
  constexpr unsigned vnni_vbmi_vbmi2 = (1u << 11) | (1u << 1) | (1u << 6);
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (c & vnni_vbmi_vbmi2) == vnni_vbmi_vbmi2;
#else
  return false;
#endif
}
#endif

#if defined(BRAIN_X86) || defined(BRAIN_WASM)

#ifdef BRAIN_X86
// A cell's eight lanes as 16-bit words, and the sum of its five other neighbours so
// (at most 1275 a lane).
BRAIN_HOT __m128i brain_lanes_words(const uint8_t* p) {
  return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

BRAIN_HOT __m128i brain_lanes_others(const uint8_t* const at[BRAIN_STREAMS], uint32_t j) {
  const uint32_t b = BRAIN_LANES * j;
  return _mm_add_epi16(_mm_add_epi16(brain_lanes_words(at[0] + b), brain_lanes_words(at[1] + b)),
                       _mm_add_epi16(_mm_add_epi16(brain_lanes_words(at[2] + b), brain_lanes_words(at[3] + b)),
                                     brain_lanes_words(at[4] + b)));
}

BRAIN_HOT __m128i brain_lanes_bytes(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
#endif  // BRAIN_X86

// A 128-bit register and the four operations the byte transposer is made of: loads and
// stores anywhere, and the interleaving of bytes 0 .. 7 (low) or 8 .. 15 (high) of two
// registers, a0 b0 a1 b1 ...
#ifdef BRAIN_X86
using brain_reg = __m128i;
BRAIN_HOT brain_reg brain_reg_load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
BRAIN_HOT void brain_reg_store(uint8_t* p, brain_reg x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
BRAIN_HOT brain_reg brain_bytes_low(brain_reg a, brain_reg b) { return _mm_unpacklo_epi8(a, b); }
BRAIN_HOT brain_reg brain_bytes_high(brain_reg a, brain_reg b) { return _mm_unpackhi_epi8(a, b); }
#else
using brain_reg = v128_t;
BRAIN_HOT brain_reg brain_reg_load(const uint8_t* p) { return wasm_v128_load(p); }
BRAIN_HOT void brain_reg_store(uint8_t* p, brain_reg x) { wasm_v128_store(p, x); }
BRAIN_HOT brain_reg brain_bytes_low(brain_reg a, brain_reg b) {
  return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
BRAIN_HOT brain_reg brain_bytes_high(brain_reg a, brain_reg b) {
  return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
#endif

// Sixteen cells of R rows (8 or 4) into lane order (16 R bytes) and back, in 128-bit
// registers. Interleaving the bytes of rows k and k + R / 2 moves every byte as one
// turn of its index's bits does, so log2 R rounds transpose and four more (log2 16)
// turn the bytes back.
template <int R>
BRAIN_AVX2 inline void brain_rows_shuffle(brain_reg x[R], int rounds) {
  for (int n = 0; n < rounds; n++) {
    brain_reg y[R];
    for (int k = 0; k < R / 2; k++) {
      y[2 * k] = brain_bytes_low(x[k], x[k + R / 2]);
      y[2 * k + 1] = brain_bytes_high(x[k], x[k + R / 2]);
    }
    for (int k = 0; k < R; k++) x[k] = y[k];
  }
}
template <int R>
BRAIN_AVX2 inline void brain_rows_in(uint8_t* const* rows, uint32_t at, uint8_t* out) {
  brain_reg x[R];
  for (int k = 0; k < R; k++) x[k] = brain_reg_load(rows[k] + at);
  brain_rows_shuffle<R>(x, R == 8 ? 3 : 2);
  for (int k = 0; k < R; k++) brain_reg_store(out + 16 * k, x[k]);
}
template <int R>
BRAIN_AVX2 inline void brain_rows_out(const uint8_t* in, uint8_t* const* rows, uint32_t at) {
  brain_reg x[R];
  for (int k = 0; k < R; k++) x[k] = brain_reg_load(in + 16 * k);
  brain_rows_shuffle<R>(x, 4);
  for (int k = 0; k < R; k++) brain_reg_store(rows[k] + at, x[k]);
}

#ifdef BRAIN_X86
// ---- The 128-bit form: lanes 0 .. 3 in `low`, 4 .. 7 in `high`; no operation crosses
// the halves of a 256-bit register, which such processors pay for dearly.

struct brain_x2 {
  __m128i low, high;
};

struct brain_form_128 {
  using lanes = brain_x2;
  struct rule {
    brain_x2 w, self, m, pair;
  };

  BRAIN_HOT static brain_x2 words(const int32_t* v) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4))};
  }
  BRAIN_AVX2 static rule make(const brain_lanes_triples& t) {
    return {words(t.w), words(t.self), words(t.m), words(t.pair)};
  }
  BRAIN_HOT static brain_x2 widen(__m128i words) {
    return {_mm_cvtepu16_epi32(words), _mm_unpackhi_epi16(words, _mm_setzero_si128())};
  }
  BRAIN_HOT static brain_x2 load(const uint8_t* p) { return widen(brain_lanes_words(p)); }

  // w times a sum below 32768, every lane.
  template <bool narrow>
  BRAIN_HOT static __m128i weigh(__m128i sum, __m128i w) {
    if constexpr (narrow) return _mm_madd_epi16(sum, w);  // the high words of both are 0
    return _mm_mullo_epi32(sum, w);
  }

  // (s + m) cur - m old of every lane: for the 16-bit multiplies from the 16 bytes of
  // (cur, old) pairs, lane by lane; for the 32-bit ones from the cells' low 8 bytes.
  BRAIN_HOT static brain_x2 own_pairs(__m128i pairs, const rule& r) {
    return {_mm_madd_epi16(_mm_cvtepu8_epi16(pairs), r.pair.low),
            _mm_madd_epi16(_mm_unpackhi_epi8(pairs, _mm_setzero_si128()), r.pair.high)};
  }
  BRAIN_HOT static brain_x2 own_wide(__m128i cur, __m128i was, const rule& r) {
    const brain_x2 c = widen(_mm_cvtepu8_epi16(cur)), d = widen(_mm_cvtepu8_epi16(was));
    return {_mm_sub_epi32(_mm_mullo_epi32(c.low, r.self.low), _mm_mullo_epi32(d.low, r.m.low)),
            _mm_sub_epi32(_mm_mullo_epi32(c.high, r.self.high), _mm_mullo_epi32(d.high, r.m.high))};
  }

  // The new values of a cell from its own part, the other five neighbours' sums (eight
  // words) and the new values of the cell before. Folded: the cell before is added to
  // the others' sum and multiplied once, on the chain (a third fewer multiplies, which
  // all go to one unit on the processors that take this form).
  template <bool narrow>
  BRAIN_HOT static brain_x2 chain(const brain_x2& own, __m128i sums, brain_x2 left, const rule& r) {
    const brain_x2 others = widen(sums);
    brain_x2 value;
    value.low = _mm_add_epi32(own.low, weigh<narrow>(_mm_add_epi32(others.low, left.low), r.w.low));
    value.high = _mm_add_epi32(own.high, weigh<narrow>(_mm_add_epi32(others.high, left.high), r.w.high));
    const __m128i mask = _mm_set1_epi32(255);
    return {_mm_and_si128(_mm_srai_epi32(value.low, 10), mask), _mm_and_si128(_mm_srai_epi32(value.high, 10), mask)};
  }

  // One cell of every lane; `at` are the streams (see brain_lanes_steps), j the cell
  // within the run. `left` carries the new values of cell i - 1 (0 .. 255).
  template <bool narrow>
  BRAIN_HOT static brain_x2 cell(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                 brain_x2 left, const rule& r) {
    const __m128i cur = brain_lanes_bytes(here + BRAIN_LANES * j);
    const __m128i was = brain_lanes_bytes(old + BRAIN_LANES * j);
    const brain_x2 own = narrow ? own_pairs(_mm_unpacklo_epi8(cur, was), r) : own_wide(cur, was, r);
    const brain_x2 value = chain<narrow>(own, brain_lanes_others(at, j), left, r);
    const __m128i words = _mm_packus_epi32(value.low, value.high);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(here + BRAIN_LANES * j), _mm_packus_epi16(words, words));
    return value;
  }

  // Cells j and j + 1 at once: each load of 16 bytes takes a stream's two cells and
  // both results go out in one store (cell j + 1 needs nothing cell j writes but its
  // new value, which it has in a register): half the loads and fewer packs.
  template <bool narrow>
  BRAIN_HOT static brain_x2 cell2(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                  brain_x2 left, const rule& r) {
    const uint32_t b = BRAIN_LANES * j;
    const __m128i zero = _mm_setzero_si128();
    __m128i x[5];
    for (int s = 0; s < 5; s++) x[s] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at[s] + b));
    const __m128i sums0 = _mm_add_epi16(
        _mm_add_epi16(_mm_cvtepu8_epi16(x[0]), _mm_cvtepu8_epi16(x[1])),
        _mm_add_epi16(_mm_add_epi16(_mm_cvtepu8_epi16(x[2]), _mm_cvtepu8_epi16(x[3])), _mm_cvtepu8_epi16(x[4])));
    const __m128i sums1 =
        _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(x[0], zero), _mm_unpackhi_epi8(x[1], zero)),
                      _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(x[2], zero), _mm_unpackhi_epi8(x[3], zero)),
                                    _mm_unpackhi_epi8(x[4], zero)));
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + b));
    const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old + b));
    brain_x2 own0, own1;
    if constexpr (narrow) {
      own0 = own_pairs(_mm_unpacklo_epi8(cur, was), r);
      own1 = own_pairs(_mm_unpackhi_epi8(cur, was), r);
    } else {
      own0 = own_wide(cur, was, r);
      own1 = own_wide(_mm_srli_si128(cur, 8), _mm_srli_si128(was, 8), r);
    }
    const brain_x2 value0 = chain<narrow>(own0, sums0, left, r);
    const brain_x2 value1 = chain<narrow>(own1, sums1, value0, r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(here + b), _mm_packus_epi16(_mm_packus_epi32(value0.low, value0.high),
                                                                            _mm_packus_epi32(value1.low, value1.high)));
    return value1;
  }

  BRAIN_AVX2 static void in(uint8_t* const* rows, uint32_t at, uint8_t* out) { brain_rows_in<8>(rows, at, out); }
  BRAIN_AVX2 static void out(const uint8_t* in, uint8_t* const* rows, uint32_t at) { brain_rows_out<8>(in, rows, at); }
  static constexpr uint32_t SPAN = 16;  // cells a transposer call moves
  static constexpr uint32_t LANES = 8;
};

// ---- The 256-bit form: all eight lanes in one register.

struct brain_form_256 {
  using lanes = __m256i;
  struct rule {
    __m256i w, self, m, pair;
  };

  BRAIN_HOT static __m256i words(const int32_t* v) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)); }
  BRAIN_AVX2 static rule make(const brain_lanes_triples& t) {
    return {words(t.w), words(t.self), words(t.m), words(t.pair)};
  }
  BRAIN_HOT static __m256i load(const uint8_t* p) { return _mm256_cvtepu8_epi32(brain_lanes_bytes(p)); }

  template <bool narrow>
  BRAIN_HOT static __m256i weigh(__m256i sum, __m256i w) {
    if constexpr (narrow) return _mm256_madd_epi16(sum, w);  // the high words of both are 0
    return _mm256_mullo_epi32(sum, w);
  }

  template <bool narrow>
  BRAIN_HOT static __m256i cell(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                __m256i left, const rule& r) {
    const __m256i others = _mm256_cvtepu16_epi32(brain_lanes_others(at, j));
    const __m128i cur = brain_lanes_bytes(here + BRAIN_LANES * j);
    const __m128i was = brain_lanes_bytes(old + BRAIN_LANES * j);
    __m256i own;
    if constexpr (narrow) {
      own = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cur, was)), r.pair);
    } else {
      own = _mm256_sub_epi32(_mm256_mullo_epi32(r.self, _mm256_cvtepu8_epi32(cur)),
                             _mm256_mullo_epi32(r.m, _mm256_cvtepu8_epi32(was)));
    }
    __m256i value = _mm256_add_epi32(_mm256_add_epi32(own, weigh<narrow>(others, r.w)), weigh<narrow>(left, r.w));
    value = _mm256_and_si256(_mm256_srai_epi32(value, 10), _mm256_set1_epi32(255));
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(here + BRAIN_LANES * j), _mm_packus_epi16(words, words));
    return value;
  }

  // The new value of one cell from its own part, the other five neighbours' sum and
  // the new value of the cell before. Weighed: the others' sum is multiplied by w before
  // the chain needs it, so that the chain is a multiply, an add, a shift and a mask.
  template <bool narrow>
  BRAIN_HOT static __m256i chain(__m256i own, __m256i others, __m256i left, const rule& r) {
    const __m256i value = _mm256_add_epi32(_mm256_add_epi32(own, weigh<narrow>(others, r.w)), weigh<narrow>(left, r.w));
    return _mm256_and_si256(_mm256_srai_epi32(value, 10), _mm256_set1_epi32(255));
  }

  BRAIN_HOT static __m256i words2(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }

  // Cells j and j + 1 at once: every load of 16 bytes takes a stream's two cells, one
  // widening gives both cells' sums in words, and the two results go out packed in one
  // store. Cell j + 1 needs nothing cell j writes but its new value, which it has in a
  // register, so the store can wait: the shuffles per cell drop by a third.
  template <bool narrow>
  BRAIN_HOT static __m256i cell2(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                 __m256i left, const rule& r) {
    const uint32_t b = BRAIN_LANES * j;
    const __m256i sums =
        _mm256_add_epi16(_mm256_add_epi16(words2(at[0] + b), words2(at[1] + b)),
                         _mm256_add_epi16(_mm256_add_epi16(words2(at[2] + b), words2(at[3] + b)), words2(at[4] + b)));
    const __m256i others0 = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(sums));
    const __m256i others1 = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(sums, 1));
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + b));
    const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old + b));
    __m256i own0, own1;
    if constexpr (narrow) {
      own0 = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cur, was)), r.pair);
      own1 = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(cur, was)), r.pair);
    } else {
      own0 = _mm256_sub_epi32(_mm256_mullo_epi32(r.self, _mm256_cvtepu8_epi32(cur)),
                              _mm256_mullo_epi32(r.m, _mm256_cvtepu8_epi32(was)));
      own1 = _mm256_sub_epi32(_mm256_mullo_epi32(r.self, _mm256_cvtepu8_epi32(_mm_srli_si128(cur, 8))),
                              _mm256_mullo_epi32(r.m, _mm256_cvtepu8_epi32(_mm_srli_si128(was, 8))));
    }
    const __m256i value0 = chain<narrow>(own0, others0, left, r);
    const __m256i value1 = chain<narrow>(own1, others1, value0, r);
    // Words: lanes 0 .. 3 of both cells in the low half, 4 .. 7 in the high; bytes
    // likewise; then the four double words into cell order.
    const __m256i words = _mm256_packus_epi32(value0, value1);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m256i cells = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(here + b), _mm256_castsi256_si128(cells));
    return value1;
  }

  // Thirty-two cells of eight cubes (rows of 32 bytes) into lane order: 256 bytes, cell
  // by cell. Three rounds of byte, word and double-word interleaving work on both
  // 128-bit halves at once, cells 0 .. 15 in the low half and 16 .. 31 in the high.
  BRAIN_AVX2 static void in(uint8_t* const* rows, uint32_t at, uint8_t* out) {
    __m256i r[8], a[8], b[8];
    for (int k = 0; k < 8; k++) r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + at));
    for (int k = 0; k < 8; k += 2) {
      a[k] = _mm256_unpacklo_epi8(r[k], r[k + 1]);      // cells 0 .. 7 of lanes k, k + 1
      a[k + 1] = _mm256_unpackhi_epi8(r[k], r[k + 1]);  // cells 8 .. 15
    }
    for (int o = 0; o < 8; o += 4) {                     // lanes 0 .. 3, then 4 .. 7
      b[o] = _mm256_unpacklo_epi16(a[o], a[o + 2]);      // cells 0 .. 3 of four lanes
      b[o + 1] = _mm256_unpackhi_epi16(a[o], a[o + 2]);  // cells 4 .. 7
      b[o + 2] = _mm256_unpacklo_epi16(a[o + 1], a[o + 3]);
      b[o + 3] = _mm256_unpackhi_epi16(a[o + 1], a[o + 3]);
    }
    __m256i* dst = reinterpret_cast<__m256i*>(out);
    for (int q = 0; q < 4; q++) {  // cells 4q .. 4q + 3 of all eight lanes, in both halves
      const __m256i low = _mm256_unpacklo_epi32(b[q], b[q + 4]);
      const __m256i high = _mm256_unpackhi_epi32(b[q], b[q + 4]);
      _mm256_storeu_si256(dst + q, _mm256_permute2x128_si256(low, high, 0x20));
      _mm256_storeu_si256(dst + 4 + q, _mm256_permute2x128_si256(low, high, 0x31));
    }
  }

  // The inverse: 256 bytes in lane order back into thirty-two cells of each of eight
  // rows. Every two cells become eight words (lane k: the two cells), and an 8 x 8
  // transpose of words gathers each lane's cells; again both halves at once.
  BRAIN_AVX2 static void out(const uint8_t* in, uint8_t* const* rows, uint32_t at) {
    const __m256i by_lane = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                                             0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    const __m128i* src = reinterpret_cast<const __m128i*>(in);
    __m256i x[8], t[8], u[8];
    for (int j = 0; j < 8; j++) {  // cells 2j, 2j + 1 low and 16 + 2j, 17 + 2j high
      const __m256i pair =
          _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(src + j)), _mm_loadu_si128(src + 8 + j), 1);
      x[j] = _mm256_shuffle_epi8(pair, by_lane);
    }
    for (int j = 0; j < 8; j += 2) {
      t[j] = _mm256_unpacklo_epi16(x[j], x[j + 1]);
      t[j + 1] = _mm256_unpackhi_epi16(x[j], x[j + 1]);
    }
    for (int o = 0; o < 8; o += 4) {
      u[o] = _mm256_unpacklo_epi32(t[o], t[o + 2]);
      u[o + 1] = _mm256_unpackhi_epi32(t[o], t[o + 2]);
      u[o + 2] = _mm256_unpacklo_epi32(t[o + 1], t[o + 3]);
      u[o + 3] = _mm256_unpackhi_epi32(t[o + 1], t[o + 3]);
    }
    for (int q = 0; q < 4; q++) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[2 * q] + at), _mm256_unpacklo_epi64(u[q], u[q + 4]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[2 * q + 1] + at), _mm256_unpackhi_epi64(u[q], u[q + 4]));
    }
  }
  static constexpr uint32_t SPAN = 32;
  static constexpr uint32_t LANES = 8;
};

// ---- The four-lane form: one 128-bit register, a window of 4 bytes a cell. A group of
// four costs well over half a group of eight (the chain from cell to cell binds it, not
// the vector units), so the pass takes it only to fill out its last round of groups.

struct brain_form_quad {
  using lanes = __m128i;
  struct rule {
    __m128i w, self, m, pair, w14;  // w14: w times 2^14
  };

  BRAIN_HOT static __m128i words(const int32_t* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); }
  BRAIN_AVX2 static rule make(const brain_lanes_triples& t) {
    return {words(t.w), words(t.self), words(t.m), words(t.pair), _mm_slli_epi32(words(t.w), 14)};
  }
  BRAIN_HOT static __m128i four(const uint8_t* p) {
    int32_t v;
    __builtin_memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  }
  BRAIN_HOT static __m128i load(const uint8_t* p) { return _mm_cvtepu8_epi32(four(p)); }

  template <bool narrow>
  BRAIN_HOT static __m128i weigh(__m128i sum, __m128i w) {
    if constexpr (narrow) return _mm_madd_epi16(sum, w);  // the high words of both are 0
    return _mm_mullo_epi32(sum, w);
  }
  BRAIN_HOT static __m128i own_wide(__m128i cur, __m128i was, const rule& r) {
    return _mm_sub_epi32(_mm_mullo_epi32(_mm_cvtepu8_epi32(cur), r.self), _mm_mullo_epi32(_mm_cvtepu8_epi32(was), r.m));
  }
  // The chain carries every sum times 2^14, modulo 2^32: bits 10 .. 17 of the exact sum
  // (which fits 32 bits) are then bits 24 .. 31, and one shift gives the new cell where
  // an arithmetic shift and a mask would be two. The chain is a multiply, an add and a
  // shift; the sum of the rest is formed and scaled off it.
  template <bool narrow>
  BRAIN_HOT static __m128i chain(__m128i own, __m128i others, __m128i left, const rule& r) {
    const __m128i rest = _mm_slli_epi32(_mm_add_epi32(own, weigh<narrow>(others, r.w)), 14);
    return _mm_srli_epi32(_mm_add_epi32(rest, _mm_mullo_epi32(left, r.w14)), 24);
  }

  template <bool narrow>
  BRAIN_HOT static __m128i cell(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                __m128i left, const rule& r) {
    const uint32_t b = LANES * j;
    const __m128i others =
        _mm_add_epi32(_mm_add_epi32(load(at[0] + b), load(at[1] + b)),
                      _mm_add_epi32(_mm_add_epi32(load(at[2] + b), load(at[3] + b)), load(at[4] + b)));
    const __m128i cur = four(here + b), was = four(old + b);
    const __m128i own =
        narrow ? _mm_madd_epi16(_mm_cvtepu8_epi16(_mm_unpacklo_epi8(cur, was)), r.pair) : own_wide(cur, was, r);
    const __m128i value = chain<narrow>(own, others, left, r);
    const __m128i words = _mm_packus_epi32(value, value);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    __builtin_memcpy(here + b, &bytes, 4);
    return value;
  }

  // Cells j and j + 1 from 8-byte loads: the two cells' neighbour sums in the words of
  // one register, their (cur, old) pairs in the bytes of another, one 8-byte store.
  template <bool narrow>
  BRAIN_HOT static __m128i cell2(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                 __m128i left, const rule& r) {
    const uint32_t b = LANES * j;
    const __m128i zero = _mm_setzero_si128();
    const __m128i sums =
        _mm_add_epi16(_mm_add_epi16(brain_lanes_words(at[0] + b), brain_lanes_words(at[1] + b)),
                      _mm_add_epi16(_mm_add_epi16(brain_lanes_words(at[2] + b), brain_lanes_words(at[3] + b)),
                                    brain_lanes_words(at[4] + b)));
    const __m128i cur = brain_lanes_bytes(here + b), was = brain_lanes_bytes(old + b);
    __m128i own0, own1;
    if constexpr (narrow) {
      const __m128i pairs = _mm_unpacklo_epi8(cur, was);
      own0 = _mm_madd_epi16(_mm_cvtepu8_epi16(pairs), r.pair);
      own1 = _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), r.pair);
    } else {
      own0 = own_wide(cur, was, r);
      own1 = own_wide(_mm_srli_si128(cur, 4), _mm_srli_si128(was, 4), r);
    }
    const __m128i value0 = chain<narrow>(own0, _mm_cvtepu16_epi32(sums), left, r);
    const __m128i value1 = chain<narrow>(own1, _mm_unpackhi_epi16(sums, zero), value0, r);
    const __m128i words = _mm_packus_epi32(value0, value1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(here + b), _mm_packus_epi16(words, words));
    return value1;
  }

  BRAIN_AVX2 static void in(uint8_t* const* rows, uint32_t at, uint8_t* out) { brain_rows_in<4>(rows, at, out); }
  BRAIN_AVX2 static void out(const uint8_t* in, uint8_t* const* rows, uint32_t at) { brain_rows_out<4>(in, rows, at); }
  static constexpr uint32_t SPAN = 16;
  static constexpr uint32_t LANES = 4;
};

#endif  // BRAIN_X86

#ifdef BRAIN_WASM
// ---- The WebAssembly form: eight lanes in two 128-bit registers, lanes 0 .. 3 in
// `low` and 4 .. 7 in `high` as in the 128-bit form of x86, but weighed: the other five
// neighbours' sum is multiplied by w off the chain, as the 256-bit form does. SIMD128
// has the operations of both but the cross-half ones, so the form is theirs, written
// with its names; its 16-bit multiplies of narrow triples are dot products.

struct brain_v2 {
  v128_t low, high;
};

struct brain_form_simd {
  using lanes = brain_v2;
  struct rule {
    brain_v2 w, self, m, pair;
  };

  BRAIN_HOT static brain_v2 words(const int32_t* v) { return {wasm_v128_load(v), wasm_v128_load(v + 4)}; }
  static rule make(const brain_lanes_triples& t) { return {words(t.w), words(t.self), words(t.m), words(t.pair)}; }
  BRAIN_HOT static brain_v2 widen(v128_t w16) {
    return {wasm_u32x4_extend_low_u16x8(w16), wasm_u32x4_extend_high_u16x8(w16)};
  }
  BRAIN_HOT static brain_v2 load(const uint8_t* p) { return widen(wasm_u16x8_load8x8(p)); }

  // The sum of the five other neighbours of cell j, eight 16-bit words (at most 1275).
  BRAIN_HOT static v128_t others(const uint8_t* const at[BRAIN_STREAMS], uint32_t j) {
    const uint32_t b = BRAIN_LANES * j;
    return wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_load8x8(at[0] + b), wasm_u16x8_load8x8(at[1] + b)),
                          wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_load8x8(at[2] + b), wasm_u16x8_load8x8(at[3] + b)),
                                         wasm_u16x8_load8x8(at[4] + b)));
  }

  // (s + m) cur - m old of every lane: for the 16-bit multiplies from the 16 bytes of
  // (cur, old) pairs, lane by lane; for the 32-bit ones from the cells' low 8 bytes.
  BRAIN_HOT static brain_v2 own_pairs(v128_t pairs, const rule& r) {
    return {wasm_i32x4_dot_i16x8(wasm_u16x8_extend_low_u8x16(pairs), r.pair.low),
            wasm_i32x4_dot_i16x8(wasm_u16x8_extend_high_u8x16(pairs), r.pair.high)};
  }
  BRAIN_HOT static brain_v2 own_wide(v128_t cur, v128_t was, const rule& r) {
    const brain_v2 c = widen(wasm_u16x8_extend_low_u8x16(cur)), d = widen(wasm_u16x8_extend_low_u8x16(was));
    return {wasm_i32x4_sub(wasm_i32x4_mul(c.low, r.self.low), wasm_i32x4_mul(d.low, r.m.low)),
            wasm_i32x4_sub(wasm_i32x4_mul(c.high, r.self.high), wasm_i32x4_mul(d.high, r.m.high))};
  }

  // w times a sum below 32768, every lane.
  template <bool narrow>
  BRAIN_HOT static v128_t weigh(v128_t sum, v128_t w) {
    if constexpr (narrow) return wasm_i32x4_dot_i16x8(sum, w);  // the high words of both are 0
    return wasm_i32x4_mul(sum, w);
  }

  // The new values of a cell from its own part, the other five neighbours' sums (eight
  // words) and the new values of the cell before.
  template <bool narrow>
  BRAIN_HOT static brain_v2 chain(const brain_v2& own, v128_t sums, brain_v2 left, const rule& r) {
    const brain_v2 rest = widen(sums);
    const v128_t low =
        wasm_i32x4_add(wasm_i32x4_add(own.low, weigh<narrow>(rest.low, r.w.low)), weigh<narrow>(left.low, r.w.low));
    const v128_t high = wasm_i32x4_add(wasm_i32x4_add(own.high, weigh<narrow>(rest.high, r.w.high)),
                                       weigh<narrow>(left.high, r.w.high));
    const v128_t mask = wasm_i32x4_splat(255);
    return {wasm_v128_and(wasm_i32x4_shr(low, 10), mask), wasm_v128_and(wasm_i32x4_shr(high, 10), mask)};
  }

  // One cell of every lane; `at` are the streams (see brain_lanes_steps), j the cell
  // within the run. `left` carries the new values of cell i - 1 (0 .. 255).
  template <bool narrow>
  BRAIN_HOT static brain_v2 cell(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                 brain_v2 left, const rule& r) {
    const v128_t cur = wasm_v128_load64_zero(here + BRAIN_LANES * j);
    const v128_t was = wasm_v128_load64_zero(old + BRAIN_LANES * j);
    const brain_v2 own = narrow ? own_pairs(brain_bytes_low(cur, was), r) : own_wide(cur, was, r);
    const brain_v2 value = chain<narrow>(own, others(at, j), left, r);
    const v128_t words = wasm_u16x8_narrow_i32x4(value.low, value.high);
    wasm_v128_store64_lane(here + BRAIN_LANES * j, wasm_u8x16_narrow_i16x8(words, words), 0);
    return value;
  }

  // Cells j and j + 1 at once: each load of 16 bytes takes a stream's two cells and
  // both results go out in one store (cell j + 1 needs nothing cell j writes but its
  // new value, which it has in a register).
  template <bool narrow>
  BRAIN_HOT static brain_v2 cell2(const uint8_t* const at[BRAIN_STREAMS], uint8_t* here, const uint8_t* old, uint32_t j,
                                  brain_v2 left, const rule& r) {
    const uint32_t b = BRAIN_LANES * j;
    v128_t x[5];
    for (int s = 0; s < 5; s++) x[s] = wasm_v128_load(at[s] + b);
    const v128_t sums0 = wasm_i16x8_add(
        wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(x[0]), wasm_u16x8_extend_low_u8x16(x[1])),
        wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(x[2]), wasm_u16x8_extend_low_u8x16(x[3])),
                       wasm_u16x8_extend_low_u8x16(x[4])));
    const v128_t sums1 = wasm_i16x8_add(
        wasm_i16x8_add(wasm_u16x8_extend_high_u8x16(x[0]), wasm_u16x8_extend_high_u8x16(x[1])),
        wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_extend_high_u8x16(x[2]), wasm_u16x8_extend_high_u8x16(x[3])),
                       wasm_u16x8_extend_high_u8x16(x[4])));
    const v128_t cur = wasm_v128_load(here + b);
    const v128_t was = wasm_v128_load(old + b);
    brain_v2 own0, own1;
    if constexpr (narrow) {
      own0 = own_pairs(brain_bytes_low(cur, was), r);
      own1 = own_pairs(brain_bytes_high(cur, was), r);
    } else {
      own0 = own_wide(cur, was, r);
      own1 = own_wide(wasm_i64x2_shuffle(cur, cur, 1, 1), wasm_i64x2_shuffle(was, was, 1, 1), r);
    }
    const brain_v2 value0 = chain<narrow>(own0, sums0, left, r);
    const brain_v2 value1 = chain<narrow>(own1, sums1, value0, r);
    wasm_v128_store(here + b, wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(value0.low, value0.high),
                                                      wasm_u16x8_narrow_i32x4(value1.low, value1.high)));
    return value1;
  }

  static void in(uint8_t* const* rows, uint32_t at, uint8_t* out) { brain_rows_in<8>(rows, at, out); }
  static void out(const uint8_t* in, uint8_t* const* rows, uint32_t at) { brain_rows_out<8>(in, rows, at); }
  static constexpr uint32_t SPAN = 16;  // cells a transposer call moves
  static constexpr uint32_t LANES = 8;
};
#endif  // BRAIN_WASM

#endif  // BRAIN_X86 || BRAIN_WASM

}  // namespace

// See docs/performance.md for the figures behind the choice: on the processors that
// split 256-bit operations the 128-bit form needs about a seventh fewer operations a
// cell (no operation crosses register halves, which costs them up to eight) and the
// folded chain a third fewer multiplies, all of which go to one unit there; elsewhere
// the 256-bit form with the short chain was the fastest measured.
brain_path brain_lanes_for(bool avx2, bool avx512, uint32_t family, uint32_t model) {
  if (!avx2) return brain_path::plain;
  if ((family == 23 && model < 0x30) || family == 24) return brain_path::folded_128;
  if (avx512 && family == 26) return brain_path::weighed_512;
  return brain_path::weighed_256;
}

const char* brain_lanes_name(brain_path path) {
  static constexpr const char* names[BRAIN_PATHS] = {"plain",    "folded_128", "weighed_256",
                                                     "quad_128", "simd_128",   "weighed_512"};
  return names[static_cast<uint32_t>(path)];
}

// The WebAssembly form runs only in a WebAssembly build, the x86 forms only on x86.
bool brain_lanes_supports(brain_path path) {
  if (path == brain_path::plain) return true;
#ifdef BRAIN_WASM
  return path == brain_path::simd_128;
#else
  if (path == brain_path::weighed_512) return brain_lanes_avx512();
  return path != brain_path::simd_128 && brain_lanes_avx2();
#endif
}

// Asked anew each time (a world asks once, when it is made), so nothing is kept.
brain_path brain_lanes_best() {
#ifdef BRAIN_WASM
  return brain_path::simd_128;
#else
  uint32_t family = 0, model = 0;
  brain_lanes_processor(&family, &model);
  return brain_lanes_for(brain_lanes_avx2(), brain_lanes_avx512(), family, model);
#endif
}

bool brain_lanes_available() { return brain_lanes_best() != brain_path::plain; }

void brain_lanes_processor(uint32_t* family, uint32_t* model) {
  *family = 0;
  *model = 0;
#ifdef BRAIN_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return;
  const uint32_t base = (a >> 8) & 15;
  *family = base == 15 ? base + ((a >> 20) & 255) : base;
  *model = ((a >> 4) & 15) | (base == 15 || base == 6 ? ((a >> 16) & 15) << 4 : 0);
#endif
}

uint32_t brain_lanes_most(brain_path path) {
  if (path == brain_path::quad_128) return BRAIN_QUAD;
  return path == brain_path::weighed_512 ? BRAIN_LANES_WIDE : BRAIN_LANES;
}

void brain_lanes_cycle(brain_path path, uint8_t* const* current, uint8_t* const* previous,
                       const uint16_t (*coefficients)[3], uint32_t count, uint8_t* scratch) {
#ifdef BRAIN_X86
  switch (path) {
    case brain_path::plain: break;
    case brain_path::folded_128:
      return brain_lanes_form<brain_form_128>(current, previous, coefficients, count, scratch);
    case brain_path::weighed_256:
      return brain_lanes_form<brain_form_256>(current, previous, coefficients, count, scratch);
    case brain_path::quad_128:
      return brain_lanes_form<brain_form_quad>(current, previous, coefficients, count, scratch);
    case brain_path::simd_128: break;
    case brain_path::weighed_512:
#ifdef ZELVO_BRAIN_512
      return brain_lanes_cycle_512(current, previous, coefficients, count, scratch);
#else
      break;
#endif
  }
#endif
#ifdef BRAIN_WASM
  if (path == brain_path::simd_128)
    return brain_lanes_form<brain_form_simd>(current, previous, coefficients, count, scratch);
#endif
  (void)scratch;
  for (uint32_t k = 0; k < count; k++) brain_cycle(current[k], previous[k], coefficients[k]);
}
