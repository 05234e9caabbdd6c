#pragma once

#include "UStreams.h"
#include "lu/assert_not_null.h"
#include "lu/enums.h"
#include "storage/streams/UBufferedStream.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "storage/streams/UHashStream.h"
#include "uid/UUID.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TChunkedMemoryStream;
class TSubStreamTarget;

// An open sub-stream of a stream-based collection. A collection destroyed while one
// is open reports that and tells the sub-stream, which then no longer touches it:
// reading fails, data not yet written is lost and logged.
class IStreamCollectionSubStream {
 public:
  virtual void CollectionGone() = 0;

 protected:
  ~IStreamCollectionSubStream() = default;
};

LU_ENUM(TStreamKind, skAttributeStream, skTableStream, skTempItem, skExtraInfo, skInitializationStates, skDeleted)
LU_ENUM(TLoadSaveMode, lsmLoad, lsmSave)

// THash128 ordered by its first, then its second word, both unsigned.
inline bool HashLess(const THash128& a, const THash128& b) {
  return a.FFirst != b.FFirst ? a.FFirst < b.FFirst : a.FSecond < b.FSecond;
}

// The key of a sub-stream, ordered by kind, then UID, then output hash.
struct TStreamTag {
  THash128 outputHash;
  TUID uuid;
  TStreamKind sk;

  bool operator<(const TStreamTag& o) const {
    if (sk != o.sk) return sk.ToInt() < o.sk.ToInt();
    if (uuid != o.uuid) return uuid < o.uuid;
    return HashLess(outputHash, o.outputHash);
  }
};

// What a collection keeps of a table item's initialization state: the item, the
// three hashes of the state and a set of UIDs. Ordered field by field.
struct TInitializationStateRecord {
  TUID UID;
  THash128 InputHash;
  THash128 SettingsHash;
  THash128 OutputHash;
  std::set<TUID> UIDs;

  bool operator<(const TInitializationStateRecord& o) const;
  bool operator==(const TInitializationStateRecord& o) const = default;
};

// Sub-streams found by (kind, UID, output hash), with the initialization-state
// records of the items whose outputs they hold.
class TStreamCollection {
 public:
  virtual std::unique_ptr<TStreamCollection> Clone() = 0;
  // A stream to read or to write, or none. Destroying it closes the sub-stream.
  virtual std::unique_ptr<TStream> OpenStream(TLoadSaveMode mode, TStreamKind sk, const TUID& uuid,
                                              const THash128& outputHash) = 0;
  virtual bool Contains(TStreamKind sk, const TUID& uuid, const THash128& outputHash) = 0;
  virtual void DeleteStream(TStreamKind sk, const TUID& uuid, const THash128& outputHash) = 0;
  virtual ~TStreamCollection();
  virtual bool IsBasedOnStream() const = 0;

  // The records of one item, in set order.
  std::vector<TInitializationStateRecord> GetInitializationStates(const TUID& uid) const;
  // Adds the record under uid unless an equal one is present.
  void AddInitializationState(const TUID& uid, TInitializationStateRecord record);
  const std::set<TInitializationStateRecord>& InitializationStates() const { return FInitializationStates; }

  // Copies an item's temporary stream, its records (those of outputHash, or all for
  // the zero hash) and, when output is set, its attribute stream. True when the
  // attribute stream was copied (or the target already had it).
  bool CopyItemTo(TStreamCollection& target, const TUID& uid, const THash128& outputHash, bool output);

 protected:
  std::set<TInitializationStateRecord> FInitializationStates;
};

// A collection in one stream: header, sub-streams, directory, records and offsets.
class TStreamCollectionBasedOnStream : public TStreamCollection {
 public:
  bool Contains(TStreamKind sk, const TUID& uuid, const THash128& outputHash) override;
  // The bytes stay in the file; the directory keeps one entry per sub-stream.
  void DeleteStream(TStreamKind sk, const TUID& uuid, const THash128& outputHash) override;
  ~TStreamCollectionBasedOnStream() override;
  bool IsBasedOnStream() const override { return true; }

  bool IsEnciphered() const { return FEnciphered; }
  const std::map<TStreamTag, int64_t>& Directory() const { return FHash; }
  const std::vector<int64_t>& Offsets() const { return FOffsets; }
  TStream& BaseStream() { return *FStream; }

 protected:
  friend class TStreamCollectionReaderStream;
  friend class TStreamCollectionWriterPlainStream;
  friend class TStreamCollectionWriterStream;

  TStreamCollectionBasedOnStream(std::unique_ptr<TStream> stream, bool enciphered);
  int64_t Count() const { return static_cast<int64_t>(FOffsets.size()) - 1; }
  // Where sub-stream i starts: its offset, rounded up to 32 in a plain collection.
  int64_t StartOf(int64_t i) const;

  std::unique_ptr<TStream> FStream;
  bool FActive = false;
  IStreamCollectionSubStream* FOpenSubStream = nullptr;  // set while FActive
  std::map<TStreamTag, int64_t> FHash;
  std::vector<int64_t> FOffsets;
  bool FEnciphered = false;
};

// Writes a collection in one pass. The file is complete only after Finish (or the destructor).
class TStreamCollectionWriter : public TStreamCollectionBasedOnStream {
 public:
  // The stream must be at offset 0.
  TStreamCollectionWriter(std::unique_ptr<TStream> stream, bool enciphered);
  // Finishes the file unless Finish ran; a failure there is logged.
  ~TStreamCollectionWriter() override;

  std::unique_ptr<TStreamCollection> Clone() override;
  std::unique_ptr<TStream> OpenStream(TLoadSaveMode mode, TStreamKind sk, const TUID& uuid,
                                      const THash128& outputHash) override;
  // Writes the records, the directory and the trailer. Throws "Stream Write Error"
  // when the stream refused bytes, also bytes of an earlier sub-stream.
  void Finish();

 private:
  friend class TStreamCollectionWriterPlainStream;
  friend class TStreamCollectionWriterStream;
  std::unique_ptr<TStream> OpenWriter();
  void CloseWriter();

  bool FFinished = false;
  bool FFailed = false;
};

// Opens the sub-streams of a collection file by key.
class TStreamCollectionReader : public TStreamCollectionBasedOnStream {
 public:
  // Parses header, trailer, directory and records; damaged files throw
  // "Invalid StreamCollection File" or "Invalid StreamCollection Version".
  explicit TStreamCollectionReader(std::unique_ptr<TStream> stream);

  std::unique_ptr<TStreamCollection> Clone() override;
  std::unique_ptr<TStream> OpenStream(TLoadSaveMode mode, TStreamKind sk, const TUID& uuid,
                                      const THash128& outputHash) override;

 private:
  std::unique_ptr<TStream> OpenIndex(int64_t i);
};

// A writer when ls saves, a reader when it loads.
std::unique_ptr<TStreamCollectionBasedOnStream> OpenStreamCollection(const TLoadSave& ls,
                                                                     std::unique_ptr<TStream> stream, bool enciphered);

// One sub-stream of a collection being read.
class TStreamCollectionReaderStream : public TStream, public IStreamCollectionSubStream {
 public:
  TStreamCollectionReaderStream(TStreamCollectionBasedOnStream* collection, int64_t start, int64_t length);
  ~TStreamCollectionReaderStream() override;

  int64_t Read(void* buffer, uint64_t count) override;
  // A programming error: reports "Write on reader stream".
  int64_t Write(const void* buffer, uint64_t count) override;
  // Inside [0, length] only, else "invalid Seek on TStreamCollectionReaderStream".
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return FLength; }
  void CollectionGone() override { FCollection = nullptr; }

  TStreamCollectionBasedOnStream* Collection() const { return lu::assert_not_null(FCollection); }
  int64_t Start() const { return FStart; }

 private:
  TStreamCollectionBasedOnStream* FCollection;
  int64_t FStart;
  int64_t FLength;
  int64_t FPosition = 0;
};

// One plain sub-stream being written, through a 32 KiB buffer.
class TStreamCollectionWriterPlainStream : public TBufferedStreamWriter, public IStreamCollectionSubStream {
 public:
  explicit TStreamCollectionWriterPlainStream(TStreamCollectionWriter* collection);
  ~TStreamCollectionWriterPlainStream() override;
  void CollectionGone() override;
  TStreamCollectionWriter* Collection() const { return lu::assert_not_null(FCollection); }

 private:
  TStreamCollectionWriterPlainStream(TStreamCollectionWriter* collection, TSubStreamTarget* target);

  TStreamCollectionWriter* FCollection;
  TSubStreamTarget* FTarget;  // owned by the buffered writer
};

// One enciphered, compressed sub-stream being written.
class TStreamCollectionWriterStream : public TEncryptedCompressedStreamWriter, public IStreamCollectionSubStream {
 public:
  explicit TStreamCollectionWriterStream(TStreamCollectionWriter* collection);
  ~TStreamCollectionWriterStream() override;
  void CollectionGone() override;

 private:
  TStreamCollectionWriterStream(TStreamCollectionWriter* collection, TSubStreamTarget* target);

  TStreamCollectionWriter* FCollection;
  TSubStreamTarget* FTarget;  // owned by the enciphering writer
};

// Keeps recent outputs in memory, the two most recently used per item and kind;
// reads hand out read-only duplicates that share the stored chunks.
class TStreamCollectionInMemory : public TStreamCollection {
 public:
  TStreamCollectionInMemory();
  ~TStreamCollectionInMemory() override;

  std::unique_ptr<TStreamCollection> Clone() override;
  // Saving: a stream to write the output to, or none (with a warning) when the
  // output is stored already. Loading: a duplicate of the stored output, or none.
  std::unique_ptr<TStream> OpenStream(TLoadSaveMode mode, TStreamKind sk, const TUID& uuid,
                                      const THash128& outputHash) override;
  bool Contains(TStreamKind sk, const TUID& uuid, const THash128& outputHash) override;
  // Forgets the output and frees its bytes (readers keep what they hold).
  void DeleteStream(TStreamKind sk, const TUID& uuid, const THash128& outputHash) override;
  bool IsBasedOnStream() const override { return false; }

  // Output hashes of an item and kind, least recently used first.
  std::vector<THash128> RecentOutputs(TStreamKind sk, const TUID& uuid) const;
  // Outputs held in memory, over all items.
  size_t StoredCount() const;

 private:
  struct TEntry;
  struct TEntryKey {
    TStreamKind sk;
    TUID uuid;
    bool operator<(const TEntryKey& o) const { return sk != o.sk ? sk.ToInt() < o.sk.ToInt() : uuid < o.uuid; }
  };
  static void Store(TEntry& entry, const THash128& hash, std::shared_ptr<TChunkedMemoryStream> stream);

  std::map<TEntryKey, std::unique_ptr<TEntry>> FEntries;
};

}  // namespace DudizezAzevoz
