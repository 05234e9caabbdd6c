#pragma once

#include "UStreams.h"
#include "lu/exception.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DCPblowfish {
class TDCP_blowfish;
}

namespace DudizezAzevoz {

// The pass phrase that an empty key or "DefaultKey" stands for. A setting of the
// system; its built-in value is the one that existing files were written with.
std::string DefaultPassPhrase();
void SetDefaultPassPhrase(std::string passPhrase);

// How many plain bytes one reader may inflate before it gives up: behind the
// cipher the reader cannot know how much input remains, so a few kilobytes of
// compressed zeros could otherwise become gigabytes. A setting of the system,
// far above any real document or stored array by default; each reader takes
// the value in force when it starts.
inline constexpr uint64_t DefaultMaxInflatedBytes = uint64_t{16} << 30;
uint64_t MaxInflatedBytes();
void SetMaxInflatedBytes(uint64_t limit);

// Thrown by a reader whose data inflates beyond MaxInflatedBytes or beyond the ratio it was given.
class InflateLimitError : public lu::exception {
 public:
  using lu::exception::exception;
};

// Reads what TEncryptedCompressedStreamWriter wrote: Blowfish-CBC deciphering,
// then zlib inflation. Reads the source in pieces of up to 256 KiB and may read
// past the end of the enciphered data, so a source with other data behind it
// must be limited to its part. Data that ends early, is damaged or was written
// under another key throws instead of reading as a shorter stream; data that
// inflates beyond MaxInflatedBytes throws InflateLimitError on every later read.
class TEncryptedCompressedStreamReader : public TStream {
 public:
  TEncryptedCompressedStreamReader(std::unique_ptr<TStream> source, const std::string& key);
  ~TEncryptedCompressedStreamReader() override;

  int64_t Read(void* buffer, uint64_t count) override;
  // Throws "Write not supported on TEncryptedCompressedStreamReader".
  int64_t Write(const void* buffer, uint64_t count) override;
  // Only (0, soBeginning), which restarts at the first plain byte, and
  // (0, soCurrent), which answers the source's position.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Throws StreamNoSizeError.
  int64_t GetSize() override;

  // From now on also gives up, with InflateLimitError on every later read, once more than minInflated
  // bytes came out and they are more than ratio times the compressed bytes that went in. A ratio of 0
  // (the default) sets no such limit; a restart keeps the limit.
  void LimitRatio(uint64_t ratio, uint64_t minInflated);

 private:
  void Start();
  void Stop();
  void Refill();

  std::unique_ptr<TStream> FSource;
  int64_t FStartPosition = 0;
  std::unique_ptr<DCPblowfish::TDCP_blowfish> FCipher;
  struct TInflater;
  std::unique_ptr<TInflater> FInflater;
  std::string FKey;
  std::unique_ptr<uint8_t[]> FInput;
  std::unique_ptr<uint8_t[]> FOutput;
  uint32_t FInputUsed = 0;
  uint32_t FInputFilled = 0;
  uint32_t FInputRaw = 0;  // enciphered bytes behind the filled part: less than one block
  uint32_t FOutputDelivered = 0;
  uint32_t FOutputFilled = 0;
  uint64_t FInflated = 0;
  uint64_t FMaxInflated = DefaultMaxInflatedBytes;
  uint64_t FMaxRatio = 0;
  uint64_t FRatioFreeBytes = 0;
  bool FSourceEnded = false;
  bool FStreamEnded = false;
};

// Compresses everything written (zlib, level 1) and enciphers it (Blowfish-CBC
// under a key derived from the pass phrase). The target is complete only after
// Finish, which reports every failure; a writer destroyed unfinished finishes
// then and can only log a failure.
class TEncryptedCompressedStreamWriter : public TStream {
 public:
  TEncryptedCompressedStreamWriter(std::unique_ptr<TStream> target, const std::string& key);
  ~TEncryptedCompressedStreamWriter() override;

  // Throws "Read not supported on Writer".
  int64_t Read(void* buffer, uint64_t count) override;
  // After Finish throws "Write after flush, probably from deflate error"; after
  // a failed write to the target throws "Stream Write Error".
  int64_t Write(const void* buffer, uint64_t count) override;
  // Throws "Seek not supported for TEncryptedCompressedStreamWriter".
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Throws StreamNoSizeError.
  int64_t GetSize() override;

  // Writes the last compressed and enciphered bytes; later calls do nothing.
  void Finish();

 protected:
  TStream& Target() { return *FTarget; }

 private:
  void CompressionStep(bool finishing);
  void Release();

  std::unique_ptr<TStream> FTarget;
  std::unique_ptr<DCPblowfish::TDCP_blowfish> FCipher;
  struct TDeflater;
  std::unique_ptr<TDeflater> FDeflater;
  std::string FKey;
  std::unique_ptr<uint8_t[]> FInput;
  std::unique_ptr<uint8_t[]> FOutput;
  uint32_t FInputUsed = 0;
  uint32_t FInputFilled = 0;
  uint32_t FOutputCount = 0;
  int32_t FFinished = 0;
  bool FFailed = false;
  bool FReleased = false;
};

}  // namespace DudizezAzevoz
