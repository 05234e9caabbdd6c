#include "storage/streams/UEncryptedCompressedStream.h"

#include "UExceptions.h"
#include "dcpcrypt/DCPblowfish.h"
#include "dcpcrypt/DCPsha1.h"
#include "lu/exception.h"
#include "log/ULogging.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

namespace DudizezAzevoz {

namespace {

constexpr uint32_t BufferSize = 262144;
constexpr uint32_t BlockSize = 8;

std::atomic<std::shared_ptr<const std::string>>& PassPhraseSetting() {
  static std::atomic<std::shared_ptr<const std::string>> setting{
      std::make_shared<const std::string>("kqzatrwmpd7b2xnyevcul")};
  return setting;
}

std::atomic<uint64_t>& MaxInflatedSetting() {
  static std::atomic<uint64_t> setting{DefaultMaxInflatedBytes};
  return setting;
}

std::string EffectivePassPhrase(const std::string& key) {
  return key.empty() || key == "DefaultKey" ? DefaultPassPhrase() : key;
}

// Blowfish in CBC mode keyed with the SHA-1 digest of the pass phrase.
std::unique_ptr<DCPblowfish::TDCP_blowfish> MakeCipher(const std::string& passPhrase) {
  auto cipher = std::make_unique<DCPblowfish::TDCP_blowfish>();
  cipher->SetCipherMode(DCPcrypt2::cmCBC);
  cipher->InitStr(passPhrase, std::make_shared<DCPcrypt2::TDCP_hashclass_impl<DCPsha1::TDCP_sha1>>());
  return cipher;
}

}  // namespace

std::string DefaultPassPhrase() { return *PassPhraseSetting().load(); }

void SetDefaultPassPhrase(std::string passPhrase) {
  PassPhraseSetting().store(std::make_shared<const std::string>(std::move(passPhrase)));
}

uint64_t MaxInflatedBytes() { return MaxInflatedSetting().load(); }

void SetMaxInflatedBytes(uint64_t limit) { MaxInflatedSetting().store(limit); }

// The zlib states end with their owners, also when a later step of the owner's
// set-up (the cipher) throws and the owner's destructor never runs.
struct TEncryptedCompressedStreamReader::TInflater {
  z_stream z{};
  TInflater() {
    if (inflateInit(&z) < 0) throw lu::exception("zlib init failed");
  }
  ~TInflater() { inflateEnd(&z); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
};

struct TEncryptedCompressedStreamWriter::TDeflater {
  z_stream z{};
  TDeflater() {
    if (deflateInit(&z, 1) < 0) throw lu::exception("zlib init failed");
  }
  ~TDeflater() { deflateEnd(&z); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
};

TEncryptedCompressedStreamReader::TEncryptedCompressedStreamReader(std::unique_ptr<TStream> source,
                                                                   const std::string& key)
    : FSource(std::move(source)),
      FKey(EffectivePassPhrase(key)),
      FInput(new uint8_t[BufferSize]),
      FOutput(new uint8_t[BufferSize]) {
  Start();
}

TEncryptedCompressedStreamReader::~TEncryptedCompressedStreamReader() { Stop(); }

void TEncryptedCompressedStreamReader::Start() {
  FStartPosition = FSource->Seek(0, soCurrent);
  FCipher.reset();
  FInputUsed = FInputFilled = FInputRaw = 0;
  FOutputDelivered = FOutputFilled = 0;
  FInflated = 0;
  FMaxInflated = MaxInflatedBytes();
  FSourceEnded = FStreamEnded = false;
  FInflater = std::make_unique<TInflater>();
  FCipher = MakeCipher(FKey);
}

void TEncryptedCompressedStreamReader::Stop() {
  if (FCipher) FCipher->Burn();
  FInflater.reset();
  FCipher.reset();
}

int64_t TEncryptedCompressedStreamReader::Read(void* buffer, uint64_t count) {
  if (count == 0) return 0;
  // One inflation step may yield nothing (little input arrived), so refill until
  // there is output or the compressed stream has really ended.
  while (FOutputDelivered == FOutputFilled) {
    if (FStreamEnded) return 0;
    Refill();
  }
  if (FInflated > FMaxInflated) {
    throw InflateLimitError("Compressed data inflates beyond the limit of " + std::to_string(FMaxInflated) + " bytes");
  }
  // Dividing keeps the test free of overflow; it lets through less than one compressed byte's worth more.
  if (FMaxRatio != 0 && FInflated > FRatioFreeBytes && FInflated / FMaxRatio > FInflater->z.total_in) {
    throw InflateLimitError("Compressed data inflates to more than " + std::to_string(FMaxRatio) + " times its size");
  }
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, FOutputFilled - FOutputDelivered));
  std::memcpy(buffer, FOutput.get() + FOutputDelivered, n);
  FOutputDelivered += n;
  return n;
}

void TEncryptedCompressedStreamReader::Refill() {
  if (FOutputDelivered == FOutputFilled) FOutputDelivered = FOutputFilled = 0;
  if (FInputUsed == FInputFilled) {
    // Keep the enciphered bytes of an incomplete block for the next read.
    std::memmove(FInput.get(), FInput.get() + FInputFilled, FInputRaw);
    FInputUsed = FInputFilled = 0;
  }
  const uint32_t free = BufferSize - FInputFilled - FInputRaw;
  if (!FSourceEnded && free > 0) {
    const int64_t n = FSource->Read(FInput.get() + FInputFilled + FInputRaw, free);
    if (n < 0 || n > free) throw lu::exception("Stream Read Error");
    if (n == 0) FSourceEnded = true;
    FInputRaw += static_cast<uint32_t>(n);
    // Only whole blocks are deciphered: short reads of the source keep the CBC chain intact.
    const uint32_t whole = FInputRaw / BlockSize * BlockSize;
    FCipher->Decrypt(FInput.get() + FInputFilled, FInput.get() + FInputFilled, whole);
    FInputFilled += whole;
    FInputRaw -= whole;
  }

  z_stream& z = FInflater->z;
  z.next_in = FInput.get() + FInputUsed;
  z.avail_in = FInputFilled - FInputUsed;
  z.next_out = FOutput.get() + FOutputFilled;
  z.avail_out = BufferSize - FOutputFilled;
  const int rc = inflate(&z, Z_SYNC_FLUSH);
  const uint32_t produced = BufferSize - FOutputFilled - z.avail_out;
  FInputUsed = FInputFilled - z.avail_in;
  FOutputFilled += produced;
  FInflated += produced;
  if (rc == Z_STREAM_END) {
    FStreamEnded = true;
    return;
  }
  if (rc != Z_OK && rc != Z_BUF_ERROR) throw lu::exception("ZLib infate error: " + std::to_string(rc));
  if (FSourceEnded && FInputUsed == FInputFilled && produced == 0) {
    throw lu::exception("ZLib infate error: the enciphered data ends before the compressed stream");
  }
}

void TEncryptedCompressedStreamReader::LimitRatio(uint64_t ratio, uint64_t minInflated) {
  FMaxRatio = ratio;
  FRatioFreeBytes = minInflated;
}

int64_t TEncryptedCompressedStreamReader::Write(const void*, uint64_t) {
  throw lu::exception("Write not supported on TEncryptedCompressedStreamReader");
}

int64_t TEncryptedCompressedStreamReader::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == soBeginning) {
    FSource->Seek(FStartPosition, soBeginning);
    Stop();
    Start();
    return 0;
  }
  if (offset == 0 && origin == soCurrent) return FSource->Seek(0, soCurrent);
  throw lu::exception("invalid Seek on TEncryptedCompressedStreamReader");
}

int64_t TEncryptedCompressedStreamReader::GetSize() {
  throw StreamNoSizeError("Size() not available for TEncryptedCompressedStreamReader");
}

TEncryptedCompressedStreamWriter::TEncryptedCompressedStreamWriter(std::unique_ptr<TStream> target,
                                                                   const std::string& key)
    : FTarget(std::move(target)),
      FKey(EffectivePassPhrase(key)),
      FInput(new uint8_t[BufferSize]),
      FOutput(new uint8_t[BufferSize]) {
  FDeflater = std::make_unique<TDeflater>();
  FCipher = MakeCipher(FKey);
}

TEncryptedCompressedStreamWriter::~TEncryptedCompressedStreamWriter() {
  if (!FReleased && !FFailed) {
    try {
      Finish();
    } catch (const std::exception& e) {
      Log(std::string("Error: enciphered stream could not be completed: ") + e.what());
    }
  }
  Release();
}

void TEncryptedCompressedStreamWriter::Release() {
  if (FReleased) return;
  FReleased = true;
  if (FCipher) FCipher->Burn();
  FDeflater.reset();
}

int64_t TEncryptedCompressedStreamWriter::Read(void*, uint64_t) { throw lu::exception("Read not supported on Writer"); }

int64_t TEncryptedCompressedStreamWriter::Write(const void* buffer, uint64_t count) {
  if (FFailed) throw lu::exception("Stream Write Error");
  if (FFinished) throw lu::exception("Write after flush, probably from deflate error");
  try {
    while (FInputFilled == BufferSize) CompressionStep(false);
  } catch (...) {
    FFailed = true;
    throw;
  }
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, BufferSize - FInputFilled));
  std::memcpy(FInput.get() + FInputFilled, buffer, n);
  FInputFilled += n;
  return n;
}

void TEncryptedCompressedStreamWriter::CompressionStep(bool finishing) {
  z_stream& z = FDeflater->z;
  do {
    z.next_in = FInput.get() + FInputUsed;
    z.avail_in = FInputFilled - FInputUsed;
    z.next_out = FOutput.get() + FOutputCount;
    z.avail_out = BufferSize - FOutputCount;
    const int rc = deflate(&z, FInputUsed == FInputFilled ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      FFinished = 1;
    } else if (rc != Z_OK) {
      throw lu::exception("ZLib Error: " + std::to_string(rc));
    }
    FInputUsed = FInputFilled - z.avail_in;
    if (FInputUsed == FInputFilled) FInputUsed = FInputFilled = 0;
    FOutputCount = BufferSize - z.avail_out;
  } while (finishing && FOutputCount < BufferSize && !FFinished);
  if (FOutputCount < BufferSize && !FFinished) return;
  // Every enciphered piece is whole blocks, so the CBC chain runs on over the pieces.
  const uint32_t padded = (FOutputCount + BlockSize - 1) / BlockSize * BlockSize;
  std::memset(FOutput.get() + FOutputCount, 0, padded - FOutputCount);
  FCipher->Encrypt(FOutput.get(), FOutput.get(), padded);
  FTarget->WriteBuffer(FOutput.get(), padded);
  FOutputCount = 0;
}

void TEncryptedCompressedStreamWriter::Finish() {
  if (FReleased) return;
  if (FFailed) throw lu::exception("Stream Write Error");
  try {
    while (!FFinished || FInputUsed != FInputFilled || FOutputCount != 0) CompressionStep(true);
  } catch (...) {
    FFailed = true;
    throw;
  }
  Release();
}

int64_t TEncryptedCompressedStreamWriter::Seek(int64_t, TSeekOrigin) {
  throw lu::exception("Seek not supported for TEncryptedCompressedStreamWriter");
}

int64_t TEncryptedCompressedStreamWriter::GetSize() {
  throw StreamNoSizeError("Size() not available for TEncryptedCompressedStreamWriter");
}

}  // namespace DudizezAzevoz
