#include "datasources/UDatasourceText.h"

#include "SysUtils.h"
#include "UExceptions.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UProgressIndicator.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "storage/streams/UStdStreams.h"
#include "text/UStringRoutines.h"
#include "text/UTextLists.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <immintrin.h>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// One read fills this much; detection looks at the first fill.
constexpr size_t ReadBufferSize = 655'360;
// The marks of the special bytes come a 64-bit word per 64 bytes; the room behind a fill lets the
// marking read whole blocks.
constexpr size_t MarkBlock = 64;
constexpr size_t MarkWords = (ReadBufferSize + MarkBlock - 1) / MarkBlock;
// Rows whose values are handed to the loader together, column by column.
constexpr uint32_t RowsPerBlock = 8192;
// How long the logged first value with a line break may be.
constexpr size_t LoggedNewlineValueBytes = 500;

constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;

enum TFieldEnd { feDelimiter = 0, feRow = 1, feInputEnd = 2 };

// Strips bytes up to 0x20 at both ends.
std::string_view StripControl(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

bool HasHighByte(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// The bytes of one fill that a field may stop at, a bit a byte (bit i of word w for byte 64w + i):
// line breaks, quote and escape characters in other, the delimiter in delimiters, as inside quotes
// it is an ordinary byte. A character that is not set comes as a line break. Bits past the fill's
// end are for the caller to clear.
struct TSpecialBytes {
  char Quote;
  char Escape;
  char Delimiter;
};

void MarkSpecialsSse2(const char* data, size_t words, TSpecialBytes special, uint64_t* other, uint64_t* delimiters) {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(CR));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(LF));
  const __m128i quote = _mm_set1_epi8(special.Quote);
  const __m128i escape = _mm_set1_epi8(special.Escape);
  const __m128i delimiter = _mm_set1_epi8(special.Delimiter);
  for (size_t w = 0; w < words; ++w) {
    uint64_t o = 0;
    uint64_t d = 0;
    for (size_t k = 0; k < MarkBlock / 16; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + w * MarkBlock + 16 * k));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, escape)));
      o |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(hit))} << (16 * k);
      d |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, delimiter)))} << (16 * k);
    }
    other[w] = o;
    delimiters[w] = d;
  }
}

// The same with one comparison per character and block, where the processor has it.
__attribute__((target("avx512f,avx512bw"))) void MarkSpecialsAvx512(const char* data, size_t words,
                                                                   TSpecialBytes special, uint64_t* other,
                                                                   uint64_t* delimiters) {
  const __m512i cr = _mm512_set1_epi8(static_cast<char>(CR));
  const __m512i lf = _mm512_set1_epi8(static_cast<char>(LF));
  const __m512i quote = _mm512_set1_epi8(special.Quote);
  const __m512i escape = _mm512_set1_epi8(special.Escape);
  const __m512i delimiter = _mm512_set1_epi8(special.Delimiter);
  for (size_t w = 0; w < words; ++w) {
    const __m512i bytes = _mm512_loadu_si512(data + w * MarkBlock);
    other[w] = _mm512_cmpeq_epi8_mask(bytes, cr) | _mm512_cmpeq_epi8_mask(bytes, lf) |
               _mm512_cmpeq_epi8_mask(bytes, quote) | _mm512_cmpeq_epi8_mask(bytes, escape);
    delimiters[w] = _mm512_cmpeq_epi8_mask(bytes, delimiter);
  }
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
  return has;
}

void AppendLatin1AsUtf8(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
}

// The tokenizer over one input: splits it into fields and rows as delimited text, keeping its
// state across buffer fills. Fields are handed out as the raw bytes between their start and end
// (quotes and escape characters included); the caller post-processes them. A field view lies in
// the read buffer and stays valid until the next fill, which BeforeFill announces.
class TTextTokenizer {
 public:
  TTextTokenizer(TStream& stream, int32_t quote, int32_t delimiter, int32_t escape)
      : FStream(stream),
        FQuote(quote),
        FDelimiter(delimiter),
        FEscape(escape),
        FBuffer(ReadBufferSize + MarkBlock),
        FOtherMarks(MarkWords + 1),
        FDelimiterMarks(MarkWords + 1) {
    for (const int32_t c : {int32_t{CR}, int32_t{LF}, quote, delimiter, escape}) {
      if (c > 0 && c < 256) FSpecialOutside[static_cast<size_t>(c)] = true;
    }
    // Line breaks inside quotes only mark the field, for the log line about the first one.
    for (const int32_t c : {int32_t{CR}, int32_t{LF}, quote, escape}) {
      if (c > 0 && c < 256) FSpecialInside[static_cast<size_t>(c)] = true;
    }
    // A character that is not set (or is no byte) stands in as a line break, which is special anyway.
    const auto byte = [](int32_t c) { return static_cast<char>(c > 0 && c < 256 ? c : LF); };
    FSpecialBytes = TSpecialBytes{byte(quote), byte(escape), byte(delimiter)};
  }

  // The next field into raw; what it met, which decides how much post-processing it needs, is in
  // QuotesMet, MetEscape and MetLineBreak.
  [[gnu::always_inline]] inline TFieldEnd ReadField(std::string_view& raw);

  uint32_t QuotesMet = 0;
  bool MetEscape = false;
  bool MetLineBreak = false;
  // Whether the last field's raw view lies in the tokenizer's own text, which the next field reuses.
  bool FieldSpilled() const { return FSpilled; }
  int64_t TotalRead = 0;
  std::function<void()> BeforeFill;

 private:
  void Fill();
  // Marks the special bytes of the fill, for SkipOrdinary.
  void MarkSpecials();
  // The first byte at or after p (before FValid) that the run scan must stop at.
  [[gnu::always_inline]] inline size_t SkipOrdinary(size_t p) const;
  // Buffer used up: keeps the field's bytes so far and refills; false at the input's end.
  void Refill();
  void Spill(const char* from, size_t n) { FField.append(from, n); }

  TStream& FStream;
  const int32_t FQuote;
  const int32_t FDelimiter;
  const int32_t FEscape;
  std::vector<char> FBuffer;
  std::vector<uint64_t> FOtherMarks;
  std::vector<uint64_t> FDelimiterMarks;
  size_t FValid = 0;
  size_t FPos = 0;
  size_t FFieldStart = 0;
  std::string FField;
  bool FSpilled = false;
  bool FAtLineStart = true;
  bool FInQuotes = false;
  bool FEscaped = false;
  bool FPrevCR = false;
  std::array<bool, 256> FSpecialOutside{};
  std::array<bool, 256> FSpecialInside{};
  TSpecialBytes FSpecialBytes{};
};

inline size_t TTextTokenizer::SkipOrdinary(size_t p) const {
  const char* data = FBuffer.data();
  if (TDatasourceText::ScanBytewise) [[unlikely]] {
    const std::array<bool, 256>& special = FInQuotes ? FSpecialInside : FSpecialOutside;
    while (p < FValid && !special[static_cast<unsigned char>(data[p])]) ++p;
    return p;
  }
  // The next mark at or after p: inside quotes the delimiter's marks do not count.
  const uint64_t delimiters = FInQuotes ? 0 : ~uint64_t{0};
  const size_t words = (FValid + MarkBlock - 1) / MarkBlock;
  size_t w = p / MarkBlock;
  uint64_t marks = (FOtherMarks[w] | (FDelimiterMarks[w] & delimiters)) & (~uint64_t{0} << (p % MarkBlock));
  while (marks == 0) {
    if (++w >= words) return FValid;
    marks = FOtherMarks[w] | (FDelimiterMarks[w] & delimiters);
  }
  return w * MarkBlock + static_cast<size_t>(__builtin_ctzll(marks));
}

void TTextTokenizer::MarkSpecials() {
  const size_t words = (FValid + MarkBlock - 1) / MarkBlock;
  if (HasAvx512() && !TDatasourceText::MarkWithoutAvx512) {
    MarkSpecialsAvx512(FBuffer.data(), words, FSpecialBytes, FOtherMarks.data(), FDelimiterMarks.data());
  } else {
    MarkSpecialsSse2(FBuffer.data(), words, FSpecialBytes, FOtherMarks.data(), FDelimiterMarks.data());
  }
  // What lies past the fill's end is no byte of the input.
  if (FValid % MarkBlock != 0) {
    const uint64_t kept = (uint64_t{1} << (FValid % MarkBlock)) - 1;
    FOtherMarks[words - 1] &= kept;
    FDelimiterMarks[words - 1] &= kept;
  }
}

void TTextTokenizer::Fill() {
  const int64_t n = FStream.Read(FBuffer.data(), ReadBufferSize);
  FValid = n > 0 ? static_cast<size_t>(n) : 0;
  TotalRead += static_cast<int64_t>(FValid);
  FPos = FFieldStart = 0;
  MarkSpecials();
}

void TTextTokenizer::Refill() {
  if (FFieldStart < FValid) Spill(FBuffer.data() + FFieldStart, FValid - FFieldStart);
  FSpilled = true;
  if (BeforeFill) BeforeFill();
  Fill();
  if (FValid > 0) return;
  // The input's end: close an open quote first, then end the last field with a line break.
  FBuffer[0] = static_cast<char>(FInQuotes ? FQuote : LF);
  FValid = 1;
  MarkSpecials();
}

inline TFieldEnd TTextTokenizer::ReadField(std::string_view& raw) {
  FField.clear();
  FSpilled = false;
  QuotesMet = 0;
  MetEscape = false;
  MetLineBreak = false;
  for (;;) {
    if (FPos >= FValid) {
      // An empty read at the start of a line ends the input; otherwise Refill puts a closing
      // byte into the buffer.
      if (FAtLineStart && !FInQuotes) {
        if (FFieldStart < FValid) Spill(FBuffer.data() + FFieldStart, FValid - FFieldStart);
        if (BeforeFill) BeforeFill();
        Fill();
        if (FValid == 0) return feInputEnd;
        FSpilled = !FField.empty();
        continue;
      }
      Refill();
      continue;
    }
    const char* data = FBuffer.data();
    // Runs of ordinary bytes: they only clear the line start (and, outside quotes, the CR flag).
    if (!FEscaped) {
      const size_t p = SkipOrdinary(FPos);
      if (p != FPos) {
        FAtLineStart = false;
        if (!FInQuotes) FPrevCR = false;
        FPos = p;
        if (p == FValid) continue;
      }
    }
    const auto ch = static_cast<unsigned char>(data[FPos]);
    if (ch != CR && ch != LF) FAtLineStart = false;
    if (FEscaped) {
      FEscaped = false;
      if (ch == CR || ch == LF) MetLineBreak = true;
      ++FPos;
      continue;
    }
    if (FEscape != 0 && ch == FEscape) {
      FEscaped = true;
      MetEscape = true;
      ++FPos;
      continue;
    }
    if (FQuote != 0 && ch == FQuote) {
      FInQuotes = !FInQuotes;
      FPrevCR = false;
      ++QuotesMet;
      ++FPos;
      continue;
    }
    if (FInQuotes) {
      if (ch == CR || ch == LF) MetLineBreak = true;
      ++FPos;
      continue;
    }
    if (FPrevCR && ch == LF) {
      FPrevCR = false;
      ++FPos;
      FFieldStart = FPos;
      continue;
    }
    FPrevCR = ch == CR;
    if (FAtLineStart && (ch == CR || ch == LF)) {
      ++FPos;
      FFieldStart = FPos;
      continue;
    }
    if ((FDelimiter != 0 && ch == FDelimiter) || ch == CR || ch == LF) {
      if (FSpilled) {
        Spill(data + FFieldStart, FPos - FFieldStart);
        raw = FField;
      } else {
        raw = std::string_view(data + FFieldStart, FPos - FFieldStart);
      }
      ++FPos;
      FFieldStart = FPos;
      if (ch == CR || ch == LF) {
        FAtLineStart = true;
        return feRow;
      }
      return feDelimiter;
    }
    ++FPos;
  }
}

// The values of the rows since the last hand-over, per column, and the texts that
// post-processing made; both live until the loader has taken them.
struct TPendingValues {
  std::vector<std::vector<std::string_view>> Values;
  std::vector<uint32_t> FirstRecord;
  std::deque<std::string> Made;

  void AddColumn(uint32_t firstRecord) {
    Values.emplace_back();
    Values.back().reserve(RowsPerBlock);
    FirstRecord.push_back(firstRecord);
  }
  void HandOver(TRawDataLoader& loader) {
    for (uint32_t c = 0; c < Values.size(); ++c) {
      loader.SetValues(FirstRecord[c], c, Values[c]);
      FirstRecord[c] += static_cast<uint32_t>(Values[c].size());
      Values[c].clear();
    }
    Made.clear();
  }
};

// The field's text as the settings read it: Latin-1 converted, quotes or escapes removed. Returns
// the raw view itself when nothing changes, else a text kept in made.
class TFieldPostProcessor {
 public:
  TFieldPostProcessor(bool ansi, int32_t quote, int32_t escape)
      : FAnsi(ansi), FQuote(quote), FEscape(escape), FPairsWithoutQuotes(quote != 0 && quote != '"' && escape == 0) {}

  // Whether a field without quote or escape characters may still change: doubled double quotes
  // become one under any quote character, so with another one a field need not hold it.
  bool ChangesPlainFields() const { return FAnsi || FPairsWithoutQuotes; }

  std::string_view Apply(std::string_view raw, uint32_t quotesMet, bool metEscape, std::deque<std::string>& made) const {
    if (FAnsi && HasHighByte(raw)) {
      std::string converted;
      AppendLatin1AsUtf8(converted, raw);
      made.push_back(std::move(converted));
      raw = made.back();
    }
    if (quotesMet == 0 && !metEscape && (!FPairsWithoutQuotes || raw.find("\"\"") == std::string_view::npos)) return raw;
    const char quote = static_cast<char>(FQuote);
    // The common quoted field: one pair of double quotes around it, so no pair to collapse inside.
    if (!metEscape && quotesMet == 2 && quote == '"' && raw.size() >= 2 && raw.front() == quote && raw.back() == quote) {
      return raw.substr(1, raw.size() - 2);
    }
    if (FEscape != 0) {
      if (FQuote != 0 && raw.size() > 1 && raw.front() == quote && raw.back() == quote) {
        raw = raw.substr(1, raw.size() - 2);
      }
      const char escape = static_cast<char>(FEscape);
      if (raw.find(escape) == std::string_view::npos) return raw;
      std::string out;
      out.reserve(raw.size());
      for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != escape || i + 1 == raw.size()) {
          out += raw[i];
          continue;
        }
        out += Unescaped(raw[++i]);
      }
      made.push_back(std::move(out));
      return made.back();
    }
    if (FQuote == 0) return raw;
    if (!raw.empty() && raw.front() == quote) raw.remove_prefix(1);
    if (!raw.empty() && raw.back() == quote) raw.remove_suffix(1);
    if (raw.find("\"\"") == std::string_view::npos) return raw;
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      out += raw[i];
      if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') ++i;
    }
    made.push_back(std::move(out));
    return made.back();
  }

 private:
  static char Unescaped(char c) {
    switch (c) {
      case 'b':
        return 8;
      case 'f':
        return 12;
      case 'n':
        return 10;
      case 'r':
        return 13;
      case 't':
        return 9;
      default:
        return c;
    }
  }

  bool FAnsi;
  int32_t FQuote;
  int32_t FEscape;
  bool FPairsWithoutQuotes;
};

// Bytes already read from a stream, handed out again before the rest of that stream.
class TPrefixedStream : public TStream {
 public:
  TPrefixedStream(std::string prefix, std::unique_ptr<TStream> rest)
      : FPrefix(std::move(prefix)), FRest(std::move(rest)) {}
  int64_t Read(void* buffer, uint64_t count) override {
    if (FPrefixDone) return FRest->Read(buffer, count);
    const int64_t n = FPrefix.Read(buffer, count);
    if (n > 0) return n;
    FPrefixDone = true;
    return FRest->Read(buffer, count);
  }
  int64_t Write(const void*, uint64_t) override { throw lu::exception("Write not supported."); }
  int64_t GetSize() override { throw StreamNoSizeError("Size() not available for a prefixed stream"); }

 private:
  TStringStream FPrefix;
  bool FPrefixDone = false;
  std::unique_ptr<TStream> FRest;
};

// One read of up to the buffer size.
std::string FirstFill(TStream& stream) {
  std::string first(ReadBufferSize, '\0');
  const int64_t n = stream.Read(first.data(), first.size());
  first.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return first;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void LogFirstValueWithNewline(uint32_t record, std::string_view value) {
  Log("Log: Record number: " + std::to_string(record) +
      ". The following line contains the first 500 characters of the first value which contains a new-line "
      "character: ");
  std::string shown = TruncateWithEllipsis(std::string(value), LoggedNewlineValueBytes);
  shown = ReplaceAll(ReplaceAll(std::move(shown), "\r\n", "<NEWLINE>"), "\n", "<NEWLINE>");
  Log("Log: " + shown);
}

}  // namespace

void TDatasourceText::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  ToFrom.tofromString(node, FFilename, "SourceFilename", "");
  ToFrom.tofromEnum(node, Encoding, "Encoding", TFileEncodingTypes(ftANSI));
  ToFrom.tofromInt(node, QuoteChar, "QuoteChar", 0);
  ToFrom.tofromInt(node, Delimiter, "Delimiter", 9);
  ToFrom.tofromInt(node, EscapeChar, "EscapeChar", 0);
  ToFrom.tofromBool(node, FirstRowContainsHeader, "FirstRowContainsHeader", true);
  NormalizeLoadedPath(ToFrom, FFilename);
}

void TDatasourceText::Open(const std::string& baseDir, TRawDataLoader loader) const { ReadAll(baseDir, loader); }

size_t TDatasourceText::ByteOrderMarkLength(std::string_view start, TFileEncodingTypes encoding) {
  const auto at = [&start](size_t i) { return static_cast<unsigned char>(start[i]); };
  if (start.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    if (encoding == ftANSI) throw lu::exception("Unexpected utf8 BOM found.");
    return 3;
  }
  if (start.size() < 2) return 0;
  if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)) {
    throw lu::exception("Failed to open file: UTF16 not supported.");
  }
  if (start.size() >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
    throw lu::exception("Failed to open file: UTF32 not supported.");
  }
  return 0;
}

void TDatasourceText::DetectFormat(std::string_view sample) const {
  if (QuoteChar != -1 && Delimiter != -1) {
    FResolvedQuote = QuoteChar;
    FResolvedDelimiter = Delimiter;
    FResolvedEscape = EscapeChar == -1 ? 0 : EscapeChar;
    return;
  }
  const auto at = [&sample](size_t i) { return static_cast<unsigned char>(sample[i]); };
  std::array<int64_t, 256> counts{};
  for (size_t i = 1; i < sample.size(); ++i) {
    if (at(i) != at(i - 1)) ++counts[at(i)];
  }
  int32_t delimiter = 9;
  for (const int32_t candidate : {';', ',', '|'}) {
    if (counts[static_cast<size_t>(candidate)] > counts[static_cast<size_t>(delimiter)]) delimiter = candidate;
  }
  if (counts[static_cast<size_t>(delimiter)] == 0 && counts[' '] > 0) delimiter = ' ';

  std::array<bool, 256> inside{};
  const auto boundary = [delimiter](unsigned char c) { return c == delimiter || c == CR || c == LF; };
  for (size_t i = 1; i + 1 < sample.size(); ++i) {
    if (boundary(at(i - 1)) || boundary(at(i + 1))) continue;
    const bool escaped = EscapeChar == -1 ? (at(i) == at(i - 1) || at(i) == at(i + 1))
                                          : static_cast<int32_t>(at(i - 1)) == EscapeChar;
    if (!escaped) inside[at(i)] = true;
  }
  int32_t quote = 0;
  if (!inside['"'] && counts['"'] > counts[0]) quote = '"';
  if (!inside['\''] && counts['\''] > counts[static_cast<size_t>(quote)]) quote = '\'';

  FResolvedQuote = QuoteChar != -1 ? QuoteChar : quote;
  FResolvedDelimiter = Delimiter != -1 ? Delimiter : delimiter;
  FResolvedEscape = EscapeChar == -1 ? 0 : EscapeChar;
}

void TDatasourceText::AutoDetectSettings(std::unique_ptr<TStream> stream) {
  QuoteChar = -1;
  Delimiter = -1;
  EscapeChar = -1;
  const std::string buffer = FirstFill(*stream);
  const size_t skip = ByteOrderMarkLength(buffer, Encoding);
  DetectFormat(std::string_view(buffer).substr(skip));
  QuoteChar = FResolvedQuote;
  Delimiter = FResolvedDelimiter;
  EscapeChar = FResolvedEscape;
}

std::unique_ptr<TStream> TDatasourceText::OpenInputStream(const std::string& baseDir) const {
  if (FFilename == "-") return std::make_unique<TStdStreamReader>(&std::cin);
  const std::string path = ResolveFilename(baseDir);
  if (path.empty()) throw lu::exception("invalid filename: ''");
  const std::string extension = LowerAscii(ExtractFileExt(path));
  // A zip file is a setting of the user's, so the user gets a clear refusal: the file name is
  // outside input and must not reach an assertion.
  if (extension == ".zip") throw lu::exception("Zip files are not supported as text sources.");
  if (extension == ".lud") {
    try {
      auto reader = std::make_unique<TEncryptedCompressedStreamReader>(OpenPathStream(path), "");
      std::string first = FirstFill(*reader);
      return std::make_unique<TPrefixedStream>(std::move(first), std::move(reader));
    } catch (const lu::exception&) {
      // Not in the enciphered form after all: read as it is. The whole first fill is tried, not only the
      // head: that head is two bytes, which about one plain file in a thousand passes by chance, and such
      // a file would otherwise fail to load by chance.
    } catch (const FileError&) {
    }
  }
  // A release's files are read from the repository, others from the disk.
  return OpenPathStream(path);
}

void TDatasourceText::ReadAll(const std::string& baseDir, TRawDataLoader& loader) const {
  if (Delimiter == -1) Log("Warning: autodetecting 'delim=' option can have unpredictable results.");
  if (QuoteChar == -1) Log("Warning: autodetecting 'quote=' option can have unpredictable results.");
  std::unique_ptr<TStream> stream = OpenInputStream(baseDir);
  int64_t size = -1;
  try {
    size = stream->GetSize();
  } catch (const StreamNoSizeError&) {
    size = -1;
  }

  // Detection needs the first fill before the tokenizer knows its characters; the tokenizer then
  // reads that fill again, followed by the rest of the input.
  const std::string first = FirstFill(*stream);
  const size_t bom = ByteOrderMarkLength(first, Encoding);
  DetectFormat(std::string_view(first).substr(bom));
  TPrefixedStream input(first.substr(bom), std::move(stream));

  TTextTokenizer tokenizer(input, FResolvedQuote, FResolvedDelimiter, FResolvedEscape);
  const TFieldPostProcessor post(Encoding == ftANSI, FResolvedQuote, FResolvedEscape);
  TPendingValues pending;
  uint32_t r = 0;
  uint32_t c = 0;
  tokenizer.BeforeFill = [&] {
    // The record count to expect, from the bytes the records took so far, for the loader's sizing.
    if (size > 0 && r > 0) {
      loader.ExpectedRecords =
          static_cast<uint64_t>(static_cast<double>(r) * static_cast<double>(size) / static_cast<double>(tokenizer.TotalRead));
    }
    pending.HandOver(loader);
  };
  std::string_view raw;

  if (FirstRowContainsHeader) {
    for (;;) {
      const TFieldEnd end = tokenizer.ReadField(raw);
      if (end == feInputEnd) break;
      std::deque<std::string> made;
      const std::string_view name = post.Apply(raw, tokenizer.QuotesMet, tokenizer.MetEscape, made);
      if (HasLineBreak(name)) throw lu::exception("Header contains a newline, data cannot be converted to table.");
      loader.AddAttribute(StripControl(name));
      pending.AddColumn(0);
      if (end == feRow) break;
    }
  }

  TProgressIndicator progress = PushProgress(size, "Loading data");
  // Values without quotes or escapes are taken as they are when nothing else can change them.
  const bool plainValues = !post.ChangesPlainFields();
  bool newlineLogged = false;
  int64_t reported = -1;
  for (;;) {
    const TFieldEnd end = tokenizer.ReadField(raw);
    if (end == feInputEnd) break;
    if (c == 0) {
      // Progress and cancel once a row: the byte count only moves with a buffer fill.
      const int64_t position = size < 0 ? int64_t{r} : tokenizer.TotalRead;
      if (position != reported) {
        reported = position;
        if (progress.SetPosition(position)) throw lu::exception("Aborted.");
      }
      if (IsCancelRequested()) throw lu::exception("Aborted.");
    }
    std::string_view value = raw;
    if (plainValues ? (tokenizer.QuotesMet | static_cast<uint32_t>(tokenizer.MetEscape)) != 0 : true) {
      value = post.Apply(raw, tokenizer.QuotesMet, tokenizer.MetEscape, pending.Made);
    }
    if (tokenizer.FieldSpilled()) {
      if (value.data() >= raw.data() && value.data() <= raw.data() + raw.size()) {
        // By its bytes, not by reference, so that the value may stay in registers.
        pending.Made.emplace_back(value.data(), value.size());
        value = pending.Made.back();
      }
    }
    if (c == pending.Values.size()) {
      loader.AddAttribute(FirstRowContainsHeader ? std::string() : "Column" + std::to_string(c));
      pending.AddColumn(r);
    }
    if (!newlineLogged && (tokenizer.MetLineBreak || tokenizer.MetEscape) && HasLineBreak(value)) {
      newlineLogged = true;
      LogFirstValueWithNewline(r, value);
    }
    pending.Values[c].push_back(value);
    if (end == feRow) {
      for (uint32_t missing = c + 1; missing < pending.Values.size(); ++missing) pending.Values[missing].emplace_back();
      ++r;
      c = 0;
      if (r % RowsPerBlock == 0) pending.HandOver(loader);
    } else {
      ++c;
    }
  }
  pending.HandOver(loader);
  loader.Finish(r);
}

}  // namespace DudizezAzevoz
