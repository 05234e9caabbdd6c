#pragma once

#include "UStreams.h"

#include <cstdint>
#include <memory>

namespace DudizezAzevoz {

// Writes one gzip member of everything written to it into an owned stream. The member is
// complete after Finish, which reports every failure; a writer destroyed unfinished finishes then
// and can only log a failure. The member is compressed at the highest level; a null target throws
// "Object is nullptr".
class TGzipCompressStream : public TStream {
 public:
  explicit TGzipCompressStream(std::unique_ptr<TStream> target);
  ~TGzipCompressStream() override;
  TGzipCompressStream(const TGzipCompressStream&) = delete;
  TGzipCompressStream& operator=(const TGzipCompressStream&) = delete;

  // Throws "Read not supported on TGzipCompressStream".
  int64_t Read(void* buffer, uint64_t count) override;
  // After Finish a broken invariant; a failing target throws its error.
  int64_t Write(const void* buffer, uint64_t count) override;
  // Writes the end of the member; later calls do nothing.
  void Finish();

 private:
  void Deflate(int flush);

  std::unique_ptr<TStream> FTarget;
  struct TDeflater;
  std::unique_ptr<TDeflater> FDeflater;
  bool FFinished = false;
};

}  // namespace DudizezAzevoz
