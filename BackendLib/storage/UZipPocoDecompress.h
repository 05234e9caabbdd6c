#pragma once

#include "UStreams.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The largest entry that Decompress hands over, in bytes. It holds each entry in
// memory so that the checksum is checked first; without a bound a few hundred
// kilobytes of archive could make it hold gigabytes.
extern std::atomic<int64_t> ZipEntrySizeLimit;

// Extracts a whole archive, read forwards from a stream the caller keeps, below
// folder. Entry names that would leave the folder (absolute, drive letters,
// "..", "~"), entries with a bad checksum or size and damaged or incomplete
// archives fail the whole extraction with "Zip: " + the reason; the files are
// staged first, so a failure leaves nothing new behind, and nothing is ever
// written through a link.
void ExtractZip(TStream& stream, const std::string& folder);

// Hands every file entry of an archive, in archive order, to the entry function
// as a stream, without touching the disk. An entry is checked (name, size and
// checksum) before the function sees its data; the function must read it to
// the end. The same archives as for ExtractZip fail, and entries larger than
// ZipEntrySizeLimit. The whole archive is processed by the constructor.
class Decompress {
 public:
  using TEntryFunction = std::function<void(const std::string& name, TStream* stream)>;
  struct impl_t;

  Decompress(TStream& stream, TEntryFunction entryFunction);
  ~Decompress();

 private:
  std::unique_ptr<impl_t> FImpl;
};

namespace detail {

// Gives the zip reader the short backward seeks it needs over a forward-only
// stream: the last 16 KiB read are kept and can be handed out again.
class TLimitedSeekStream : public TStream {
 public:
  static constexpr int64_t HistorySize = 16384;

  explicit TLimitedSeekStream(TStream& stream);
  ~TLimitedSeekStream() override;

  int64_t Read(void* buffer, uint64_t count) override;
  // Only backward relative seeks inside the history; anything else throws
  // "TLimitedSeekStream::Seek invalid".
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Write(const void* buffer, uint64_t count) override;

 private:
  void Remember(const uint8_t* bytes, int64_t count);

  std::unique_ptr<TStream> FInner;
  std::vector<uint8_t> FHistory;
  int64_t FFilled = 0;
  int64_t FPosition = 0;
  int64_t FPending = 0;
};

}  // namespace detail

}  // namespace DudizezAzevoz
