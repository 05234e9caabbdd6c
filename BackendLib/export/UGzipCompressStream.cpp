/*
 * Compresses everything written to it into gzip form and hands the result, block by block, to the
 * stream it owns. Write and Finish both feed Deflate, which drains zlib's output into the target.
 * Bytes already written may stay inside zlib until Finish, so the target holds a whole member only
 * after that call.
 */
#include "export/UGzipCompressStream.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "log/ULogging.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr size_t OutputBlock = 64 * 1024;
// zlib's window bits with 16 added: a gzip header and trailer instead of zlib's.
constexpr int GzipWindowBits = 15 + 16;

}  // namespace

struct TGzipCompressStream::TDeflater {
  z_stream z{};
  std::vector<Bytef> output = std::vector<Bytef>(OutputBlock);
  ~TDeflater() { deflateEnd(&z); }
};

TGzipCompressStream::TGzipCompressStream(std::unique_ptr<TStream> target)
    : FTarget(std::move(target)), FDeflater(std::make_unique<TDeflater>()) {
  if (!FTarget) throw lu::exception("Object is nullptr");
  if (deflateInit2(&FDeflater->z, Z_BEST_COMPRESSION, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw lu::exception("Gzip compression could not start");
  }
}

TGzipCompressStream::~TGzipCompressStream() {
  if (FFinished) return;
  try {
    Finish();
  } catch (const std::exception& e) {
    // A destructor cannot report; the caller who needs the result calls Finish.
    Log(std::string("Error: Gzip stream not finished: ") + e.what());
  }
}

int64_t TGzipCompressStream::Read(void*, uint64_t) { throw lu::exception("Read not supported on TGzipCompressStream"); }

void TGzipCompressStream::Deflate(int flush) {
  z_stream& z = FDeflater->z;
  for (;;) {
    z.next_out = FDeflater->output.data();
    z.avail_out = static_cast<uInt>(FDeflater->output.size());
    const int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) throw lu::exception("Gzip compression failed");
    const size_t produced = FDeflater->output.size() - z.avail_out;
    if (produced > 0) FTarget->WriteBuffer(FDeflater->output.data(), produced);
    // Without Z_FINISH, room left in the block means zlib has taken all the input, while a full
    // block may hide more output. The extra round may then give Z_BUF_ERROR with nothing produced,
    // which is no failure.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_out != 0) return;
  }
}

int64_t TGzipCompressStream::Write(const void* buffer, uint64_t count) {
  LU_ASSERT_MSG(!FFinished, "Write after Finish");
  z_stream& z = FDeflater->z;
  const auto* in = static_cast<const Bytef*>(buffer);
  uint64_t left = count;
  while (left > 0) {
    // avail_in is a uInt: where that has 32 bits, a count of 5 GiB goes in two steps.
    const uInt step = static_cast<uInt>(std::min<uint64_t>(left, std::numeric_limits<uInt>::max()));
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = step;
    Deflate(Z_NO_FLUSH);
    in += step;
    left -= step;
  }
  return static_cast<int64_t>(count);
}

void TGzipCompressStream::Finish() {
  if (FFinished) return;
  // Set before the work, so that after a failed Finish the destructor does not write to the target
  // again.
  FFinished = true;
  FDeflater->z.avail_in = 0;
  Deflate(Z_FINISH);
}

}  // namespace DudizezAzevoz
