#pragma once

// The workbook wrapper through which every Excel export is written: a new ".xlsx" workbook with the
// program's three number formats, and caches that give one cell format per distinct look and one
// number format per distinct pattern.

#include "export/UExcel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace DudizezAzevoz {

class TExcelReadSheet;
struct TUID;

// The look of a cell. NumFormat is a built-in identifier, one from GetCustomNumFormat, or
// CurrencyNumFormat for the currency layout of CurrencyChar.
struct TLibXLFormatRec {
  uint32_t AlignH = 0;  // 1 left, 2 centre, 3 right; another value leaves the default
  uint32_t AlignV = 0;  // 1 top, 2 centre, 3 bottom; another value leaves the default
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  uint32_t Color = 0;  // 0xRRGGBB
  uint32_t NumFormat = 0;
  std::string CurrencyChar;  // UTF-8

  bool operator==(const TLibXLFormatRec&) const = default;
};

struct TLibXLFormatRecHash {
  size_t operator()(const TLibXLFormatRec& rec) const;
};

// A workbook to export into, made ready for the program's cells. The book is the caller's to add
// sheets to, write and save (into memory); its formats live as long as the wrapper.
class TLibXLBook {
 public:
  inline static constexpr uint32_t CurrencyNumFormat = 42;

  TLibXLBook();
  ~TLibXLBook();
  TLibXLBook(const TLibXLBook&) = delete;
  TLibXLBook& operator=(const TLibXLBook&) = delete;

  TExcelBook& Book() { return *FBook; }
  // "dd-mm-yyyy hh:mm:ss", #,0 "days" and "-hh:mm:ss".
  int32_t DateTimeFormat() const { return FDateTimeFormat; }
  int32_t DaysFormat() const { return FDaysFormat; }
  int32_t NegativeTimeFormat() const { return FNegativeTimeFormat; }

  // The identifier of the pattern, registered with the book on its first request.
  int32_t GetCustomNumFormat(const std::string& pattern);
  // The format of the look, made on its first request. CurrencyNumFormat with an empty CurrencyChar
  // fails the assertion "Currency format not set" and caches nothing.
  TExcelFormat* GetFormat(const TLibXLFormatRec& rec);

  // The identifier's text as a text cell without a format; the empty identifier makes the cell
  // blank, keeping the look it had.
  static void WriteUIDCell(TExcelSheet& sheet, uint32_t row, uint32_t column, const TUID& uid);
  // The cell as text: empty and blank cells as "", numbers with up to 15 decimals, "." and no
  // thousand separator, booleans as "True" or "False". Error and strict-form date cells fail an
  // assertion.
  static std::string ReadCell(const TExcelReadSheet& sheet, uint32_t row, uint32_t column);

 private:
  int32_t FDateTimeFormat = -1;
  int32_t FDaysFormat = -1;
  int32_t FNegativeTimeFormat = -1;
  std::unique_ptr<TExcelBook> FBook;
  std::unordered_map<TLibXLFormatRec, TExcelFormat*, TLibXLFormatRecHash> FFormats;
  std::unordered_map<std::string, int32_t> FCustomNumFormats;
};

}  // namespace DudizezAzevoz
