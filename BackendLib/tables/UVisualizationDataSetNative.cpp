// The native data stream and file of a data set, in both directions through one routine each.

#include "UAssert.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "lu/exception.h"
#include "log/ULogging.h"
#include "storage/arrays/UHugePages.h"
#include "storage/arrays/UPrefaultPages.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/document/UFormatVersions.h"
#include "storage/streams/UStreamBytes.h"
#include "tables/UVisualizationDataSet.h"
#include "tables/UVisualizationDataSetHooks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The assertions of the stream name the versions by number; these keep the numbers tied to their names.
static_assert(MinorNativeOldestReadable == 6);

const char NativeTag[4] = {'.', 'L', 'U', 'N'};
const std::string EndText = "This is the end of the stream!";

[[noreturn]] void Refuse(const std::string& reason) { throw lu::exception("Invalid native data file: " + reason); }

// The largest of the first count entries of packed words, valBits bits each, lowest bits first.
uint32_t MaxPackedEntry(const uint32_t* words, int64_t count, int32_t valBits) {
  uint32_t max = 0;
  if (valBits == 32) {
    for (int64_t i = 0; i < count; ++i) max = std::max(max, words[i]);
    return max;
  }
  const int64_t perWord = 32 / valBits;
  const uint32_t mask = (1u << valBits) - 1;
  for (int64_t w = 0; w * perWord < count; ++w) {
    uint32_t word = words[w];
    const int64_t entries = std::min(perWord, count - w * perWord);
    for (int64_t j = 0; j < entries; ++j) {
      max = std::max(max, word & mask);
      word >>= valBits;
    }
  }
  return max;
}

// Every index that a record can read must name one of the unique values or a special value;
// otherwise ValueString would read past the texts.
void CheckValueIndexes(const TArrayOfValueIndexPacked& indexes, uint64_t uniqueCount) {
  const int64_t limit = static_cast<int64_t>(uniqueCount);
  const auto fillValid = [&] { return indexes.FillValue() >= -SpecialValueIndexCount && indexes.FillValue() < limit; };
  int64_t packed = 0;
  switch (indexes.State()) {
    case psNormal:
      packed = indexes.Length();
      break;
    case psZero:
      if (indexes.Length() > 0 && !fillValid()) Refuse("value index beyond the unique values.");
      return;
    case psRange:
      if (!fillValid()) Refuse("value index beyond the unique values.");
      packed = int64_t{indexes.RangeEnd()} - indexes.RangeStart();
      break;
  }
  if (packed <= 0) return;
  // Widths that cannot hold an index at or above the limit need no scan.
  const uint64_t widest = indexes.ValBits() == 32 ? 0xFFFFFFFFull : (uint64_t{1} << indexes.ValBits()) - 1;
  if (widest < static_cast<uint64_t>(limit + SpecialValueIndexCount)) return;
  const uint32_t max = MaxPackedEntry(indexes.PackedData().data(), packed, indexes.ValBits());
  if (int64_t{max} - SpecialValueIndexCount >= limit) Refuse("value index beyond the unique values.");
}

// The texts of UTF-8 data: each a 4-byte length and its bytes, put straight behind the ones before
// it, not through a temporary text. From a reader that lends its buffered bytes, every text that
// lies whole in them is taken from there without a call of its own. A long one is read in growing
// pieces first, so that a damaged length cannot allocate much.
void ReadTextsInPlace(TStream& stream, int32_t count, TMemoryMappedStrings& unique) {
  constexpr int32_t DirectReadBytes = 65536;
  constexpr int32_t BatchTexts = 4096;
  std::vector<uint64_t> positions(unique.Positions.begin(), unique.Positions.end());
  std::vector<char> chars(unique.Chars.begin(), unique.Chars.end());
  // Room for the count asked for, up to a bound that keeps a damaged count cheap (address space
  // only, touched as the texts arrive), and for the texts in doubling steps: both are filled
  // completely, on huge pages that threads beside this one fault in ahead of the texts.
  constexpr size_t ReservedPositions = size_t{64} << 20;
  positions.reserve(positions.size() + std::min(static_cast<size_t>(count), ReservedPositions));
  AdviseHugePages(positions.data(), positions.capacity() * sizeof(uint64_t));
  // Only over room that the positions never outgrow: a larger count moves them.
  std::optional<TPagePrefaulter> positionsFaulter;
  if (positions.capacity() - positions.size() >= static_cast<size_t>(count)) {
    positionsFaulter.emplace(positions.data(), positions.capacity() * sizeof(uint64_t));
  }
  std::optional<TPagePrefaulter> charsFaulter;
  // Room for the texts: twice what the ones so far make for all of them, as room never touched
  // costs nothing, up to a bound; beyond it, doubling steps.
  constexpr size_t ReservedChars = size_t{1} << 30;
  const size_t firstText = positions.size();
  const auto makeRoom = [&](size_t more) {
    if (chars.size() + more <= chars.capacity()) return;
    const size_t texts = positions.size() - firstText + 1;
    const size_t perText = (chars.size() + more) / texts + 1;
    const size_t forAll = std::min(ReservedChars, perText * 2 * static_cast<size_t>(count));
    // The old block goes: its prefaulter first.
    charsFaulter.reset();
    chars.reserve(std::max({chars.capacity() * 2, chars.size() + more + (size_t{1} << 20), forAll}));
    AdviseHugePages(chars.data(), chars.capacity());
    charsFaulter.emplace(chars.data(), chars.capacity());
    charsFaulter->Reached(chars.size());
  };
  auto* lender = dynamic_cast<TEncryptedCompressedStreamReader*>(&stream);
  std::string text;
  int32_t i = 0;
  while (i < count) {
    if (lender) {
      const std::span<const uint8_t> ahead = lender->Peek();
      size_t at = 0;
      while (i < count) {
        // A batch of whole texts: their lengths first, then room for all of them at once.
        size_t end = at;
        size_t bytes = 0;
        int32_t texts = 0;
        while (texts < std::min(count - i, BatchTexts) && ahead.size() - end >= 4) {
          int32_t length = 0;
          std::memcpy(&length, ahead.data() + end, 4);
          if (length < 0 || length > DirectReadBytes || ahead.size() - end - 4 < static_cast<size_t>(length)) break;
          bytes += static_cast<size_t>(length);
          end += 4 + static_cast<size_t>(length);
          ++texts;
        }
        if (texts == 0) break;
        makeRoom(bytes);
        size_t to = chars.size();
        chars.resize(to + bytes);
        size_t position = positions.size();
        positions.resize(position + static_cast<size_t>(texts));
        if (charsFaulter) charsFaulter->Reached(chars.size());
        if (positionsFaulter) positionsFaulter->Reached(positions.size() * sizeof(uint64_t));
        for (; at < end; ++position) {
          int32_t length = 0;
          std::memcpy(&length, ahead.data() + at, 4);
          if (length > 0) std::memcpy(chars.data() + to, ahead.data() + at + 4, static_cast<size_t>(length));
          to += static_cast<size_t>(length);
          positions[position] = to;
          at += 4 + static_cast<size_t>(length);
        }
        i += texts;
      }
      lender->Skip(at);
      if (i == count) break;
    }
    // A text across the end of the lent bytes, a long one, or a reader that lends none.
    int32_t length = 0;
    stream.ReadBuffer(&length, 4);
    if (length < 0) throw lu::exception("Invalid string length in stream: " + std::to_string(length));
    if (length > DirectReadBytes) {
      ReadBytesGrowing(stream, static_cast<uint64_t>(length), text);
      makeRoom(text.size());
      chars.insert(chars.end(), text.begin(), text.end());
    } else {
      makeRoom(static_cast<size_t>(length));
      const size_t start = chars.size();
      chars.resize(start + static_cast<size_t>(length));
      if (length > 0) stream.ReadBuffer(chars.data() + start, static_cast<uint64_t>(length));
    }
    positions.push_back(chars.size());
    ++i;
  }
  positionsFaulter.reset();
  charsFaulter.reset();
  unique.Positions = TMemoryMappedFileArray<uint64_t>(std::move(positions));
  unique.Chars = TMemoryMappedFileArray<char>(std::move(chars));
}

// The texts as a binary string each (a 4-byte length and its bytes), gathered into pieces of 64 KiB:
// the same bytes as a write of the length and one of the text for each, without two calls and a copy
// into a temporary text for every one of millions of short texts.
void WriteTexts(TStream& stream, const TMemoryMappedStrings& unique) {
  constexpr size_t Piece = 65536;
  std::vector<char> gathered(Piece);
  size_t used = 0;
  const auto flush = [&] {
    if (used > 0) stream.WriteBuffer(gathered.data(), used);
    used = 0;
  };
  const uint64_t count = unique.Count();
  for (uint64_t i = 0; i < count; ++i) {
    const std::string_view text = unique.Get(i);
    LU_ASSERT_MSG(text.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()),
                  "String too long for the stream form");
    const int32_t length = static_cast<int32_t>(text.size());
    if (Piece - used < sizeof length + text.size()) flush();
    std::memcpy(gathered.data() + used, &length, sizeof length);
    used += sizeof length;
    if (sizeof length + text.size() > Piece) {
      // A text longer than a piece goes out as it is.
      flush();
      stream.WriteBuffer(text.data(), text.size());
      continue;
    }
    // An empty text may have no bytes at all to point at.
    if (!text.empty()) std::memcpy(gathered.data() + used, text.data(), text.size());
    used += text.size();
  }
  flush();
}

// The texts of the values block before the string-array block: a count and single strings.
void tofromSingleTexts(const TLoadSave& ls, TStream& stream, TAttributeValues& values) {
  if (ls.isSaving()) {
    const TMemoryMappedStrings& unique = values.UniqueValues();
    LU_ASSERT(unique.Count() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));
    int32_t count = static_cast<int32_t>(unique.Count());
    ls.tofromBinary32(stream, count);
    WriteTexts(stream, unique);
    return;
  }
  values.ClearValues();
  int32_t count = 0;
  ls.tofromBinary32(stream, count);
  if (count < 0) Refuse("negative unique value count.");
  std::string text;
  if (ls.excludesMinor(MinorUTF8BinaryTexts)) {
    // Texts of older data are read as texts, which converts their code page.
    for (int32_t i = 0; i < count; ++i) {
      ls.tofromBinaryString(stream, text);
      values.FUniqueValues.Add(text);
    }
  } else {
    ReadTextsInPlace(stream, count, values.FUniqueValues);
  }
  values.FValuesHash.clear();
}

}  // namespace

void TAttributeValues::tofromStream(const TLoadSave& ls, TStream& stream) {
  if (ls.isSaving()) LU_ASSERT(!UniqueValuesHashes);
  if (ls.includesMajor(MajorNativeUniqueValuesBlock)) {
    if (ls.isSaving() && FValuesHash.empty()) ValuesHash();
    FUniqueValues.tofromStream(ls, stream);
    ls.tofromBinaryString(stream, FValuesHash);
  } else {
    tofromSingleTexts(ls, stream, *this);
  }
  FValueIndexes.tofromStream(ls, stream);
  if (ls.isLoading()) CheckValueIndexes(FValueIndexes, FUniqueValues.Count());
}

std::shared_ptr<TBXMLNode> CreateNativeMetaDataRoot() { return MakeBXMLNode("LUN-MetaData"); }

namespace {

// The run information as members of the metadata document, in the direction of the context.
void tofromRunInformation(const TLoadSave& document, const TBXMLNodePtr& root, TDataRunInformation& info) {
  document.tofromString(root, info.InstallationName, "InstallationName", "");
  document.tofromString(root, info.OrganizationCode, "OrganizationCode", "");
  document.tofromString(root, info.OrganizationName, "OrganizationName", "");
  document.tofromString(root, info.DataRunId, "DataRunId", "");
  document.tofromDateTime(root, info.DataLoadTime, "DataLoadTime", 1.0);
  document.tofromDateTime(root, info.QueryStartTime, "QueryStartTime", 1.0);
  document.tofromDateTime(root, info.QueryStopTime, "QueryStopTime", 1.0);
}

// The metadata block: its version, the document's versions and the document.
void tofromMetadata(const TLoadSave& ls, TStream& stream, TDataRunInformation& info) {
  int32_t version = NativeMetadataVersion;
  ls.tofromBinary32(stream, version);
  if (ls.isLoading() && version > NativeMetadataVersion) {
    info = TDataRunInformation();
    Log("Warning: .lun file loaded with metadata we don't understand because it is too new.");
    return;
  }
  int32_t documentMajor = NativeMetadataDocumentMajorVersion;
  int32_t documentMinor = NativeMetadataDocumentMinorVersion;
  ls.tofromBinary32(stream, documentMajor);
  ls.tofromBinary32(stream, documentMinor);
  // The document's members are tree members, which the binary modes do not serve.
  TLoadSave document(ls.isSaving() ? lseSaveXML : lseLoadXML, TVersionSet(documentMajor, {}),
                     TVersionSet(documentMinor, {}));
  const TBXMLNodePtr root = CreateNativeMetaDataRoot();
  std::string text;
  if (ls.isSaving()) {
    document.tofromVersion(root->AddChild("Version"), "Major", "Minor");
    tofromRunInformation(document, root, info);
    TStringStream written;
    root->WriteToStream(written);
    text = written.TakeData();
    ls.tofromBinaryString(stream, text);
    return;
  }
  ls.tofromBinaryString(stream, text);
  TStringStream read(std::move(text));
  root->ReadFromStream(read);
  tofromRunInformation(document, root, info);
}

}  // namespace

void TVisualizationDataSet::tofromNativeFile(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinary32(stream, FRecordCount);
  if (ls.isLoading() && FRecordCount < 0) Refuse("negative record count.");
  LU_ASSERT(FColumns.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  int32_t columnCount = static_cast<int32_t>(FColumns.size());
  ls.tofromBinary32(stream, columnCount);
  if (ls.isSaving()) {
    for (const auto& column : FColumns) {
      ls.tofromBinaryString(stream, column->Name);
      column->Values.tofromStream(ls, stream);
    }
  } else {
    if (columnCount < 0) Refuse("negative column count.");
    TDataSetProgress progress("Loading records", columnCount);
    std::string name;
    for (int32_t i = 0; i < columnCount; ++i) {
      progress.SetPosition(i);
      ls.tofromBinaryString(stream, name);
      // Not FindOrAddColumn: a second stored column whose name differs only in letter case would be
      // read over the first one's values, and one of the two stored columns would be lost.
      TDataSetColumn* column = AddReadColumn(name);
      column->TypeDetected = 0;
      column->Values.tofromStream(ls, stream);
    }
  }
  if (ls.includesMajor(MajorNativeStoredText)) {
    ls.tofromBinaryString(stream, FStoredText);
  } else if (ls.isLoading()) {
    FStoredText.clear();
  }
  if (ls.includesMinor(MinorNativeRunInformation)) tofromMetadata(ls, stream, FRunInformation);
}

bool TVisualizationDataSet::tofromNativeStream(TLoadSave ls, TStream& stream) {
  LU_ASSERT(ls.isBinary());
  if (ls.isSaving()) {
    LU_ASSERT(ls.includesMajor(1) && ls.includesMinor(1));
    stream.WriteBuffer(NativeTag, sizeof NativeTag);
    ls.tofromStreamVersion(stream);
    uint8_t encrypted = 0;
    ls.tofromBinary8(stream, encrypted);
    tofromNativeFile(ls, stream);
    LU_ASSERT_REPORT(ls.includesMinor(MinorNativeOldestReadable), "ls.includesMinor(6)", __LINE__, "");
    std::string end = EndText;
    ls.tofromBinaryString(stream, end);
    return true;
  }
  char tag[sizeof NativeTag];
  stream.ReadBuffer(tag, sizeof tag);
  if (std::memcmp(tag, NativeTag, sizeof tag) != 0) throw lu::exception("Invalid native data file.");
  ls.tofromStreamVersion(stream);
  const TVersionSet& major = ls.MajorVersion();
  if (major.FBase < NativeDataMajorVersion) throw lu::exception("Invalid native data file: Version too old.");
  if (major.FBase > HighestNativeDataMajorVersion ||
      std::any_of(major.FExtra.begin(), major.FExtra.end(),
                  [](int32_t x) { return x > HighestNativeDataMajorVersion; })) {
    throw lu::exception("Invalid native data file: Version too new.");
  }
  uint8_t encrypted = 0;
  ls.tofromBinary8(stream, encrypted);
  Clear();
  if (encrypted != 0) throw lu::exception("Encrypted streams are no longer supported.");
  tofromNativeFile(ls, stream);
  LU_ASSERT_REPORT(ls.includesMinor(MinorNativeOldestReadable), "ls.includesMinor(6)", __LINE__, "");
  if (ls.isExactly(TVersionSet(NativeDataMajorVersion, {}), TVersionSet(NativeDataMinorVersion, {}))) {
    std::string end;
    ls.tofromBinaryString(stream, end);
    if (end != EndText) throw lu::exception("Endstring mismatch: " + end);
  }
  return true;
}

void TVisualizationDataSet::SavePlainToStream(TStream& stream) {
  tofromNativeStream(
      TLoadSave(lseSaveBinary, TVersionSet(NativeDataMajorVersion, {}), TVersionSet(NativeDataMinorVersion, {})),
      stream);
}

void TVisualizationDataSet::SaveToStream(TStream& stream) {
  // Compressed and enciphered on threads of the writer's own while the columns are laid out, by the
  // fast deflater (a decision taken for the speed of loading): a large file written on every load. Its
  // bytes differ from the zlib deflater's, but it stays a zlib stream that either inflater reads.
  TEncryptedCompressedStreamWriter writer(std::make_unique<TStreamPointerStream>(&stream), "", TWriteAhead::Threads,
                                          TDeflate::Fast);
  SavePlainToStream(writer);
  writer.Finish();
}

void TVisualizationDataSet::SaveNativeFile(const std::string& path) {
  // A failed save must not leave a cut-off file where a good one may have been.
  TSaveFileStream file(path);
  SaveToStream(file);
  file.Commit();
}

}  // namespace DudizezAzevoz
