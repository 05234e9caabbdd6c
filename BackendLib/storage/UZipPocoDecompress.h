#pragma once

#include "UStreams.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The largest entry that Decompress hands over, in bytes: a size in the entry's
// header above it is refused before the entry function is called, and the bytes
// the function reads are refused as soon as they grow beyond it. Without a bound
// a few hundred kilobytes of archive could make a caller take in gigabytes.
extern std::atomic<int64_t> ZipEntrySizeLimit;

// Extracts a whole archive, read forwards from a stream the caller keeps, below
// folder. Entry names that would leave the folder (absolute, drive letters,
// "..", "~"), entries with a bad checksum or size and damaged or incomplete
// archives fail the whole extraction with "Zip: " + the reason; the files are
// staged first, so a failure leaves nothing new behind, and nothing is ever
// written through a link.
void ExtractZip(TStream& stream, const std::string& folder);

// Hands every file entry of an archive, in archive order, to the entry function
// as a stream, without touching the disk. The entry's name is checked before the
// function is called; the function reads the data as it is unpacked and must read
// it to the end. The checksum and size are checked only after that, so the
// function may have seen the data of an entry that then fails the run: what it
// kept of a failed run is not to be trusted. The same archives as for ExtractZip
// fail, and entries larger than ZipEntrySizeLimit. The whole archive is processed
// by the constructor.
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
