#include "storage/UStreamCollection.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "log/ULogging.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace DudizezAzevoz {

namespace {

constexpr char Magic[4] = {'L', 'U', 'S', 'C'};
constexpr int32_t CollectionVersion = 6;
constexpr int64_t HeaderSize = 9;
constexpr int64_t TrailerSize = 8;

TLoadSave BinaryContext(bool saving) {
  return TLoadSave(saving ? lseSaveBinary : lseLoadBinary, ApplicationCurrentMajorVersion,
                   ApplicationCurrentMinorVersion);
}

[[noreturn]] void InvalidFile() { throw lu::exception("Invalid StreamCollection File"); }

int64_t RoundUp32(int64_t v) { return (v + 31) / 32 * 32; }

void tofromHash(const TLoadSave& ls, TStream& stream, THash128& hash) {
  ls.tofromBinary64(stream, hash.FFirst);
  ls.tofromBinary64(stream, hash.FSecond);
}

void tofromRecord(const TLoadSave& ls, TStream& stream, TInitializationStateRecord& record) {
  ls.tofromBinaryUID(stream, record.UID);
  tofromHash(ls, stream, record.InputHash);
  tofromHash(ls, stream, record.SettingsHash);
  tofromHash(ls, stream, record.OutputHash);
  ls.tofromBinaryUIDSet(stream, record.UIDs);
}

}  // namespace

// The way from a writer sub-stream to its collection's stream. Cut when the collection
// goes first; from then on every call fails instead of touching a destroyed stream.
class TSubStreamTarget : public TStream {
 public:
  explicit TSubStreamTarget(TStream* target) : FTarget(target) {}
  void Cut() { FTarget = nullptr; }

  int64_t Read(void* buffer, uint64_t count) override { return Target().Read(buffer, count); }
  int64_t Write(const void* buffer, uint64_t count) override { return Target().Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return Target().Seek(offset, origin); }
  int64_t GetSize() override { return Target().GetSize(); }
  void CopyFrom(TStream& source) override { Target().CopyFrom(source); }

 private:
  TStream& Target() const {
    if (!FTarget) throw lu::exception("Stream collection destroyed before its sub-stream");
    return *FTarget;
  }

  TStream* FTarget;
};

bool TInitializationStateRecord::operator<(const TInitializationStateRecord& o) const {
  if (UID != o.UID) return UID < o.UID;
  for (const auto& [a, b] : {std::pair{&InputHash, &o.InputHash}, std::pair{&SettingsHash, &o.SettingsHash},
                             std::pair{&OutputHash, &o.OutputHash}}) {
    if (!(*a == *b)) return HashLess(*a, *b);
  }
  return UIDs < o.UIDs;
}

TStreamCollection::~TStreamCollection() = default;

std::vector<TInitializationStateRecord> TStreamCollection::GetInitializationStates(const TUID& uid) const {
  std::vector<TInitializationStateRecord> result;
  TInitializationStateRecord first;
  first.UID = uid;
  for (auto it = FInitializationStates.lower_bound(first); it != FInitializationStates.end() && it->UID == uid; ++it) {
    result.push_back(*it);
  }
  return result;
}

void TStreamCollection::AddInitializationState(const TUID& uid, TInitializationStateRecord record) {
  record.UID = uid;
  FInitializationStates.insert(std::move(record));
}

bool TStreamCollection::CopyItemTo(TStreamCollection& target, const TUID& uid, const THash128& outputHash,
                                   bool output) {
  const THash128 zero;
  if (Contains(skTempItem, uid, zero)) {
    if (auto dst = target.OpenStream(lsmSave, skTempItem, uid, zero)) {
      auto src = OpenStream(lsmLoad, skTempItem, uid, zero);
      if (src) dst->CopyFrom(*src);
    }
  }
  for (const TInitializationStateRecord& record : GetInitializationStates(uid)) {
    if (!(outputHash == zero) && !(record.OutputHash == outputHash)) continue;
    target.AddInitializationState(uid, record);
    if (output && Contains(skAttributeStream, uid, record.OutputHash)) {
      if (auto dst = target.OpenStream(lsmSave, skAttributeStream, uid, record.OutputHash)) {
        auto src = OpenStream(lsmLoad, skAttributeStream, uid, record.OutputHash);
        if (src) dst->CopyFrom(*src);
      }
      return true;
    }
  }
  return false;
}

TStreamCollectionBasedOnStream::TStreamCollectionBasedOnStream(std::unique_ptr<TStream> stream, bool enciphered)
    : FStream(std::move(stream)), FEnciphered(enciphered) {}

TStreamCollectionBasedOnStream::~TStreamCollectionBasedOnStream() {
  if (!FActive) return;
  // Reported, not thrown: throwing from a destructor would end the process.
  lu::ReportAssertionFailureNoThrow("!FActive", "Close previous reader/writer stream first");
  if (FOpenSubStream) FOpenSubStream->CollectionGone();
}

int64_t TStreamCollectionBasedOnStream::StartOf(int64_t i) const {
  const int64_t offset = FOffsets[static_cast<size_t>(i)];
  return FEnciphered ? offset : RoundUp32(offset);
}

bool TStreamCollectionBasedOnStream::Contains(TStreamKind sk, const TUID& uuid, const THash128& outputHash) {
  return FHash.count(TStreamTag{outputHash, uuid, sk}) > 0;
}

void TStreamCollectionBasedOnStream::DeleteStream(TStreamKind sk, const TUID& uuid, const THash128& outputHash) {
  const TStreamTag tag{outputHash, uuid, sk};
  LU_ASSERT(FHash.count(tag));
  const int64_t i = FHash[tag];
  // Compared without i + 1, which overflows for the largest index that a damaged directory can give.
  if (i >= static_cast<int64_t>(FOffsets.size()) - 1) throw lu::exception("Index out of bounds");
  FHash.erase(tag);
  const TUID deleted = TUID::Combine(TUID(), TUID(static_cast<uint64_t>(i + 1000), 0));
  FHash[TStreamTag{THash128(), deleted, skDeleted}] = i;
}

TStreamCollectionWriter::TStreamCollectionWriter(std::unique_ptr<TStream> stream, bool enciphered)
    : TStreamCollectionBasedOnStream(std::move(stream), enciphered) {
  LU_ASSERT_MSG(FStream->Position() == 0, "Stream must be at offset 0");
  FStream->WriteBuffer(Magic, 4);
  const int32_t version = CollectionVersion;
  FStream->WriteBuffer(&version, 4);
  const uint8_t flag = enciphered ? 1 : 0;
  FStream->WriteBuffer(&flag, 1);
  FOffsets.push_back(HeaderSize);
}

TStreamCollectionWriter::~TStreamCollectionWriter() {
  if (FFinished) return;
  try {
    Finish();
  } catch (const std::exception& e) {
    Log(std::string("Error: Stream collection not completed: ") + e.what());
  }
}

std::unique_ptr<TStreamCollection> TStreamCollectionWriter::Clone() {
  LU_ASSERT_MSG(false, "Not implemented: writers can't be turned into readers (yet?)");
  return nullptr;
}

std::unique_ptr<TStream> TStreamCollectionWriter::OpenWriter() {
  LU_ASSERT_MSG(!FActive, "Close previous writer stream before asking for a new one");
  if (FEnciphered) {
    auto stream = std::make_unique<TStreamCollectionWriterStream>(this);
    FActive = true;
    FOpenSubStream = stream.get();
    return stream;
  }
  const int64_t position = FOffsets.back();
  const int64_t gap = RoundUp32(position) - position;
  const uint8_t zeros[32] = {};
  FStream->WriteBuffer(zeros, static_cast<uint64_t>(gap));
  auto stream = std::make_unique<TStreamCollectionWriterPlainStream>(this);
  FActive = true;
  FOpenSubStream = stream.get();
  return stream;
}

void TStreamCollectionWriter::CloseWriter() {
  LU_ASSERT(FActive);
  FActive = false;
  FOpenSubStream = nullptr;
  FOffsets.push_back(FStream->Position());
}

std::unique_ptr<TStream> TStreamCollectionWriter::OpenStream(TLoadSaveMode mode, TStreamKind sk, const TUID& uuid,
                                                             const THash128& outputHash) {
  LU_ASSERT(mode == lsmSave);
  LU_ASSERT_REPORT(static_cast<int64_t>(FHash.size()) == Count(), "FHash.size() == Count()", 179, "Index mismatch?");
  LU_ASSERT_REPORT((sk & (skExtraInfo | skInitializationStates)) || !uuid.empty(),
                   "(sk & (skExtraInfo | skInitializationStates)) || !uuid.empty()", 182, "");
  const TStreamTag tag{outputHash, uuid, sk};
  if (FHash.count(tag)) return nullptr;
  LU_ASSERT_MSG(!FActive, "Close previous writer stream before asking for a new one");
  const int64_t index = Count();
  auto stream = OpenWriter();
  FHash[tag] = index;
  return stream;
}

void TStreamCollectionWriter::Finish() {
  if (FFinished) return;
  // One attempt: after a failure the file stays incomplete, which readers refuse.
  FFinished = true;
  {
    auto records = OpenStream(lsmSave, skInitializationStates, TUID(), THash128());
    LU_ASSERT(records);
    const TLoadSave ls = BinaryContext(true);
    uint64_t count = FInitializationStates.size();
    ls.tofromBinary64(*records, count);
    for (TInitializationStateRecord record : FInitializationStates) tofromRecord(ls, *records, record);
  }
  {
    auto directory = OpenWriter();
    const TLoadSave ls = BinaryContext(true);
    int32_t count = static_cast<int32_t>(FHash.size());
    ls.tofromBinary32(*directory, count);
    for (const auto& [key, index] : FHash) {
      int32_t kind = key.sk.ToInt();
      TUID uuid = key.uuid;
      THash128 hash = key.outputHash;
      int64_t i = index;
      ls.tofromBinary32(*directory, kind);
      ls.tofromBinaryUID(*directory, uuid);
      tofromHash(ls, *directory, hash);
      ls.tofromBinary64(*directory, i);
    }
  }
  if (FFailed) throw lu::exception("Stream Write Error");
  FStream->WriteBuffer(FOffsets.data(), FOffsets.size() * 8);
  const int32_t n = static_cast<int32_t>(FOffsets.size());
  FStream->WriteBuffer(&n, 4);
  FStream->WriteBuffer(Magic, 4);
}

TStreamCollectionWriterPlainStream::TStreamCollectionWriterPlainStream(TStreamCollectionWriter* collection)
    : TStreamCollectionWriterPlainStream(collection, new TSubStreamTarget(collection->FStream.get())) {}

TStreamCollectionWriterPlainStream::TStreamCollectionWriterPlainStream(TStreamCollectionWriter* collection,
                                                                       TSubStreamTarget* target)
    : TBufferedStreamWriter(std::unique_ptr<TStream>(target)), FCollection(collection), FTarget(target) {}

TStreamCollectionWriterPlainStream::~TStreamCollectionWriterPlainStream() {
  try {
    Flush();
  } catch (const std::exception& e) {
    // The offsets would no longer match the file.
    if (FCollection) FCollection->FFailed = true;
    Log(std::string("Error: Stream collection entry not written: ") + e.what());
  }
  if (FCollection) FCollection->CloseWriter();
}

void TStreamCollectionWriterPlainStream::CollectionGone() {
  FCollection = nullptr;
  FTarget->Cut();
}

TStreamCollectionWriterStream::TStreamCollectionWriterStream(TStreamCollectionWriter* collection)
    : TStreamCollectionWriterStream(collection, new TSubStreamTarget(collection->FStream.get())) {}

TStreamCollectionWriterStream::TStreamCollectionWriterStream(TStreamCollectionWriter* collection,
                                                             TSubStreamTarget* target)
    : TEncryptedCompressedStreamWriter(std::unique_ptr<TStream>(target), DefaultPassPhrase()),
      FCollection(collection),
      FTarget(target) {}

TStreamCollectionWriterStream::~TStreamCollectionWriterStream() {
  try {
    Finish();
  } catch (const std::exception& e) {
    if (FCollection) FCollection->FFailed = true;
    Log(std::string("Error: Stream collection entry not written: ") + e.what());
  }
  if (FCollection) FCollection->CloseWriter();
}

void TStreamCollectionWriterStream::CollectionGone() {
  FCollection = nullptr;
  FTarget->Cut();
}

TStreamCollectionReader::TStreamCollectionReader(std::unique_ptr<TStream> stream)
    : TStreamCollectionBasedOnStream(std::move(stream), false) {
  FStream->Seek(0, soBeginning);
  const int64_t size = FStream->GetSize();
  if (size < 20) InvalidFile();
  char magic[4];
  FStream->ReadBuffer(magic, 4);
  if (std::memcmp(magic, Magic, 4) != 0) InvalidFile();
  int32_t version = 0;
  FStream->ReadBuffer(&version, 4);
  if (version != CollectionVersion) throw lu::exception("Invalid StreamCollection Version");
  uint8_t flag = 0;
  FStream->ReadBuffer(&flag, 1);
  FEnciphered = flag != 0;

  FStream->Seek(size - 4, soBeginning);
  FStream->ReadBuffer(magic, 4);
  if (std::memcmp(magic, Magic, 4) != 0) InvalidFile();
  FStream->Seek(size - TrailerSize, soBeginning);
  int32_t IdxLen = 0;
  FStream->ReadBuffer(&IdxLen, 4);
  // The offsets must fit between the header and the trailer.
  if (IdxLen < 0 || int64_t{IdxLen} * 8 > size - HeaderSize - TrailerSize) InvalidFile();
  const int64_t offsetsStart = size - TrailerSize - int64_t{IdxLen} * 8;
  FStream->Seek(offsetsStart, soBeginning);
  FOffsets.resize(static_cast<size_t>(IdxLen));
  FStream->ReadBuffer(FOffsets.data(), FOffsets.size() * 8);
  // A written collection always holds its directory and its initialization states: fewer is a damaged
  // file, refused as such rather than left to reach an assertion.
  if (IdxLen < 3) InvalidFile();
  // Every sub-stream lies inside the data part, in order: a damaged file must not make a reader or a
  // mapped array reach past the file's end or into its trailer.
  if (FOffsets[0] != HeaderSize) InvalidFile();
  for (int64_t i = 0; i + 1 < IdxLen; ++i) {
    if (StartOf(i) > FOffsets[static_cast<size_t>(i + 1)] || FOffsets[static_cast<size_t>(i + 1)] > offsetsStart) {
      InvalidFile();
    }
  }

  {
    auto directory = OpenIndex(IdxLen - 2);
    const TLoadSave ls = BinaryContext(false);
    int32_t count = 0;
    ls.tofromBinary32(*directory, count);
    for (int32_t e = 0; e < count; ++e) {
      int32_t kind = 0;
      TUID uuid;
      THash128 hash;
      int64_t index = 0;
      ls.tofromBinary32(*directory, kind);
      if (kind < 0 || kind >= TStreamKind::Count) {
        throw lu::exception("Invalid enum value: " + std::to_string(kind));
      }
      ls.tofromBinaryUID(*directory, uuid);
      tofromHash(ls, *directory, hash);
      ls.tofromBinary64(*directory, index);
      FHash[TStreamTag{hash, uuid, static_cast<TStreamKindDef>(kind)}] = index;
    }
  }
  auto stream2 = OpenStream(lsmLoad, skInitializationStates, TUID(), THash128());
  // A file without its records is damaged, not a broken invariant of this program.
  if (!stream2) InvalidFile();
  const TLoadSave ls = BinaryContext(false);
  uint64_t count = 0;
  ls.tofromBinary64(*stream2, count);
  for (uint64_t r = 0; r < count; ++r) {
    TInitializationStateRecord record;
    tofromRecord(ls, *stream2, record);
    FInitializationStates.insert(std::move(record));
  }
}

std::unique_ptr<TStream> TStreamCollectionReader::OpenIndex(int64_t i) {
  LU_ASSERT_MSG(!FActive, "Close previous reader stream before asking for a new one");
  // Compared without i + 1, which overflows for the largest index that a damaged directory can give.
  if (!(0 <= i && i < static_cast<int64_t>(FOffsets.size()) - 1)) throw lu::exception("Index out of bounds");
  const int64_t start = StartOf(i);
  auto reader =
      std::make_unique<TStreamCollectionReaderStream>(this, start, FOffsets[static_cast<size_t>(i + 1)] - start);
  FActive = true;
  FOpenSubStream = reader.get();
  if (FEnciphered) return std::make_unique<TEncryptedCompressedStreamReader>(std::move(reader), DefaultPassPhrase());
  return std::make_unique<TBufferedStreamReader>(std::move(reader));
}

std::unique_ptr<TStream> TStreamCollectionReader::OpenStream(TLoadSaveMode mode, TStreamKind sk, const TUID& uuid,
                                                             const THash128& outputHash) {
  LU_ASSERT(mode == lsmLoad);
  const auto it = FHash.find(TStreamTag{outputHash, uuid, sk});
  if (it == FHash.end()) return nullptr;
  return OpenIndex(it->second);
}

std::unique_ptr<TStreamCollection> TStreamCollectionReader::Clone() {
  auto copy = std::make_unique<TStreamCollectionReader>(FStream->CreateReadOnlyDuplicate());
  copy->FHash = FHash;
  copy->FOffsets = FOffsets;
  copy->FEnciphered = FEnciphered;
  copy->FInitializationStates = FInitializationStates;
  return copy;
}

std::unique_ptr<TStreamCollectionBasedOnStream> OpenStreamCollection(const TLoadSave& ls,
                                                                     std::unique_ptr<TStream> stream, bool enciphered) {
  if (ls.isSaving()) return std::make_unique<TStreamCollectionWriter>(std::move(stream), enciphered);
  return std::make_unique<TStreamCollectionReader>(std::move(stream));
}

TStreamCollectionReaderStream::TStreamCollectionReaderStream(TStreamCollectionBasedOnStream* collection, int64_t start,
                                                             int64_t length)
    : FCollection(collection), FStart(start), FLength(length) {}

TStreamCollectionReaderStream::~TStreamCollectionReaderStream() {
  if (!FCollection) return;  // the collection went first and has reported it
  if (!FCollection->FActive) lu::ReportAssertionFailureNoThrow("FActive", "");
  FCollection->FActive = false;
  FCollection->FOpenSubStream = nullptr;
}

int64_t TStreamCollectionReaderStream::Read(void* buffer, uint64_t count) {
  LU_ASSERT_MSG(FCollection, "the stream collection was destroyed before its sub-stream");
  TStream& base = *FCollection->FStream;
  if (base.Position() != FStart + FPosition) base.Seek(FStart + FPosition, soBeginning);
  const uint64_t n = std::min<uint64_t>(count, static_cast<uint64_t>(FLength - FPosition));
  if (n == 0) return 0;
  const int64_t got = base.Read(buffer, n);
  if (got > 0) FPosition += got;
  return got;
}

int64_t TStreamCollectionReaderStream::Write(const void*, uint64_t) {
  LU_ASSERT_MSG(false, "Write on reader stream");
  return 0;
}

int64_t TStreamCollectionReaderStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (origin == soBeginning && offset >= 0 && offset <= FLength) {
    FPosition = offset;
  } else if (origin == soCurrent && offset == 0) {
  } else if (origin == soEnd && offset >= -FLength && offset <= 0) {
    FPosition = FLength + offset;
  } else {
    throw lu::exception("invalid Seek on TStreamCollectionReaderStream");
  }
  return FPosition;
}

struct TStreamCollectionInMemory::TEntry {
  std::vector<THash128> lru;  // least recently used first
  std::vector<std::pair<THash128, std::shared_ptr<TChunkedMemoryStream>>> streams;

  std::shared_ptr<TChunkedMemoryStream>* Find(const THash128& hash) {
    for (auto& [h, s] : streams) {
      if (h == hash) return &s;
    }
    return nullptr;
  }
  // By value: callers hand in elements of lru, which the erasing moves.
  void Erase(THash128 hash) {
    std::erase_if(streams, [&](const auto& p) { return p.first == hash; });
    std::erase_if(lru, [&](const THash128& h) { return h == hash; });
  }
  bool Holds(const THash128& hash) const { return std::find(lru.begin(), lru.end(), hash) != lru.end(); }
};

namespace {

// Writes into a stored output and keeps it alive while the writer exists.
class TStoredOutputWriter : public TStreamPointerStream {
 public:
  explicit TStoredOutputWriter(std::shared_ptr<TChunkedMemoryStream> stream)
      : TStreamPointerStream(stream.get()), FStream(std::move(stream)) {}

 private:
  std::shared_ptr<TChunkedMemoryStream> FStream;
};

}  // namespace

TStreamCollectionInMemory::TStreamCollectionInMemory() = default;
TStreamCollectionInMemory::~TStreamCollectionInMemory() = default;

void TStreamCollectionInMemory::Store(TEntry& entry, const THash128& hash,
                                      std::shared_ptr<TChunkedMemoryStream> stream) {
  while (entry.lru.size() > 1) entry.Erase(entry.lru.front());
  entry.Erase(hash);
  entry.lru.push_back(hash);
  entry.streams.emplace_back(hash, std::move(stream));
}

std::unique_ptr<TStream> TStreamCollectionInMemory::OpenStream(TLoadSaveMode mode, TStreamKind sk, const TUID& uuid,
                                                               const THash128& outputHash) {
  if (mode == lsmSave) {
    auto stream = std::make_shared<TChunkedMemoryStream>();
    auto& slot = FEntries[TEntryKey{sk, uuid}];
    if (!slot) slot = std::make_unique<TEntry>();
    if (slot->Holds(outputHash)) {
      if (sk != skTempItem) {
        LU_ASSERT_REPORT(sk.IsValid(), "is_valid()", 447, "");
        Log("Warning: Trying to add duplicate stream to cache? (" + enums::EnumName(sk) + ": " + uuid.ToString() + ")");
      }
      return nullptr;
    }
    Store(*slot, outputHash, stream);
    return std::make_unique<TStoredOutputWriter>(std::move(stream));
  }
  if (mode == lsmLoad) {
    const auto it = FEntries.find(TEntryKey{sk, uuid});
    if (it == FEntries.end() || !it->second->Holds(outputHash)) return nullptr;
    TEntry& entry = *it->second;
    std::erase_if(entry.lru, [&](const THash128& h) { return h == outputHash; });
    entry.lru.push_back(outputHash);
    return (*entry.Find(outputHash))->CreateReadOnlyDuplicate();
  }
  LU_ASSERT(false);
  return nullptr;
}

bool TStreamCollectionInMemory::Contains(TStreamKind sk, const TUID& uuid, const THash128& outputHash) {
  const auto it = FEntries.find(TEntryKey{sk, uuid});
  return it != FEntries.end() && it->second->Holds(outputHash);
}

void TStreamCollectionInMemory::DeleteStream(TStreamKind sk, const TUID& uuid, const THash128& outputHash) {
  const auto it = FEntries.find(TEntryKey{sk, uuid});
  if (it == FEntries.end()) {
    LU_ASSERT(false);
    return;
  }
  TEntry& entry = *it->second;
  LU_ASSERT_REPORT(entry.Holds(outputHash), "lru->contains(outputHash)", 480, "");
  // The stream goes with its hash: nothing reaches it any more, and duplicates handed out share its
  // chunks, so keeping it would only hold memory until the collection ends.
  entry.Erase(outputHash);
  if (entry.lru.empty()) FEntries.erase(it);
}

std::unique_ptr<TStreamCollection> TStreamCollectionInMemory::Clone() {
  auto copy = std::make_unique<TStreamCollectionInMemory>();
  copy->FInitializationStates = FInitializationStates;
  for (const auto& [key, entry] : FEntries) {
    auto target = std::make_unique<TEntry>();
    for (const THash128& hash : entry->lru) {
      auto duplicate = (*entry->Find(hash))->CreateReadOnlyDuplicate();
      std::shared_ptr<TChunkedMemoryStream> shared(static_cast<TChunkedMemoryStream*>(duplicate.release()));
      Store(*target, hash, std::move(shared));
    }
    copy->FEntries[key] = std::move(target);
  }
  return copy;
}

std::vector<THash128> TStreamCollectionInMemory::RecentOutputs(TStreamKind sk, const TUID& uuid) const {
  const auto it = FEntries.find(TEntryKey{sk, uuid});
  return it == FEntries.end() ? std::vector<THash128>() : it->second->lru;
}

size_t TStreamCollectionInMemory::StoredCount() const {
  size_t n = 0;
  for (const auto& [key, entry] : FEntries) n += entry->streams.size();
  return n;
}

}  // namespace DudizezAzevoz
