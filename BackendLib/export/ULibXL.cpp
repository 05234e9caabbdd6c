/*
 * Wraps a new xlsx workbook and hands out its formats through two caches, one keyed by the whole
 * look of a cell and one by the pattern text. Callers fill a TLibXLFormatRec, get a format pointer
 * for it and write their cells with that; equal records give the same pointer. The static cell
 * helpers use neither the caches nor the wrapped book.
 */
#include "export/ULibXL.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "datasources/UExcelReader.h"
#include "lu/exception.h"
#include "uid/UUID.h"

#include <functional>

namespace DudizezAzevoz {

// Has to cover only fields that operator== compares, so that equal records hash alike. The three
// flags are packed into separate bits: bold with underline gives 1 + 4 = 5.
size_t TLibXLFormatRecHash::operator()(const TLibXLFormatRec& rec) const {
  size_t hash = std::hash<std::string>()(rec.CurrencyChar);
  const auto mix = [&hash](uint64_t value) {
    hash ^= std::hash<uint64_t>()(value) + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  };
  mix((uint64_t{rec.AlignH} << 32) | rec.AlignV);
  mix((uint64_t{rec.Color} << 32) | rec.NumFormat);
  mix((rec.Bold ? 1u : 0u) | (rec.Italic ? 2u : 0u) | (rec.Underline ? 4u : 0u));
  return hash;
}

TLibXLBook::TLibXLBook() : FBook(std::make_unique<TExcelBook>(ebkXlsx)) {
  // Texts are UTF-8 and colours RGB in the Excel layer itself.
  FDateTimeFormat = FBook->AddCustomNumFormat("dd-mm-yyyy hh:mm:ss");
  FDaysFormat = FBook->AddCustomNumFormat("#,0 \"days\"");
  FNegativeTimeFormat = FBook->AddCustomNumFormat("-hh:mm:ss");
}

TLibXLBook::~TLibXLBook() {
  // The map holds plain pointers, so clearing it deletes no format; it only drops them before the
  // book goes.
  FFormats.clear();
  FCustomNumFormats.clear();
}

int32_t TLibXLBook::GetCustomNumFormat(const std::string& pattern) {
  if (const auto found = FCustomNumFormats.find(pattern); found != FCustomNumFormats.end()) return found->second;
  const int32_t id = FBook->AddCustomNumFormat(pattern);
  FCustomNumFormats.emplace(pattern, id);
  return id;
}

TExcelFormat* TLibXLBook::GetFormat(const TLibXLFormatRec& rec) {
  if (const auto found = FFormats.find(rec); found != FFormats.end()) return found->second;
  // Checked before anything is made, so that a refused record leaves the book as it was.
  if (rec.NumFormat == CurrencyNumFormat) LU_ASSERT_MSG(!rec.CurrencyChar.empty(), "Currency format not set");
  TExcelFormat* format = FBook->AddFormat();
  if (rec.AlignH >= 1 && rec.AlignH <= 3) format->SetAlignH(static_cast<TExcelAlignH>(rec.AlignH));
  if (rec.AlignV >= 1 && rec.AlignV <= 3) format->SetAlignV(static_cast<TExcelAlignV>(rec.AlignV));
  TExcelFont* font = FBook->AddFont();
  font->SetName("Calibri");
  font->SetSize(11);
  font->SetBold(rec.Bold);
  font->SetItalic(rec.Italic);
  // Splits 0xRRGGBB into bytes: 0x7F3010 gives 0x7F, 0x30 and 0x10. Bits above the lowest 24 fall
  // away here but still count in the cache key.
  font->SetColor(TExcelBook::PackColor(static_cast<uint8_t>(rec.Color >> 16), static_cast<uint8_t>(rec.Color >> 8),
                                       static_cast<uint8_t>(rec.Color)));
  font->SetUnderline(rec.Underline);
  format->SetFont(*font);
  format->SetWrap(false);
  if (rec.NumFormat == CurrencyNumFormat) {
    const std::string& c = rec.CurrencyChar;
    // The sections are for positive, negative, zero and text values. A negative amount stands in
    // parentheses instead of having a minus sign, and zero shows as a dash.
    format->SetNumFormat(FBook->AddCustomNumFormat(c + " * _(#.00_);" + c + " * (#.00);" + c + " * _(_0-_0_0_);@"));
  } else {
    format->SetNumFormat(static_cast<int32_t>(rec.NumFormat));
  }
  // Cached last, so an exception in the steps above leaves no half-made format to be found later.
  FFormats.emplace(rec, format);
  return format;
}

void TLibXLBook::WriteUIDCell(TExcelSheet& sheet, uint32_t row, uint32_t column, const TUID& uid) {
  if (uid.empty()) {
    sheet.WriteBlank(row, column, sheet.CellFormat(row, column));
    return;
  }
  sheet.WriteString(row, column, uid.ToString());
}

std::string TLibXLBook::ReadCell(const TExcelReadSheet& sheet, uint32_t row, uint32_t column) {
  const TExcelCellType type = sheet.CellType(row, column);
  switch (type) {
    case ectEmpty:
    case ectBlank:
      return {};
    case ectNumber:
      return FloatToStrSep(sheet.ReadNumber(row, column), 0, 15, ".", "");
    case ectString:
      return sheet.ReadString(row, column);
    case ectBoolean:
      return sheet.ReadBoolean(row, column) ? "True" : "False";
    case ectError:
    case ectStrictDate:
      LU_ASSERT(false);
      return {};
  }
  // Reached only for a type value that has no case above.
  throw lu::exception("Invalid LibXL cell type");
}

}  // namespace DudizezAzevoz
