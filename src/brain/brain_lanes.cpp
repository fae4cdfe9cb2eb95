// AVX2 form of the brain step for eight cubes in lockstep. The cubes are transposed,
// a run at a time, into a sliding window in lane order (8 bytes a cell, byte k the
// cell of lane k), stepped there with the scalar rule in 32-bit lanes, and transposed
// back; the previous cube of every brain becomes its current cube as it was, which
// is exactly what the scalar step leaves there.
#include "brain/brain_lanes.h"

#include <immintrin.h>

#define BRAIN_AVX2 __attribute__((target("avx2")))

bool brain_lanes_available() { return __builtin_cpu_supports("avx2"); }

namespace {

// Thirty-two cells of eight cubes (rows of 32 bytes) into lane order: 256 bytes, cell
// by cell. Three rounds of byte, word and double-word interleaving work on both
// 128-bit halves at once, cells 0 .. 15 in the low half and 16 .. 31 in the high.
BRAIN_AVX2 inline void brain_lanes_in(uint8_t* const rows[8], uint32_t at, uint8_t* out) {
  __m256i r[8], a[8], b[8];
  for (int k = 0; k < 8; k++) r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + at));
  for (int k = 0; k < 8; k += 2) {
    a[k] = _mm256_unpacklo_epi8(r[k], r[k + 1]);      // cells 0 .. 7 of lanes k, k + 1
    a[k + 1] = _mm256_unpackhi_epi8(r[k], r[k + 1]);  // cells 8 .. 15
  }
  for (int o = 0; o < 8; o += 4) {  // lanes 0 .. 3, then 4 .. 7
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
BRAIN_AVX2 inline void brain_lanes_out(const uint8_t* in, uint8_t* const rows[8], uint32_t at) {
  const __m256i by_lane = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                                           0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  const __m128i* src = reinterpret_cast<const __m128i*>(in);
  __m256i x[8], t[8], u[8];
  for (int j = 0; j < 8; j++) {  // cells 2j, 2j + 1 low and 16 + 2j, 17 + 2j high
    const __m256i pair = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(src + j)),
                                                 _mm_loadu_si128(src + 8 + j), 1);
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

// The eight triples, lane by lane, as the scalar step forms them: w, s + m, m. When
// every lane's w, s + m and m fit in 15 bits (the newborn and display triples do) the
// step multiplies 16-bit pairs: (cur, old) by (s + m, -m) in one instruction, w by a
// neighbour sum below 32768 in another; otherwise it multiplies 32-bit lanes. Both give
// the scalar step's exact sums.
struct brain_lanes_rule {
  __m256i w;
  __m256i self;
  __m256i m;
  __m256i pair;  // per lane the words (s + m, -m), for the 16-bit form
};

BRAIN_AVX2 inline __m256i brain_lanes_words(const int32_t* lanes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
}

BRAIN_AVX2 inline __m256i brain_lanes_load(const uint8_t* cube, uint32_t i) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cube + BRAIN_LANES * i)));
}

// (s + m) cur - m old of every lane.
template <bool narrow>
BRAIN_AVX2 inline __m256i brain_lanes_own(const uint8_t* cube, const uint8_t* old, uint32_t i, uint32_t j,
                                          const brain_lanes_rule& r) {
  const __m128i cur = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cube + BRAIN_LANES * i));
  const __m128i was = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(old + BRAIN_LANES * j));
  if constexpr (narrow) {
    return _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cur, was)), r.pair);
  } else {
    return _mm256_sub_epi32(_mm256_mullo_epi32(r.self, _mm256_cvtepu8_epi32(cur)),
                            _mm256_mullo_epi32(r.m, _mm256_cvtepu8_epi32(was)));
  }
}

// w times a sum below 32768, every lane.
template <bool narrow>
BRAIN_AVX2 inline __m256i brain_lanes_weigh(__m256i sum, const brain_lanes_rule& r) {
  if constexpr (narrow) {
    return _mm256_madd_epi16(sum, r.w);  // the high words of both are 0
  } else {
    return _mm256_mullo_epi32(sum, r.w);
  }
}

// Cell i of every lane (slot k of the window, j within the run, whose previous values
// are in `old`); the neighbours are given by their window slots. `left` carries the
// new values of cell i - 1 (0 .. 255) along the chain and is returned for cell i + 1.
// Only the multiply of `left`, the add, the shift and the mask lie on that chain.
template <bool narrow>
BRAIN_AVX2 inline __m256i brain_lanes_cell(uint8_t* window, const uint8_t* old, uint32_t k, uint32_t j,
                                           uint32_t down32, uint32_t down1024, uint32_t up1, uint32_t up32,
                                           uint32_t up1024, __m256i left, const brain_lanes_rule& r) {
  const __m256i others = _mm256_add_epi32(
      _mm256_add_epi32(brain_lanes_load(window, down32), brain_lanes_load(window, down1024)),
      _mm256_add_epi32(_mm256_add_epi32(brain_lanes_load(window, up1), brain_lanes_load(window, up32)),
                       brain_lanes_load(window, up1024)));
  const __m256i partial =
      _mm256_add_epi32(brain_lanes_own<narrow>(window, old, k, j, r), brain_lanes_weigh<narrow>(others, r));
  const __m256i value = _mm256_and_si256(
      _mm256_srai_epi32(_mm256_add_epi32(partial, brain_lanes_weigh<narrow>(left, r)), 10), _mm256_set1_epi32(255));
  // Eight 32-bit values 0 .. 255 packed to eight bytes: lanes 0 .. 3 land in double
  // word 0, lanes 4 .. 7 in double word 4.
  const __m256i words = _mm256_packus_epi32(value, value);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m256i packed = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(window + BRAIN_LANES * k), _mm256_castsi256_si128(packed));
  return value;
}

// A run of cells: at most one cache line of every brain's rows. Runs start where the
// rows of lane 0 start a cache line (cell `align` modulo 64), so that whole runs read
// and write whole lines; the first and the last run of the ring are the two shorter
// pieces left over. The brains of the work allocation lie 64 KiB apart, so all lanes
// share that alignment; lanes that do not are stepped alike, only slower.
constexpr uint32_t BRAIN_RUN = 64;
constexpr uint32_t BRAIN_SLOTS = BRAIN_LANES_WINDOW - 1;

// The end of the run that starts at cell `first`: the next cell where a line starts,
// but not beyond `end`.
inline uint32_t brain_lanes_run_end(uint32_t first, uint32_t end, uint32_t align) {
  const uint32_t next = first + BRAIN_RUN - ((first - align) & (BRAIN_RUN - 1));
  return next < end ? next : end;
}

// Cells first .. first + count - 1 (one run) of eight rows into lane order at `lanes`,
// and back: whole runs through the transposers, the short ones cell by cell.
BRAIN_AVX2 inline void brain_lanes_take(uint8_t* const rows[8], uint32_t first, uint32_t count, uint8_t* lanes) {
  if (count == BRAIN_RUN) {
    brain_lanes_in(rows, first, lanes);
    brain_lanes_in(rows, first + 32, lanes + BRAIN_LANES * 32);
    return;
  }
  for (uint32_t q = 0; q < count; q++)
    for (uint32_t k = 0; k < BRAIN_LANES; k++) lanes[BRAIN_LANES * q + k] = rows[k][first + q];
}

BRAIN_AVX2 inline void brain_lanes_give(const uint8_t* lanes, uint8_t* const rows[8], uint32_t first,
                                        uint32_t count) {
  if (count == BRAIN_RUN) {
    brain_lanes_out(lanes, rows, first);
    brain_lanes_out(lanes + BRAIN_LANES * 32, rows, first + 32);
    return;
  }
  for (uint32_t q = 0; q < count; q++)
    for (uint32_t k = 0; k < BRAIN_LANES; k++) rows[k][first + q] = lanes[BRAIN_LANES * q + k];
}

// The window holds cell c in slot (c - align) mod 4096, so that a run fills whole
// slots of the window too. As the cube's size is a multiple of the window's, the slot
// of a neighbour is its unwrapped index masked once: the ends of the ring need no
// loops of their own here.
template <bool narrow>
BRAIN_AVX2 inline __m256i brain_lanes_run(uint8_t* window, const uint8_t* old, uint32_t first, uint32_t count,
                                          uint32_t align, __m256i left, const brain_lanes_rule& r) {
  for (uint32_t j = 0; j < count; j++) {
    const uint32_t u = first + j - align;
    left = brain_lanes_cell<narrow>(window, old, u & BRAIN_SLOTS, j, (u - 32) & BRAIN_SLOTS,
                                    (u - 1024) & BRAIN_SLOTS, (u + 1) & BRAIN_SLOTS, (u + 32) & BRAIN_SLOTS,
                                    (u + 1024) & BRAIN_SLOTS, left, r);
  }
  return left;
}

// Cells first .. first + count - 1 of the current cubes, taken around the ring, into
// their window slots, run by run.
BRAIN_AVX2 inline void brain_lanes_fetch(uint8_t* window, uint8_t* const current[8], uint32_t first, uint32_t count,
                                         uint32_t align) {
  while (count > 0) {
    first &= BRAIN_CUBE - 1;
    const uint32_t end = brain_lanes_run_end(first, first + count < BRAIN_CUBE ? first + count : BRAIN_CUBE, align);
    brain_lanes_take(current, first, end - first, window + BRAIN_LANES * ((first - align) & BRAIN_SLOTS));
    count -= end - first;
    first = end;
  }
}

// While a run is stepped the window holds the cells from 1024 below its first to 1024
// above its last: the stepped ones below it with their new values, the rest as they
// stand. It starts with the last and the first 1024 cells; before each run the cells
// 1024 ahead come in, which near the end are the first cells again, stepped and written
// back long before. Then the previous cubes' run comes in, the run's current values go
// out from the window over it (as yet untouched), and the stepped run goes out as
// current. Every row is read and written next to the window, never twice from afar:
// the brains lie 64 KiB apart, so their rows share cache sets.
template <bool narrow>
BRAIN_AVX2 void brain_lanes_pass(uint8_t* window, uint8_t* const current[8], uint8_t* const previous[8],
                                 uint32_t align, const brain_lanes_rule& r) {
  brain_lanes_fetch(window, current, BRAIN_CUBE - 1024, 2048, align);
  alignas(32) uint8_t old[BRAIN_RUN * BRAIN_LANES];
  // Cell 0's i - 1 is the last cell, not yet stepped.
  __m256i left = brain_lanes_load(window, (BRAIN_CUBE - 1 - align) & BRAIN_SLOTS);
  for (uint32_t first = 0; first < BRAIN_CUBE;) {
    const uint32_t end = brain_lanes_run_end(first, BRAIN_CUBE, align);
    const uint32_t count = end - first;
    uint8_t* run = window + BRAIN_LANES * ((first - align) & BRAIN_SLOTS);
    brain_lanes_fetch(window, current, first + 1024, count, align);
    brain_lanes_take(previous, first, count, old);
    brain_lanes_give(run, previous, first, count);
    left = brain_lanes_run<narrow>(window, old, first, count, align, left, r);
    brain_lanes_give(run, current, first, count);
    first = end;
  }
}

}  // namespace

BRAIN_AVX2 void brain_lanes_cycle(uint8_t* const* brains, const uint16_t (*coefficients)[3], uint32_t count,
                                  uint8_t* scratch) {
  // The window starts a cache line; the zero cube, which unused lanes read and write,
  // shares lane 0's alignment.
  const uintptr_t start = reinterpret_cast<uintptr_t>(brains[0]);
  uint8_t* window = scratch + ((0u - reinterpret_cast<uintptr_t>(scratch)) & (BRAIN_RUN - 1));
  uint8_t* zeros = scratch + BRAIN_LANES_ZEROS;
  uint8_t* zero = zeros + ((start - reinterpret_cast<uintptr_t>(zeros)) & (BRAIN_RUN - 1));
  const uint32_t align = static_cast<uint32_t>(0u - start) & (BRAIN_RUN - 1);
  int32_t w[BRAIN_LANES] = {}, self[BRAIN_LANES] = {}, m[BRAIN_LANES] = {}, pair[BRAIN_LANES] = {};
  uint8_t* current[BRAIN_LANES];
  uint8_t* previous[BRAIN_LANES];
  bool narrow = true;
  for (uint32_t k = 0; k < BRAIN_LANES; k++) {
    current[k] = k < count ? brains[k] : zero;
    previous[k] = k < count ? brains[k] + BRAIN_CUBE : zero;
    if (k >= count) continue;
    w[k] = coefficients[k][0];
    self[k] = coefficients[k][1] + coefficients[k][2];
    m[k] = coefficients[k][2];
    pair[k] = static_cast<int32_t>(static_cast<uint32_t>(self[k]) | ((0u - static_cast<uint32_t>(m[k])) << 16));
    narrow = narrow && w[k] < 32768 && self[k] < 32768;  // m <= s + m
  }
  const brain_lanes_rule r{brain_lanes_words(w), brain_lanes_words(self), brain_lanes_words(m),
                           brain_lanes_words(pair)};
  if (narrow) {
    brain_lanes_pass<true>(window, current, previous, align, r);
  } else {
    brain_lanes_pass<false>(window, current, previous, align, r);
  }
}
