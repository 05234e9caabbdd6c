#pragma once

// Delimited text (CSV, TSV and plain text exports) read into a table's data set, from a file,
// standard input ("-") or an enciphered ".lud" file, with optional detection of the delimiter
// and quote character.

#include "datasources/UDatasourceFile.h"
#include "lu/enums.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace DudizezAzevoz {

// ftANSI: the file is Latin-1 and its values are converted to UTF-8; ftUTF8: used unchanged.
LU_ENUM(TFileEncodingTypes, ftANSI, ftUTF8)

class TDatasourceText : public TDatasourceFile, public IDataRawLoader {
 public:
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  void Open(const std::string& baseDir, TRawDataLoader loader) const override;
  // Detects delimiter, quote and escape character from the stream's first buffer and stores
  // them as the settings (0 for none).
  void AutoDetectSettings(std::unique_ptr<TStream> stream);

  // How many bytes of a byte order mark to skip; fails for a UTF-8 mark with ftANSI and for
  // UTF-16 and UTF-32 marks.
  static size_t ByteOrderMarkLength(std::string_view start, TFileEncodingTypes encoding);
  // Resolves quote, delimiter and escape character from a sample, for the settings that ask for
  // detection (-1).
  void DetectFormat(std::string_view sample) const;

  TFileEncodingTypes Encoding = ftUTF8;
  // Character codes; 0 none, -1 detect (for EscapeChar: none, with doubled bytes counting as
  // escaped while the quote is detected).
  int32_t QuoteChar = 0;
  int32_t Delimiter = 9;
  int32_t EscapeChar = 0;
  bool FirstRowContainsHeader = true;
  // The tokenizer finds the characters that end a run of plain bytes in marks made for each fill,
  // 64 bytes at a time with AVX-512 where the processor has it, else 16 at a time; set, these
  // make it scan byte by byte, or mark without AVX-512, for tests that compare the ways.
  static inline bool ScanBytewise = false;
  static inline bool MarkWithoutAvx512 = false;

  // What the last DetectFormat resolved; 0 for none.
  mutable int32_t FResolvedQuote = 0;
  mutable int32_t FResolvedDelimiter = 0;
  mutable int32_t FResolvedEscape = 0;

 private:
  std::unique_ptr<TStream> OpenInputStream(const std::string& baseDir) const;
  void ReadAll(const std::string& baseDir, TRawDataLoader& loader) const;
};

}  // namespace DudizezAzevoz
