/*
 * Measures the throughput of the program's own SHA-1 and MD5 classes, with OpenSSL's SHA-1 as the
 * reference, on inputs of 100 and 65536 bytes. Every iteration makes one complete digest, from
 * initialising to the final bytes, on an object created before the loop.
 */
#include "dcpcrypt/DCPmd5.h"
#include "dcpcrypt/DCPsha1.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

namespace {

// Our SHA-1 against OpenSSL's EVP digest, on a short item and on a large buffer.
template <typename THash>
void BM_Framework(benchmark::State& state) {
  const std::string data(static_cast<size_t>(state.range(0)), 'x');
  // Sized for SHA-1; an MD5 digest fills only the first 16 bytes.
  unsigned char digest[20];
  THash hash;
  for (auto _ : state) {
    hash.Init();
    hash.Update(data.data(), static_cast<uint32_t>(data.size()));
    hash.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EvpSha1(benchmark::State& state) {
  const std::string data(static_cast<size_t>(state.range(0)), 'x');
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Allocated once outside the loop, so the timing covers the digest and not the context's
  // allocation.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, digest, &size);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_TEMPLATE(BM_Framework, DCPsha1::TDCP_sha1)->Arg(100)->Arg(65536);
BENCHMARK(BM_EvpSha1)->Arg(100)->Arg(65536);
BENCHMARK_TEMPLATE(BM_Framework, DCPmd5::TDCP_md5)->Arg(100)->Arg(65536);

}  // namespace
