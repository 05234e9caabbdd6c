#pragma once

#include "UStreams.h"
#include "lu/exception.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace DCPblowfish {
class TDCP_blowfish;
}

namespace DudizezAzevoz {

class TPullStream;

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
// With TReadAhead::Threads the source is read and deciphered on one thread of the
// reader's own and inflated on another, each a few MiB ahead of the caller: for
// large data read from start to end, from a source that nobody else uses meanwhile.
enum class TReadAhead { None, Threads };

class TEncryptedCompressedStreamReader : public TStream {
 public:
  TEncryptedCompressedStreamReader(std::unique_ptr<TStream> source, const std::string& key,
                                   TReadAhead readAhead = TReadAhead::None);
  ~TEncryptedCompressedStreamReader() override;

  int64_t Read(void* buffer, uint64_t count) override;
  // The plain bytes not yet read that lie in one piece, so that a caller can take many
  // small values without a call each; empty only at the end. Errors as Read. They stay
  // valid until Skip, which takes the first count of them (at most all).
  std::span<const uint8_t> Peek();
  void Skip(uint64_t count);
  // Reads and drops what is left, so that damage behind the last bytes that a caller needs
  // (the checksum at the end) is still found: with threads, an error of the threads comes only
  // to a reader that reaches it.
  void SkipToEnd();
  // Throws "Write not supported on TEncryptedCompressedStreamReader".
  int64_t Write(const void* buffer, uint64_t count) override;
  // Only (0, soBeginning), which restarts at the first plain byte, and
  // (0, soCurrent), which answers the source's position (with threads: how far
  // the source has been read).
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
  void CheckLimits(uint64_t inflated, uint64_t compressed) const;
  void StartThreads();
  void DecipherAhead(TStream& out);
  void InflateAhead(TStream& out);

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
  TReadAhead FReadAhead;
  // With threads: the deciphered bytes, the inflated ones, and counts of the threads'
  // progress for the limits and the position.
  std::unique_ptr<TPullStream> FDeciphered;
  std::unique_ptr<TPullStream> FInflatedAhead;
  std::atomic<uint64_t> FSourceBytes{0};
  std::atomic<uint64_t> FCompressedIn{0};
  std::atomic<uint64_t> FInflatedOut{0};
  // The checksum of the bytes handed out, and the one that the data end with (set by the
  // inflating thread before it ends, together with FAheadComplete).
  uint32_t FAdler = 1;
  uint32_t FExpectedAdler = 0;
  bool FAheadComplete = false;
  bool FAdlerChecked = false;
  const uint8_t* FLent = nullptr;
};

// Compresses everything written (zlib, level 1) and enciphers it (Blowfish-CBC
// under a key derived from the pass phrase). The target is complete only after
// Finish, which reports every failure; a writer destroyed unfinished finishes
// then and can only log a failure.
//
// With TWriteAhead::Threads, once the data outgrow one buffer, they are compressed on a
// thread of the writer's own and enciphered and written on another, while the caller goes
// on making the next bytes: for large data, to a target that nobody else uses meanwhile. The
// bytes written are the same; a failure of the threads comes to the next Write or Finish.
enum class TWriteAhead { None, Threads };

// The deflater: zlib's, or with Fast ISA-L's, several times as fast for a somewhat larger stream of
// the same form, which every reader reads alike. zlib's stays the default, as the container's bytes
// have always been its output.
enum class TDeflate { Zlib, Fast };

class TEncryptedCompressedStreamWriter : public TStream {
 public:
  TEncryptedCompressedStreamWriter(std::unique_ptr<TStream> target, const std::string& key,
                                   TWriteAhead writeAhead = TWriteAhead::None, TDeflate deflate = TDeflate::Zlib);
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
  // One step of deflating the input's bytes from used to filled; with finishing, steps on
  // until the output is full or the stream is complete. A full output goes to EmitOutput.
  void CompressionStep(uint8_t* input, uint32_t& used, uint32_t& filled, bool finishing);
  // Deflates a whole buffer of input.
  void CompressBuffer(uint8_t* input, uint32_t count);
  // Pads the output to whole blocks, enciphers it and writes it to the target.
  void EncipherAndWrite(uint8_t* output, uint32_t count);
  void EmitOutput();
  // With threads, waits for both stages and ends them; rethrows their first error.
  void StopStages();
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
  TWriteAhead FWriteAhead;
  // With threads, once started: the stage that deflates the input buffers and the one that
  // enciphers and writes the full output buffers.
  class TStage;
  std::unique_ptr<TStage> FCompressing;
  std::unique_ptr<TStage> FEnciphering;
};

}  // namespace DudizezAzevoz
