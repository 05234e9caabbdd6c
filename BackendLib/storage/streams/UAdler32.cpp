#include "storage/streams/UAdler32.h"

#include <zlib.h>

#include <immintrin.h>

#include <algorithm>

namespace DudizezAzevoz {

namespace {

constexpr uint32_t Base = 65521;
// zlib's bound: the most bytes after which the sums, taken modulo Base before, still fit 32 bits.
constexpr size_t MaxBytesBeforeModulo = 5552;
constexpr size_t Step = 32;

// Per run of up to MaxBytesBeforeModulo bytes, in whole steps: eight lanes add up the bytes (s1),
// their sums before each step (to be multiplied by the step, 32), and the bytes weighted 32 down
// to 1 by their place in the step (s2).
__attribute__((target("avx2"))) uint32_t Adler32Avx2(uint32_t adler, const uint8_t* data, size_t size) {
  uint64_t s1 = adler & 0xFFFF;
  uint64_t s2 = adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (size >= Step) {
    size_t steps = std::min(size, MaxBytesBeforeModulo) / Step;
    size -= steps * Step;
    s2 += s1 * steps * Step;
    __m256i sum1 = zero;
    __m256i sum1BeforeSteps = zero;
    __m256i sum2 = zero;
    do {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
      sum1BeforeSteps = _mm256_add_epi32(sum1BeforeSteps, sum1);
      sum1 = _mm256_add_epi32(sum1, _mm256_sad_epu8(bytes, zero));
      sum2 = _mm256_add_epi32(sum2, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
      data += Step;
    } while (--steps > 0);
    sum2 = _mm256_add_epi32(sum2, _mm256_slli_epi32(sum1BeforeSteps, 5));
    alignas(32) uint32_t lanes1[8];
    alignas(32) uint32_t lanes2[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes1), sum1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes2), sum2);
    // Each lane fits 32 bits; their total may not.
    for (int lane = 0; lane < 8; ++lane) {
      s1 += lanes1[lane];
      s2 += lanes2[lane];
    }
    s1 %= Base;
    s2 %= Base;
  }
  while (size > 0) {
    s1 += *data++;
    s2 += s1;
    --size;
  }
  return static_cast<uint32_t>((s2 % Base) << 16 | (s1 % Base));
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
  if (HasAvx2()) return Adler32Avx2(adler, data, size);
  return static_cast<uint32_t>(adler32_z(adler, data, size));
}

}  // namespace DudizezAzevoz
