#include "storage/streams/UEncryptedCompressedStream.h"

#include "UAssert.h"
#include "UExceptions.h"
#include "dcpcrypt/DCPblowfish.h"
#include "dcpcrypt/DCPsha1.h"
#include "lu/exception.h"
#include "log/ULogging.h"
#include "storage/streams/UPullStream.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr uint32_t BufferSize = 262144;
constexpr uint32_t BlockSize = 8;
// The rings between the threads of a reader that reads ahead: enough to ride out a
// thread's pause without waiting. The inflated bytes come at a pace of their own, faster
// where they repeat: their ring carries the inflating thread on through a stretch that the
// caller takes more slowly (many short texts), so that it does not wait for room.
constexpr uint64_t DecipheredRingSize = (uint64_t{4} << 20) + 1;
constexpr uint64_t InflatedRingSize = (uint64_t{64} << 20) + 1;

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

// The inflater states end with their owners, also when a later step of the owner's set-up (the cipher)
// throws and the owner's destructor never runs.
struct TEncryptedCompressedStreamReader::TInflater {
  z_stream z{};
  // With threads: ISA-L's inflate, several times as fast as zlib's, of the deflate data alone, whose
  // zlib head and trailer the inflating thread reads by hand.
  std::unique_ptr<inflate_state> raw;
  explicit TInflater(bool threads) {
    if (threads) {
      raw = std::make_unique<inflate_state>();
      isal_inflate_init(raw.get());
      raw->crc_flag = ISAL_DEFLATE;
      return;
    }
    if (inflateInit(&z) < 0) throw lu::exception("zlib init failed");
  }
  ~TInflater() {
    if (!raw) inflateEnd(&z);
  }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
};

struct TEncryptedCompressedStreamWriter::TDeflater {
  z_stream z{};
  // With TDeflate::Fast: ISA-L's deflate at its level 1, several times as fast as zlib's, writing the
  // same kind of zlib stream (its head and Adler-32 trailer around the deflate data).
  std::unique_ptr<isal_zstream> fast;
  std::unique_ptr<uint8_t[]> levelBuffer;
  explicit TDeflater(TDeflate kind) {
    if (kind == TDeflate::Fast) {
      fast = std::make_unique<isal_zstream>();
      isal_deflate_init(fast.get());
      levelBuffer.reset(new uint8_t[ISAL_DEF_LVL1_DEFAULT]);
      fast->level = 1;
      fast->level_buf = levelBuffer.get();
      fast->level_buf_size = ISAL_DEF_LVL1_DEFAULT;
      fast->gzip_flag = IGZIP_ZLIB;
      return;
    }
    if (deflateInit(&z, 1) < 0) throw lu::exception("zlib init failed");
  }
  ~TDeflater() {
    if (!fast) deflateEnd(&z);
  }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
};

TEncryptedCompressedStreamReader::TEncryptedCompressedStreamReader(std::unique_ptr<TStream> source,
                                                                   const std::string& key, TReadAhead readAhead)
    : FSource(std::move(source)),
      FKey(EffectivePassPhrase(key)),
      FInput(new uint8_t[BufferSize]),
      FOutput(new uint8_t[BufferSize]),
      FReadAhead(readAhead) {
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
  FInflater = std::make_unique<TInflater>(FReadAhead == TReadAhead::Threads);
  FCipher = MakeCipher(FKey);
  if (FReadAhead == TReadAhead::Threads) StartThreads();
}

void TEncryptedCompressedStreamReader::Stop() {
  // The inflating thread reads the deciphering one's ring, and both use the cipher and the
  // source: they end in that order before either goes.
  FInflatedAhead.reset();
  FDeciphered.reset();
  if (FCipher) FCipher->Burn();
  FInflater.reset();
  FCipher.reset();
}

void TEncryptedCompressedStreamReader::StartThreads() {
  FSourceBytes = FCompressedIn = FInflatedOut = 0;
  FAdler = static_cast<uint32_t>(adler32(0, nullptr, 0));
  FLent = nullptr;
  FAheadComplete = false;
  FAdlerChecked = false;
  FDeciphered = std::make_unique<TPullStream>([this](TStream* out) { DecipherAhead(*out); }, DecipheredRingSize);
  FInflatedAhead = std::make_unique<TPullStream>([this](TStream* out) { InflateAhead(*out); }, InflatedRingSize);
}

void TEncryptedCompressedStreamReader::DecipherAhead(TStream& out) {
  auto& push = static_cast<TPushStream&>(out);
  uint8_t* raw = FInput.get();
  uint32_t held = 0;  // enciphered bytes of an incomplete block wait for the next read
  for (;;) {
    const uint32_t free = BufferSize - held;
    const int64_t n = FSource->Read(raw + held, free);
    if (n < 0 || n > free) throw lu::exception("Stream Read Error");
    if (n == 0) return;
    FSourceBytes += static_cast<uint64_t>(n);
    held += static_cast<uint32_t>(n);
    // Whole blocks are deciphered straight into the ring, as much as its free room takes at a time.
    uint32_t done = 0;
    while (held - done >= BlockSize) {
      const std::span<uint8_t> room = push.Reserve();
      const uint32_t whole =
          static_cast<uint32_t>(std::min<uint64_t>(held - done, room.size())) / BlockSize * BlockSize;
      if (whole == 0) {
        // Less room than a block where the ring wraps: one block goes through a copy.
        uint8_t block[BlockSize];
        FCipher->Decrypt(raw + done, block, BlockSize);
        out.WriteBuffer(block, BlockSize);
        done += BlockSize;
        continue;
      }
      FCipher->Decrypt(raw + done, room.data(), whole);
      push.Commit(whole);
      done += whole;
    }
    std::memmove(raw, raw + done, held - done);
    held -= done;
  }
}

namespace {

// Enciphered data that ends before its zlib stream is cut off: the end of the data would pass it
// off as complete.
[[noreturn]] void EndsEarly() {
  throw lu::exception("ZLib infate error: the enciphered data ends before the compressed stream");
}

// Takes count bytes of a ring, in as many pieces as it lends them.
void TakeBytes(TPullStream& from, uint8_t* to, size_t count) {
  while (count > 0) {
    const std::span<const uint8_t> ahead = from.Peek();
    if (ahead.empty()) EndsEarly();
    const size_t n = std::min(count, ahead.size());
    std::memcpy(to, ahead.data(), n);
    from.Consume(n);
    to += n;
    count -= n;
  }
}

}  // namespace

// The zlib stream is inflated raw here, its head and its Adler-32 trailer read by hand: the
// checksum, a sixth of the work of inflating, is taken by the reading thread, which has time
// to spare, instead of by this one, which sets the pace.
void TEncryptedCompressedStreamReader::InflateAhead(TStream& out) {
  auto& push = static_cast<TPushStream&>(out);
  uint8_t head[2];
  TakeBytes(*FDeciphered, head, sizeof head);
  // What inflate would refuse: another method, a window above 32 KiB, a failed header check
  // (Z_DATA_ERROR); a preset dictionary (Z_NEED_DICT).
  if ((head[0] & 0x0F) != Z_DEFLATED || (head[0] >> 4) > 7 || (head[0] * 256 + head[1]) % 31 != 0) {
    throw lu::exception("ZLib infate error: " + std::to_string(Z_DATA_ERROR));
  }
  if ((head[1] & 0x20) != 0) throw lu::exception("ZLib infate error: " + std::to_string(Z_NEED_DICT));
  inflate_state& state = *FInflater->raw;
  for (;;) {
    const std::span<const uint8_t> in = FDeciphered->Peek();
    const std::span<uint8_t> room = push.Reserve();
    state.next_in = const_cast<uint8_t*>(in.data());
    state.avail_in = static_cast<uint32_t>(in.size());
    state.next_out = room.data();
    state.avail_out = static_cast<uint32_t>(room.size());
    const int rc = isal_inflate(&state);
    const uint64_t used = in.size() - state.avail_in;
    const uint64_t produced = room.size() - state.avail_out;
    FDeciphered->Consume(used);
    FCompressedIn += used;
    FInflatedOut += produced;
    push.Commit(produced);
    // Damaged deflate data, as zlib would name it.
    if (rc < 0) throw lu::exception("ZLib infate error: " + std::to_string(Z_DATA_ERROR));
    if (state.block_state == ISAL_BLOCK_FINISH) break;
    if (in.empty() && produced == 0) EndsEarly();
    // Far beyond the limit that the reader reports, the thread stops making more.
    if (FInflatedOut.load() > FMaxInflated) return;
  }
  // The inflater reads whole bytes ahead of the last bits it needs: those beyond the deflate data's
  // last byte start the trailer, and the rest of it is still to be taken.
  uint8_t trailer[4];
  size_t held = 0;
  const uint64_t ahead = state.read_in >> (state.read_in_length % 8);
  for (int32_t k = 0; k < state.read_in_length / 8 && held < sizeof trailer; ++k)
    trailer[held++] = static_cast<uint8_t>(ahead >> (8 * k));
  TakeBytes(*FDeciphered, trailer + held, sizeof trailer - held);
  FExpectedAdler = uint32_t{trailer[0]} << 24 | uint32_t{trailer[1]} << 16 | uint32_t{trailer[2]} << 8 | trailer[3];
  FAheadComplete = true;
}

void TEncryptedCompressedStreamReader::CheckLimits(uint64_t inflated, uint64_t compressed) const {
  if (inflated > FMaxInflated) {
    throw InflateLimitError("Compressed data inflates beyond the limit of " + std::to_string(FMaxInflated) + " bytes");
  }
  // Dividing keeps the test free of overflow; it lets through less than one compressed byte's worth more.
  if (FMaxRatio != 0 && inflated > FRatioFreeBytes && inflated / FMaxRatio > compressed) {
    throw InflateLimitError("Compressed data inflates to more than " + std::to_string(FMaxRatio) + " times its size");
  }
}

std::span<const uint8_t> TEncryptedCompressedStreamReader::Peek() {
  if (FInflatedAhead) {
    // The counts are read before the bytes: every byte peeked was counted.
    const uint64_t compressed = FCompressedIn.load();
    const uint64_t inflated = FInflatedOut.load();
    CheckLimits(inflated, compressed);
    const std::span<const uint8_t> ahead = FInflatedAhead->Peek();
    FLent = ahead.data();
    if (ahead.empty()) {
      // The thread has ended without an error: at the end of the data or at the limit.
      CheckLimits(FInflatedOut.load(), FCompressedIn.load());
      if (!FAheadComplete) EndsEarly();
      if (!FAdlerChecked && FAdler != FExpectedAdler) {
        throw lu::exception("ZLib infate error: " + std::to_string(Z_DATA_ERROR));
      }
      FAdlerChecked = true;
    }
    return ahead;
  }
  // One inflation step may yield nothing (little input arrived), so refill until
  // there is output or the compressed stream has really ended.
  while (FOutputDelivered == FOutputFilled) {
    if (FStreamEnded) return {};
    Refill();
  }
  CheckLimits(FInflated, FInflater->z.total_in);
  return {FOutput.get() + FOutputDelivered, FOutputFilled - FOutputDelivered};
}

void TEncryptedCompressedStreamReader::Skip(uint64_t count) {
  if (FInflatedAhead) {
    if (count == 0) return;
    // libdeflate's Adler-32 takes many bytes per step where zlib's takes one: the same sum.
    FAdler = libdeflate_adler32(FAdler, FLent, count);
    FLent += count;
    FInflatedAhead->Consume(count);
    return;
  }
  LU_ASSERT(count <= FOutputFilled - FOutputDelivered);
  FOutputDelivered += static_cast<uint32_t>(count);
}

void TEncryptedCompressedStreamReader::SkipToEnd() {
  for (std::span<const uint8_t> ahead = Peek(); !ahead.empty(); ahead = Peek()) Skip(ahead.size());
}

int64_t TEncryptedCompressedStreamReader::Read(void* buffer, uint64_t count) {
  if (count == 0) return 0;
  const std::span<const uint8_t> ahead = Peek();
  const uint64_t n = std::min<uint64_t>(count, ahead.size());
  if (n > 0) std::memcpy(buffer, ahead.data(), n);
  Skip(n);
  return static_cast<int64_t>(n);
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
    Stop();
    FSource->Seek(FStartPosition, soBeginning);
    Start();
    return 0;
  }
  if (offset == 0 && origin == soCurrent) {
    // The deciphering thread owns the source while it runs.
    if (FDeciphered) return FStartPosition + static_cast<int64_t>(FSourceBytes.load());
    return FSource->Seek(0, soCurrent);
  }
  throw lu::exception("invalid Seek on TEncryptedCompressedStreamReader");
}

int64_t TEncryptedCompressedStreamReader::GetSize() {
  throw StreamNoSizeError("Size() not available for TEncryptedCompressedStreamReader");
}

// A thread that works on one buffer at a time: Hand swaps the caller's full buffer for the
// stage's spare one once the stage is idle, so that the caller fills the next while the stage
// works. The first error of the work is rethrown by the next Hand or Wait.
class TEncryptedCompressedStreamWriter::TStage {
 public:
  explicit TStage(std::function<void(uint8_t*, uint32_t)> work)
      : FWork(std::move(work)), FBuffer(new uint8_t[BufferSize]), FThread([this] { Run(); }) {}
  ~TStage() {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FMoved.notify_all();
    FThread.join();
  }
  TStage(const TStage&) = delete;
  TStage& operator=(const TStage&) = delete;

  void Hand(std::unique_ptr<uint8_t[]>& buffer, uint32_t count) {
    std::unique_lock<std::mutex> lock(FMutex);
    WaitIdle(lock);
    buffer.swap(FBuffer);
    FCount = count;
    FBusy = true;
    lock.unlock();
    FMoved.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(FMutex);
    WaitIdle(lock);
  }

 private:
  void WaitIdle(std::unique_lock<std::mutex>& lock) {
    FMoved.wait(lock, [this] { return !FBusy; });
    if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
  }
  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      FMoved.wait(lock, [this] { return FBusy || FStop; });
      if (!FBusy) return;
      lock.unlock();
      std::exception_ptr error;
      try {
        if (!FFailed) FWork(FBuffer.get(), FCount);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error) {
        FError = error;
        FFailed = true;  // the work does nothing after a failure
      }
      FBusy = false;
      FMoved.notify_all();
    }
  }

  std::function<void(uint8_t*, uint32_t)> FWork;
  std::unique_ptr<uint8_t[]> FBuffer;
  uint32_t FCount = 0;
  bool FBusy = false;
  bool FStop = false;
  bool FFailed = false;
  std::exception_ptr FError;
  std::mutex FMutex;
  std::condition_variable FMoved;
  std::thread FThread;  // last: starts once the rest is made
};

TEncryptedCompressedStreamWriter::TEncryptedCompressedStreamWriter(std::unique_ptr<TStream> target,
                                                                   const std::string& key, TWriteAhead writeAhead,
                                                                   TDeflate deflate)
    : FTarget(std::move(target)),
      FKey(EffectivePassPhrase(key)),
      FInput(new uint8_t[BufferSize]),
      FOutput(new uint8_t[BufferSize]),
      FWriteAhead(writeAhead) {
  FDeflater = std::make_unique<TDeflater>(deflate);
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

void TEncryptedCompressedStreamWriter::StopStages() {
  std::exception_ptr error;
  for (std::unique_ptr<TStage>* stage : {&FCompressing, &FEnciphering}) {
    if (!*stage) continue;
    try {
      (*stage)->Wait();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
    stage->reset();
  }
  if (error) std::rethrow_exception(error);
}

void TEncryptedCompressedStreamWriter::Release() {
  if (FReleased) return;
  FReleased = true;
  try {
    StopStages();
  } catch (const std::exception& e) {
    Log(std::string("Error: enciphered stream could not be completed: ") + e.what());
  }
  if (FCipher) FCipher->Burn();
  FDeflater.reset();
}

int64_t TEncryptedCompressedStreamWriter::Read(void*, uint64_t) { throw lu::exception("Read not supported on Writer"); }

int64_t TEncryptedCompressedStreamWriter::Write(const void* buffer, uint64_t count) {
  // The target has lost bytes already: taking more into the buffer would report as written what can
  // never reach it.
  if (FFailed) throw lu::exception("Stream Write Error");
  if (FFinished) throw lu::exception("Write after flush, probably from deflate error");
  try {
    if (FInputFilled == BufferSize && FWriteAhead == TWriteAhead::Threads) {
      if (!FCompressing) {
        FEnciphering = std::make_unique<TStage>([this](uint8_t* output, uint32_t n) { EncipherAndWrite(output, n); });
        FCompressing = std::make_unique<TStage>([this](uint8_t* input, uint32_t n) { CompressBuffer(input, n); });
      }
      FCompressing->Hand(FInput, FInputFilled);
      FInputUsed = FInputFilled = 0;
    }
    while (FInputFilled == BufferSize) CompressionStep(FInput.get(), FInputUsed, FInputFilled, false);
  } catch (...) {
    FFailed = true;
    throw;
  }
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, BufferSize - FInputFilled));
  std::memcpy(FInput.get() + FInputFilled, buffer, n);
  FInputFilled += n;
  return n;
}

void TEncryptedCompressedStreamWriter::CompressBuffer(uint8_t* input, uint32_t count) {
  uint32_t used = 0;
  uint32_t filled = count;
  while (filled == BufferSize) CompressionStep(input, used, filled, false);
}

void TEncryptedCompressedStreamWriter::CompressionStep(uint8_t* input, uint32_t& used, uint32_t& filled,
                                                       bool finishing) {
  do {
    const bool last = used == filled;
    uint32_t inputLeft = 0;
    uint32_t outputLeft = 0;
    if (isal_zstream* fast = FDeflater->fast.get()) {
      fast->next_in = input + used;
      fast->avail_in = filled - used;
      fast->next_out = FOutput.get() + FOutputCount;
      fast->avail_out = BufferSize - FOutputCount;
      fast->end_of_stream = last ? 1 : 0;
      const int rc = isal_deflate(fast);
      if (rc != COMP_OK) throw lu::exception("ZLib Error: " + std::to_string(rc));
      if (fast->internal_state.state == ZSTATE_END) FFinished = 1;
      inputLeft = fast->avail_in;
      outputLeft = fast->avail_out;
    } else {
      z_stream& z = FDeflater->z;
      z.next_in = input + used;
      z.avail_in = filled - used;
      z.next_out = FOutput.get() + FOutputCount;
      z.avail_out = BufferSize - FOutputCount;
      const int rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        FFinished = 1;
      } else if (rc != Z_OK) {
        throw lu::exception("ZLib Error: " + std::to_string(rc));
      }
      inputLeft = z.avail_in;
      outputLeft = z.avail_out;
    }
    used = filled - inputLeft;
    if (used == filled) used = filled = 0;
    FOutputCount = BufferSize - outputLeft;
  } while (finishing && FOutputCount < BufferSize && !FFinished);
  if (FOutputCount < BufferSize && !FFinished) return;
  EmitOutput();
}

void TEncryptedCompressedStreamWriter::EmitOutput() {
  if (FEnciphering) {
    FEnciphering->Hand(FOutput, FOutputCount);
  } else {
    EncipherAndWrite(FOutput.get(), FOutputCount);
  }
  FOutputCount = 0;
}

void TEncryptedCompressedStreamWriter::EncipherAndWrite(uint8_t* output, uint32_t count) {
  // Every enciphered piece is whole blocks, so the CBC chain runs on over the pieces.
  const uint32_t padded = (count + BlockSize - 1) / BlockSize * BlockSize;
  std::memset(output + count, 0, padded - count);
  FCipher->Encrypt(output, output, padded);
  FTarget->WriteBuffer(output, padded);
}

void TEncryptedCompressedStreamWriter::Finish() {
  if (FReleased) return;
  if (FFailed) throw lu::exception("Stream Write Error");
  try {
    // The last input is deflated here, behind what the compressing stage has taken.
    if (FCompressing) FCompressing->Wait();
    while (!FFinished || FInputUsed != FInputFilled || FOutputCount != 0) {
      CompressionStep(FInput.get(), FInputUsed, FInputFilled, true);
    }
    StopStages();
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
