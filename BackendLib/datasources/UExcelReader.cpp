/*
 * Reads a workbook of either form from bytes in memory into sheets of cells that are looked up by
 * row and column. Load empties the book, then takes one of two ways by FKind. For the XML form the
 * archive's parts are parsed in whatever order they come and joined by LoadXlsx once the last is
 * read: styles, relationships, sheets, then named ranges. For the binary form the bytes go to a
 * temporary file, and a child process hands the cells back through a sink. Both ways end in
 * Finish, which sets a sheet's used area; Find searches by halves, so the cells must stand in row
 * and column order.
 */
#include "datasources/UExcelReader.h"

#include "SysUtils.h"
#include "UStreams.h"
#include "datasources/UXlsReadProcess.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "storage/UZipPocoDecompress.h"
#include "storage/streams/UTemporaryFile.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>

namespace DudizezAzevoz {

namespace {

// ReadString returns a reference, so a cell without text needs an empty string that outlives the
// call.
const std::string EmptyText;

std::string ToUtf8(QStringView text) { return text.toUtf8().toStdString(); }

// The escapes "_xHHHH_" by which the files hold characters that XML cannot; "_x005F_" escapes
// the underscore itself.
std::string UnescapeText(std::string text) {
  // Most texts hold no escape and leave here unchanged.
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // "_x000D_" is seven bytes, so the closing underscore is at i + 6 and must still be inside the
    // text. After "_x005F_x000D_" yields its underscore, the scan goes on at "x000D_", which no
    // longer starts an escape: the result is the literal "_x000D_".
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      uint32_t code = 0;
      const auto [end, ec] = std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
      // from_chars stops at the first character that is no hex digit; unless all four were taken,
      // as in "_x00G1_", the text stays as it is.
      if (ec == std::errc() && end == text.data() + i + 6) {
        QString character(QChar(static_cast<char16_t>(code)));
        out += character.toUtf8().toStdString();
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// "AB12" as row 11 and column 27 (both from 0); false for another text.
bool ParseCellReference(std::string_view reference, uint32_t& row, uint32_t& column) {
  // Letters count in base 26 without a zero digit: "AB" is 1 * 26 + 2 = 28, hence column 27, and
  // "XFD" is 16384, the last one allowed. The limits are tested inside the loops, so a long run of
  // letters or digits cannot overflow. On failure row and column keep what the caller put there.
  size_t i = 0;
  uint64_t col = 0;
  uint64_t r = 0;
  while (i < reference.size() && reference[i] == '$') ++i;
  const size_t lettersFrom = i;
  for (; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c >= 'A' && c <= 'Z') col = col * 26 + (c - 'A' + 1);
    else if (c >= 'a' && c <= 'z') col = col * 26 + (c - 'a' + 1);
    else break;
    if (col > ExcelMaxColumns) return false;
  }
  if (i == lettersFrom) return false;
  if (i < reference.size() && reference[i] == '$') ++i;
  const size_t digitsFrom = i;
  for (; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c < '0' || c > '9') return false;
    r = r * 10 + (c - '0');
    if (r > ExcelMaxRows) return false;
  }
  // A reference needs both parts, so "A", "7" and "A0" all fail; whole columns such as "$A:$C" in
  // a defined name are turned down by this too.
  if (i == digitsFrom || r == 0) return false;
  row = static_cast<uint32_t>(r - 1);
  column = static_cast<uint32_t>(col - 1);
  return true;
}

// A text that is no number leaves value alone, which readStyles uses: its id then stays 0.
bool ParseUInt(QStringView text, uint32_t& value) {
  bool ok = false;
  const uint32_t v = text.toUInt(&ok);
  if (ok) value = v;
  return ok;
}

// Formats with fixed numbers, which a cell style may name without the file giving a pattern.
// LoadXlsx asks here only for ids that have no custom pattern.
bool IsBuiltInDateFormat(uint32_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// The text of an element whose text may be split into runs ("r"/"t"), without phonetic runs.
std::string RunText(QXmlStreamReader& xml) {
  std::string text;
  // A copy, since the reader's name changes with the next token. The loop ends at the end tag of
  // the element it was called on.
  const QString end = xml.name().toString();
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EndElement && xml.name() == end) break;
    if (token != QXmlStreamReader::StartElement) continue;
    // Skipped as a whole, or the "t" inside the phonetic run would be added to the text.
    if (xml.name() == QLatin1String("rPh")) xml.skipCurrentElement();
    else if (xml.name() == QLatin1String("t")) text += xml.readElementText().toStdString();
  }
  // Unescaped after the runs are joined, so an escape that is split between two runs is still
  // recognised.
  return UnescapeText(std::move(text));
}

// Gives Invalid both at the end of the document and on damaged XML; the caller tells them apart
// with hasError.
QXmlStreamReader::TokenType NextStart(QXmlStreamReader& xml) {
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) return token;
  }
  return QXmlStreamReader::Invalid;
}

std::string XmlFailure(const std::string& part, const QXmlStreamReader& xml) {
  return "Damaged workbook part " + part + ": " + xml.errorString().toStdString() + " at line " +
         std::to_string(xml.lineNumber());
}

// The target of a relationship, as a path inside the archive.
std::string ResolveTarget(const std::string& from, const std::string& target) {
  // A target with a leading slash counts from the archive's root, another from the folder of the
  // part that names it: "worksheets/sheet1.xml" from "xl/workbook.xml" is
  // "xl/worksheets/sheet1.xml". Each "../" drops one folder from the base, so "../a.xml" from
  // there is "a.xml".
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string base = from.substr(0, from.rfind('/') + 1);
  std::string rest = target;
  while (rest.rfind("../", 0) == 0) {
    rest.erase(0, 3);
    if (!base.empty()) base.erase(base.rfind('/', base.size() - 2) + 1);
  }
  return base + rest;
}

// The relationships file of a part: "xl/workbook.xml" has "xl/_rels/workbook.xml.rels".
std::string RelationshipsOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  return folder + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

// A sheet as the workbook part lists it, held until the relationships can turn its RelationId into
// a part.
struct TWorkbookSheetEntry {
  std::string Name;
  std::string RelationId;
};

// Held as text until the sheets exist, as the reference names its sheet by name.
struct TDefinedName {
  std::string Name;
  std::string Reference;
};

}  // namespace

// Looks for a date or time letter that stands for itself in the first section. "yyyy-mm-dd" is a
// date; "General" has none of the letters, and in 0.0" days" they are quoted and passed over. An
// unclosed quote or bracket makes the pattern no date.
bool IsDateNumberFormat(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '"') {
      const size_t close = pattern.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // These three take the next character as a literal or a filler, so a "d" after them is no
      // day.
      ++i;
    } else if (c == '[') {
      const size_t close = pattern.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view inside = pattern.substr(i + 1, close - i - 1);
      // Brackets with nothing but hour, minute or second letters are elapsed time, as in "[h]:mm".
      // Others, such as "[Red]" or "[$-409]", are passed over and the scan goes on behind them.
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) return true;
      i = close;
    } else if (c == ';') {
      // The first section decides, as in the readers that show the cells.
      return false;
    } else {
      switch (c) {
        case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D': case 'h': case 'H': case 's': case 'S':
          return true;
        default:
          break;
      }
    }
  }
  return false;
}

namespace {

// A forward scanner over the UTF-8 bytes of a sheet part, which holds nearly all of a workbook's
// bytes: far faster than a general XML reader, as sheets use only elements, attributes, text,
// character references and CDATA. Document type declarations are refused (no entity expansion).
class TSheetXml {
 public:
  // xkEmpty is a tag closed in itself, like "<c/>": no xkEnd follows it, so code that counts depth
  // must leave it out.
  enum TKind { xkStart, xkEmpty, xkEnd, xkDone };

  TSheetXml(std::string_view data, const std::string& part) : FData(data), FPart(part) {}

  // The next tag; text between tags is skipped. Name() is the tag's name without its prefix.
  TKind Next() {
    for (;;) {
      const size_t open = FData.find('<', FAt);
      if (open == std::string_view::npos) return xkDone;
      FAt = open + 1;
      if (FAt >= FData.size()) Damaged();
      const char c = FData[FAt];
      if (c == '?') {
        SkipPast("?>");
      } else if (c == '!') {
        // Comments and CDATA are passed over whole, so that a "<" inside them is not taken for a
        // tag.
        if (FData.compare(FAt, 3, "!--") == 0) SkipPast("-->");
        else if (FData.compare(FAt, 8, "![CDATA[") == 0) SkipPast("]]>");
        else Damaged("declarations are not allowed");
      } else if (c == '/') {
        ++FAt;
        ReadName();
        SkipPast(">");
        return xkEnd;
      } else {
        ReadName();
        const size_t close = FData.find('>', FAt);
        if (close == std::string_view::npos) Damaged();
        // Attribute values may hold ">" only escaped in what writers produce; a quoted one is
        // looked at by Attribute, which checks its quotes.
        FAttributes = FData.substr(FAt, close - FAt);
        FAt = close + 1;
        // In '<c r="A1"/>' the slash is the last byte before ">". It is cut off so that Attribute
        // sees nothing but names and values.
        if (!FAttributes.empty() && FAttributes.back() == '/') {
          FAttributes.remove_suffix(1);
          return xkEmpty;
        }
        return xkStart;
      }
    }
  }

  std::string_view Name() const { return FName; }

  // The raw value of the attribute of the current start tag (any prefix ignored); false when missing.
  bool Attribute(std::string_view name, std::string_view& value) const {
    // Meant for use right after Next gave xkStart or xkEmpty: an end tag leaves the attributes of
    // the tag before it in place. The value is a view into the part with its references not
    // decoded, and malformed attributes count as missing.
    size_t i = 0;
    const std::string_view a = FAttributes;
    while (i < a.size()) {
      while (i < a.size() && IsSpace(a[i])) ++i;
      const size_t nameFrom = i;
      while (i < a.size() && a[i] != '=' && !IsSpace(a[i])) ++i;
      std::string_view found = a.substr(nameFrom, i - nameFrom);
      if (const size_t colon = found.find(':'); colon != std::string_view::npos) found.remove_prefix(colon + 1);
      while (i < a.size() && IsSpace(a[i])) ++i;
      if (i >= a.size() || a[i] != '=') return false;
      ++i;
      while (i < a.size() && IsSpace(a[i])) ++i;
      if (i >= a.size() || (a[i] != '"' && a[i] != '\'')) return false;
      // The value ends at the same kind of quote that opened it, so the other kind may stand
      // inside.
      const char quote = a[i++];
      const size_t end = a.find(quote, i);
      if (end == std::string_view::npos) return false;
      if (found == name) {
        value = a.substr(i, end - i);
        return true;
      }
      i = end + 1;
    }
    return false;
  }

  // The text up to the end tag of the element just started, references decoded; an element inside
  // it is damage.
  std::string Text() {
    // Call it only after xkStart; after xkEmpty there is no end tag to find and it would run on
    // into the next element. The end tag is consumed, so callers do not count it.
    std::string text;
    for (;;) {
      const size_t open = FData.find('<', FAt);
      if (open == std::string_view::npos) Damaged();
      AppendDecoded(text, FData.substr(FAt, open - FAt));
      // Next looks for "<" from here on, so FAt must stand on the tag for Next to read this very
      // one.
      FAt = open;
      if (FData.compare(FAt, 9, "<![CDATA[") == 0) {
        const size_t end = FData.find("]]>", FAt + 9);
        if (end == std::string_view::npos) Damaged();
        // CDATA is taken byte for byte: "&amp;" inside it stays five characters.
        text.append(FData.substr(FAt + 9, end - FAt - 9));
        FAt = end + 3;
        continue;
      }
      if (FData.compare(FAt, 4, "<!--") == 0) {
        FAt += 4;
        SkipPast("-->");
        continue;
      }
      if (Next() != xkEnd) Damaged("an element inside a value");
      return text;
    }
  }

  // Skips to the end tag of the element just started.
  void SkipElement() {
    // Nested elements raise the depth and their end tags lower it, so the loop ends on the end tag
    // that matches the start. That tag is consumed.
    for (int depth = 1; depth > 0;) {
      switch (Next()) {
        case xkStart: ++depth; break;
        case xkEnd: --depth; break;
        case xkEmpty: break;
        case xkDone: Damaged();
      }
    }
  }

  [[noreturn]] void Damaged(const std::string& why = "unexpected end") const {
    throw lu::exception("Damaged workbook part " + FPart + ": " + why + " at byte " + std::to_string(FAt));
  }

  // Copies the plain stretches as blocks and replaces the references between them: "a&lt;b"
  // becomes "a<b".
  static void AppendDecoded(std::string& out, std::string_view raw) {
    for (size_t i = 0; i < raw.size();) {
      const size_t amp = raw.find('&', i);
      if (amp == std::string_view::npos) {
        out.append(raw.substr(i));
        return;
      }
      out.append(raw.substr(i, amp - i));
      const size_t semi = raw.find(';', amp);
      const std::string_view name = semi == std::string_view::npos ? std::string_view() : raw.substr(amp + 1, semi - amp - 1);
      uint32_t code = 0;
      if (name == "amp") out += '&';
      else if (name == "lt") out += '<';
      else if (name == "gt") out += '>';
      else if (name == "quot") out += '"';
      else if (name == "apos") out += '\'';
      else if (name.size() > 1 && name[0] == '#' && CharacterCode(name.substr(1), code)) AppendUtf8(out, code);
      else {
        // Not a reference that a sheet may hold: kept as it stands.
        out += '&';
        // Moves past the ampersand alone, so what follows is looked at again: "&x&lt;" gives
        // "&x<", though the first name found was "x&lt".
        i = amp + 1;
        continue;
      }
      i = semi + 1;
    }
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Takes "65" and "x41" alike. The digits must be used up, and surrogates and codes above
  // 0x10FFFF are refused, so AppendUtf8 gets only what UTF-8 can hold.
  static bool CharacterCode(std::string_view digits, uint32_t& code) {
    const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex) digits.remove_prefix(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    return ec == std::errc() && end == digits.data() + digits.size() && code <= 0x10FFFF &&
           (code < 0xD800 || code > 0xDFFF);
  }

  // Expects a code that CharacterCode accepted. The first byte tells the length, each further one
  // carries six bits: 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Stops at a slash as well, so "<c/>" is named "c". Dropping the prefix lets "x:row" and "row"
  // be handled alike.
  void ReadName() {
    const size_t from = FAt;
    while (FAt < FData.size() && !IsSpace(FData[FAt]) && FData[FAt] != '>' && FData[FAt] != '/') ++FAt;
    FName = FData.substr(from, FAt - from);
    if (FName.empty()) Damaged("a tag without a name");
    if (const size_t colon = FName.find(':'); colon != std::string_view::npos) FName.remove_prefix(colon + 1);
  }

  void SkipPast(std::string_view marker) {
    const size_t end = FData.find(marker, FAt);
    if (end == std::string_view::npos) Damaged();
    FAt = end + marker.size();
  }

  // Views and a reference, no copies: the bytes and the part name must outlive the scanner, and
  // names and raw attribute values point into the same bytes.
  std::string_view FData;
  const std::string& FPart;
  size_t FAt = 0;
  std::string_view FName;
  std::string_view FAttributes;
};

// Unlike the overload for Qt text, this one may change value and still fail: "12x" leaves 12
// there. Use value only when the result is true.
bool ParseUInt(std::string_view text, uint32_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// from_chars takes neither leading spaces nor a plus sign, so they are removed first. It does not
// depend on the locale: "1.5E3" is 1500 anywhere, while "1,5" fails because the comma is left
// over.
bool ParseNumber(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

// Fills one sheet from its XML part.
struct TExcelSheetParser {
  static void Parse(TExcelReadSheet& sheet, std::string_view bytes, const std::string& part) {
    TSheetXml xml(bytes, part);
    // Row and cell numbers may be left out. nextRow and nextColumn then give the place after the
    // last one seen: a cell without a reference after "C5" goes to column 3 of the current row.
    uint32_t row = 0;
    uint32_t nextRow = 0;
    uint32_t nextColumn = 0;
    bool sorted = true;
    uint64_t lastKey = 0;
    std::string_view value;
    for (TSheetXml::TKind kind; (kind = xml.Next()) != TSheetXml::xkDone;) {
      if (kind == TSheetXml::xkEnd) continue;
      if (xml.Name() == "row") {
        uint32_t r = 0;
        const bool numbered = xml.Attribute("r", value) && ParseUInt(value, r) && r > 0;
        row = numbered ? r - 1 : nextRow;
        // Beyond the sheet's last row, as a cell's reference may not be: the used area would
        // count billions of records that no cell fills.
        if (row >= ExcelMaxRows) {
          throw lu::exception("Invalid cell reference " + (numbered ? std::string(value) : std::to_string(row + 1)) +
                              " in " + part);
        }
        nextRow = row + 1;
        nextColumn = 0;
      } else if (xml.Name() == "c") {
        // Starts as a blank cell at the running position; it stays blank when the element holds no
        // value.
        TExcelReadSheet::TCell cell{row, nextColumn, 0, 0, 0, ectBlank, false};
        // A reference replaces both row and column, so it wins over the running position.
        if (xml.Attribute("r", value) && !ParseCellReference(value, cell.Row, cell.Column)) {
          throw lu::exception("Invalid cell reference " + std::string(value) + " in " + part);
        }
        uint32_t style = 0;
        if (xml.Attribute("s", value) && ParseUInt(value, style)) cell.Style = style;
        std::string_view type;
        if (!xml.Attribute("t", type)) type = "n";
        // The attributes are read before this call because reading the content moves the scanner
        // on to other tags. The cell's end tag is consumed there.
        if (kind == TSheetXml::xkStart) ReadCellContent(sheet, xml, std::string(type), cell, part);
        nextColumn = cell.Column + 1;
        // With the row in the upper 32 bits, comparing two keys compares rows first and columns
        // second. An equal key also clears sorted, so that a place listed twice is cleaned up
        // below.
        const uint64_t key = (uint64_t{cell.Row} << 32) | cell.Column;
        if (!sheet.FCells.empty() && key <= lastKey) sorted = false;
        lastKey = key;
        sheet.FCells.push_back(cell);
      }
    }
    if (!sorted) {
      // Files that list cells out of order are rare; the last of two cells at one place wins.
      std::stable_sort(sheet.FCells.begin(), sheet.FCells.end(), [](const auto& a, const auto& b) {
        return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
      });
      // The stable sort keeps cells of one place in file order, and unique, run from the back,
      // keeps the first it meets, the last in the file. The survivors gather at the end of the
      // vector, and base() points to the first of them: A1=1, A1=2, B1=3 leaves A1=2, B1=3.
      auto last = std::unique(sheet.FCells.rbegin(), sheet.FCells.rend(), [](const auto& a, const auto& b) {
        return a.Row == b.Row && a.Column == b.Column;
      });
      sheet.FCells.erase(sheet.FCells.begin(), last.base());
    }
  }

  // The text of the inline string just started: its "t" elements, without phonetic runs.
  static std::string InlineText(TSheetXml& xml) {
    // Depth counts the "is" element and the runs within it. Text and SkipElement consume the end
    // tags of their own elements, so those do not change it.
    std::string text;
    for (int depth = 1; depth > 0;) {
      const TSheetXml::TKind kind = xml.Next();
      if (kind == TSheetXml::xkDone) xml.Damaged();
      if (kind == TSheetXml::xkEnd) --depth;
      if (kind != TSheetXml::xkStart) continue;
      if (xml.Name() == "t") text += xml.Text();
      else if (xml.Name() == "rPh") xml.SkipElement();
      else ++depth;
    }
    return UnescapeText(std::move(text));
  }

  // Reads the children to the cell's end tag first, then interprets the value by the cell's type.
  // On return without a value the cell stays blank.
  static void ReadCellContent(TExcelReadSheet& sheet, TSheetXml& xml, const std::string& type,
                              TExcelReadSheet::TCell& cell, const std::string& part) {
    bool hasValue = false;
    std::string value;
    std::string inlineText;
    bool hasInline = false;
    for (;;) {
      const TSheetXml::TKind kind = xml.Next();
      if (kind == TSheetXml::xkDone) xml.Damaged();
      // Every child that was started is read to its own end tag below, so an end tag seen here is
      // the cell's.
      if (kind == TSheetXml::xkEnd) break;
      if (kind == TSheetXml::xkEmpty) continue;
      if (xml.Name() == "v") {
        value = xml.Text();
        hasValue = true;
      } else if (xml.Name() == "is") {
        inlineText = InlineText(xml);
        hasInline = true;
      } else {
        xml.SkipElement();
      }
    }
    // Sets the type to ectString, so the error and date branches set theirs after the call.
    // InlineText says that cell.Text counts in the sheet's own texts and not in the shared
    // strings.
    const auto keepText = [&](std::string text) {
      cell.Type = ectString;
      cell.InlineText = true;
      cell.Text = static_cast<uint32_t>(sheet.FTexts.size());
      sheet.FTexts.push_back(std::move(text));
    };
    if (type == "inlineStr") {
      if (hasInline) keepText(std::move(inlineText));
      return;
    }
    // A formula that was never computed stores an empty value: the cell has none.
    if (!hasValue || (value.empty() && type != "str")) return;
    if (type == "s") {
      uint32_t index = 0;
      if (!ParseUInt(value, index)) throw lu::exception("Invalid shared string index in " + part);
      cell.Type = ectString;
      // The index is not compared with the shared strings here, as their part may come later in
      // the archive; ReadString does that.
      cell.Text = index;
    } else if (type == "str") {
      keepText(UnescapeText(std::move(value)));
    } else if (type == "b") {
      cell.Type = ectBoolean;
      cell.Number = value == "1" || value == "true" ? 1 : 0;
    } else if (type == "e") {
      keepText(std::move(value));
      cell.Type = ectError;
    } else if (type == "d") {
      keepText(std::move(value));
      cell.Type = ectStrictDate;
    } else {
      // Type "n" and types not named above end up here, so their value must be a number or the
      // load fails.
      if (!ParseNumber(value, cell.Number)) throw lu::exception("Invalid number " + value + " in " + part);
      cell.Type = ectNumber;
    }
  }
};

// A binary search, right only while FCells is sorted by row and then column. Null means that the
// file lists no such cell, which CellType reports as ectEmpty; a listed cell without a value is
// found and is ectBlank.
const TExcelReadSheet::TCell* TExcelReadSheet::Find(uint32_t row, uint32_t column) const {
  const auto it = std::lower_bound(FCells.begin(), FCells.end(), std::pair{row, column},
                                   [](const TCell& cell, const std::pair<uint32_t, uint32_t>& at) {
                                     return cell.Row != at.first ? cell.Row < at.first : cell.Column < at.second;
                                   });
  return it != FCells.end() && it->Row == row && it->Column == column ? &*it : nullptr;
}

// The last row and column are one past the used area: cells D2 and B3 alone give rows 1 to 3 and
// columns 1 to 4. The rows come from the ends of the sorted list, but the columns need a pass over
// the cells. A sheet without cells keeps its initial values.
void TExcelReadSheet::Finish() {
  if (FCells.empty()) return;
  FFirstRow = FCells.front().Row;
  FLastRow = FCells.back().Row + 1;
  FFirstColumn = UINT32_MAX;
  for (const TCell& cell : FCells) {
    FFirstColumn = std::min(FFirstColumn, cell.Column);
    FLastColumn = std::max(FLastColumn, cell.Column + 1);
  }
}

TExcelCellType TExcelReadSheet::CellType(uint32_t row, uint32_t column) const {
  const TCell* cell = Find(row, column);
  return cell != nullptr ? static_cast<TExcelCellType>(cell->Type) : ectEmpty;
}

// Gives the empty text for a cell that is not ectString and for a shared index past the end of the
// list. The reference points into the sheet or the book and ends with them.
const std::string& TExcelReadSheet::ReadString(uint32_t row, uint32_t column) const {
  const TCell* cell = Find(row, column);
  if (cell == nullptr || cell->Type != ectString) return EmptyText;
  if (cell->InlineText) return FTexts[cell->Text];
  return cell->Text < FBook.FSharedStrings.size() ? FBook.FSharedStrings[cell->Text] : EmptyText;
}

// Zero also stands for a missing cell and for one of another type; CellType tells these from a
// real 0.
double TExcelReadSheet::ReadNumber(uint32_t row, uint32_t column) const {
  const TCell* cell = Find(row, column);
  return cell != nullptr && cell->Type == ectNumber ? cell->Number : 0;
}

bool TExcelReadSheet::ReadBoolean(uint32_t row, uint32_t column) const {
  const TCell* cell = Find(row, column);
  return cell != nullptr && cell->Type == ectBoolean && cell->Number != 0;
}

// Dates are stored as plain numbers, and the style alone makes them dates. A style index past the
// list counts as no date.
bool TExcelReadSheet::IsDate(uint32_t row, uint32_t column) const {
  const TCell* cell = Find(row, column);
  return cell != nullptr && cell->Type == ectNumber && cell->Style < FBook.FDateStyles.size() &&
         FBook.FDateStyles[cell->Style];
}

TExcelReadBook::~TExcelReadBook() = default;

const TExcelReadSheet* TExcelReadBook::GetSheet(int32_t index) const {
  if (index < 0 || index >= SheetCount()) return nullptr;
  return FSheets[static_cast<size_t>(index)].get();
}

// Destroys the sheets, so pointers from GetSheet do not survive a further Load. FKind stays as it
// is.
void TExcelReadBook::Clear() {
  FError.clear();
  FDate1904 = false;
  FSheets.clear();
  FSharedStrings.clear();
  FDateStyles.clear();
}

bool TExcelReadBook::Load(std::string_view bytes) {
  Clear();
  try {
    if (FKind == ebkXls) LoadXls(bytes);
    else LoadXlsx(bytes);
    return true;
  } catch (const lu::exception& e) {
    // A failed load may have filled some lists already, so they are emptied again. The message is
    // set afterwards, as Clear would erase it.
    Clear();
    FError = e.what();
    return false;
  }
}

// Splits a serial into whole days and a fraction of a day: 1.5 is day 1 at 12:00.
TExcelDateParts TExcelReadBook::UnpackDate(double value) const {
  TExcelDateParts parts;
  if (!std::isfinite(value)) return parts;
  double days = std::floor(value);
  int64_t milliseconds = std::llround((value - days) * 86400000.0);
  // Rounding can reach a full day: 0.9999999999 gives 86400000 milliseconds, which becomes
  // midnight of the next day instead of hour 24.
  if (milliseconds >= 86400000) {
    milliseconds -= 86400000;
    days += 1;
  }
  if (value >= 0) {
    parts.Hour = static_cast<int32_t>(milliseconds / 3600000);
    parts.Minute = static_cast<int32_t>(milliseconds / 60000 % 60);
    parts.Second = static_cast<int32_t>(milliseconds / 1000 % 60);
    parts.Millisecond = static_cast<int32_t>(milliseconds % 1000);
  }
  // Below day 1 there is a time without a date, so 0.75 is just 18:00. The upper bound is
  // 9999-12-31 in the 1900 system, and testing it before the cast keeps a huge value out of the
  // integer conversion.
  if (days < 1 || days > 2958465) return parts;
  auto serial = static_cast<int64_t>(days);
  if (!FDate1904) {
    // Day 60 is the 29th of February 1900, which the calendar arithmetic below cannot produce, so
    // it is filled in by hand.
    if (serial == 60) {
      parts.Year = 1900;
      parts.Month = 2;
      parts.Day = 29;
      return parts;
    }
    // To the program's day numbers (0 is 1899-12-30): the 1900 system counts a 29th of February
    // 1900 that did not exist, so the days before it are one off.
    if (serial < 60) ++serial;
  } else {
    serial += 1462;  // 1904-01-01
  }
  serial += 693594;  // the day of 1899-12-30, counting 0001-01-01 as day 1
  // The civil date of a day count from 0001-01-01 as day 1.
  int64_t z = serial - 1 + 719468 - 719162;  // to days since 1970-01-01, then shifted to 0000-03-01
  // The calendar repeats every 400 years, or 146097 days, and years here start on the 1st of
  // March, which puts the leap day last. Serial 45292 gives z = 739191, so era is 5 and doe 8706.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The year within the era, with the leap days taken out before dividing by 365: 8706 gives 23,
  // and doy, the day counted from the 1st of March, is 306.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // From March on, five months in a row have 153 days, so this formula finds the month without a
  // table: 306 gives mp 10, which is January, and d 1.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, so one is added: 23 + 5 *
  // 400 + 1 = 2024, and serial 45292 is 2024-01-01.
  parts.Year = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  parts.Month = static_cast<int32_t>(m);
  parts.Day = static_cast<int32_t>(d);
  return parts;
}

void TExcelReadBook::LoadXls(std::string_view bytes) {
  // Checked before anything is written to disk; an empty text means that no fault was found.
  if (const std::string fault = XlsDirectoryFault(bytes); !fault.empty()) throw lu::exception(fault);
  // freexl reads only from a path: a private file of our own holds the bytes for the call.
  const std::string path = CreateUniqueTempFile("lumora-xls");
  // Set up before the file is written, so that it is removed when a later step throws as well.
  const lu::on_leave removeFile([&path] { DeleteFile(path); });
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw lu::exception("Cannot stage the workbook in " + path);
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The file must be closed before the child opens it, and buffered bytes may fail to be written
    // only at that point. fclose stands first in the condition so that it runs after a short write
    // too.
    if (std::fclose(file) != 0 || written != bytes.size()) throw lu::exception("Cannot stage the workbook in " + path);
  }
  // The sheets as the child hands them over, each finished when the next one starts.
  class TSheetFiller : public IXlsCellSink {
   public:
    explicit TSheetFiller(TExcelReadBook& book) : FBook(book) {}
    // Must come before the first cell, as the cells go into the sheet made here.
    void AddSheet(std::string name) override {
      FinishSheet();
      FSheet.reset(new TExcelReadSheet(FBook));
      FSheet->FName = std::move(name);
    }
    void AddNumber(uint32_t row, uint32_t column, double value, bool date) override {
      // Style 1 marks the dates, which freexl hands over as texts.
      FSheet->FCells.push_back(TExcelReadSheet::TCell{row, column, value, 0, date ? 1u : 0u, ectNumber, false});
    }
    void AddText(uint32_t row, uint32_t column, std::string text) override {
      const auto index = static_cast<uint32_t>(FSheet->FTexts.size());
      FSheet->FTexts.push_back(std::move(text));
      FSheet->FCells.push_back(TExcelReadSheet::TCell{row, column, 0, index, 0, ectString, true});
    }
    // Does nothing before the first sheet. The move leaves FSheet null, so a sheet is not added
    // twice.
    void FinishSheet() {
      if (!FSheet) return;
      FSheet->Finish();
      FBook.FSheets.push_back(std::move(FSheet));
    }

   private:
    TExcelReadBook& FBook;
    std::unique_ptr<TExcelReadSheet> FSheet;
  };
  // Two made-up styles, 0 for plain numbers and 1 for dates, so that IsDate works for this form as
  // it does for the XML one.
  FDateStyles = {false, true};
  TSheetFiller filler(*this);
  ReadXlsInChildProcess(path, filler);
  // No further AddSheet follows the last sheet, so it is finished here.
  filler.FinishSheet();
}

void TExcelReadBook::LoadXlsx(std::string_view bytes) {
  TStringStream archive{std::string(bytes)};
  // What the parts yield is gathered here first: a sheet may come before the styles, and the
  // relationships after the workbook that needs them.
  std::string workbookPart;
  std::vector<TWorkbookSheetEntry> workbookSheets;
  std::vector<TDefinedName> definedNames;
  std::map<std::string, std::map<std::string, std::string>> relationships;
  std::unordered_map<std::string, std::unique_ptr<TExcelReadSheet>> parsedSheets;
  std::map<uint32_t, std::string> customFormats;
  std::vector<uint32_t> styleFormats;

  const auto readWorkbook = [&](QXmlStreamReader& xml, const std::string& part) {
    workbookPart = part;
    while (NextStart(xml) == QXmlStreamReader::StartElement) {
      const QXmlStreamAttributes a = xml.attributes();
      if (xml.name() == QLatin1String("workbookPr")) {
        const auto v = a.value(QLatin1String("date1904"));
        FDate1904 = v == QLatin1String("1") || v == QLatin1String("true");
      } else if (xml.name() == QLatin1String("sheet")) {
        TWorkbookSheetEntry entry{ToUtf8(a.value(QLatin1String("name"))), {}};
        // The relation id carries a namespace prefix that a file may choose freely, so it is found
        // by its local name. "sheetId" is another name and does not match.
        for (const QXmlStreamAttribute& attribute : a) {
          if (attribute.name() == QLatin1String("id")) entry.RelationId = ToUtf8(attribute.value());
        }
        workbookSheets.push_back(std::move(entry));
      } else if (xml.name() == QLatin1String("definedName")) {
        TDefinedName name{ToUtf8(a.value(QLatin1String("name"))), {}};
        name.Reference = xml.readElementText().toStdString();
        definedNames.push_back(std::move(name));
      }
    }
  };
  const auto readRelationships = [&](QXmlStreamReader& xml, const std::string& part) {
    // Keyed by the path of the relationships part itself, the same path that RelationshipsOf
    // builds for the lookup.
    auto& targets = relationships[part];
    while (NextStart(xml) == QXmlStreamReader::StartElement) {
      if (xml.name() != QLatin1String("Relationship")) continue;
      const QXmlStreamAttributes a = xml.attributes();
      targets[ToUtf8(a.value(QLatin1String("Id")))] = ToUtf8(a.value(QLatin1String("Target")));
    }
  };
  const auto readSharedStrings = [&](QXmlStreamReader& xml) {
    while (NextStart(xml) == QXmlStreamReader::StartElement) {
      // An empty "si" adds an empty text too: cells name shared strings by position, and a gap
      // would shift those that follow.
      if (xml.name() == QLatin1String("si")) FSharedStrings.push_back(RunText(xml));
    }
  };
  const auto readStyles = [&](QXmlStreamReader& xml) {
    // "xf" elements also occur outside "cellXfs", but a cell's style counts only those within it.
    // NextStart cannot be used here, as it passes over the end tag that clears this flag.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
      const QXmlStreamReader::TokenType token = xml.readNext();
      if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) inCellXfs = false;
      if (token != QXmlStreamReader::StartElement) continue;
      const QXmlStreamAttributes a = xml.attributes();
      if (xml.name() == QLatin1String("numFmt")) {
        uint32_t id = 0;
        if (ParseUInt(a.value(QLatin1String("numFmtId")), id)) customFormats[id] = ToUtf8(a.value(QLatin1String("formatCode")));
      } else if (xml.name() == QLatin1String("cellXfs")) {
        inCellXfs = true;
      } else if (xml.name() == QLatin1String("xf") && inCellXfs) {
        uint32_t id = 0;
        ParseUInt(a.value(QLatin1String("numFmtId")), id);
        // Added even when the id is missing or unreadable, as 0, so that positions keep matching
        // the style numbers of the cells.
        styleFormats.push_back(id);
      }
    }
  };

  const Decompress unzip(archive, [&](const std::string& name, TStream* stream) {
    QByteArray data;
    char buffer[65536];
    for (int64_t n; (n = stream->Read(buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<int>(n));
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) return;
    QXmlStreamReader xml(data);
    if (NextStart(xml) != QXmlStreamReader::StartElement) {
      if (xml.hasError()) throw lu::exception(XmlFailure(name, xml));
      return;
    }
    // The root element decides what a part is, whatever its path. The name belongs to the reader's
    // current token, so it is compared before a handler reads on.
    const auto root = xml.name();
    if (root == QLatin1String("workbook")) {
      readWorkbook(xml, name);
    } else if (root == QLatin1String("Relationships")) {
      readRelationships(xml, name);
    } else if (root == QLatin1String("sst")) {
      readSharedStrings(xml);
    } else if (root == QLatin1String("styleSheet")) {
      readStyles(xml);
    } else if (root == QLatin1String("worksheet")) {
      auto sheet = std::unique_ptr<TExcelReadSheet>(new TExcelReadSheet(*this));
      // The XML reader has seen no more than the root; the scanner starts over on the same bytes.
      // These live until the end of this callback, so texts that are kept are copied into the
      // sheet.
      TExcelSheetParser::Parse(*sheet, std::string_view(data.constData(), static_cast<size_t>(data.size())), name);
      parsedSheets[name] = std::move(sheet);
      return;
    } else {
      return;
    }
    // The loops in the handlers just stop on damaged XML, so this is where it is reported. Sheets
    // return before it, as their scanner throws by itself.
    if (xml.hasError()) throw lu::exception(XmlFailure(name, xml));
  });

  if (workbookPart.empty()) throw lu::exception("The file holds no workbook");
  for (const uint32_t id : styleFormats) {
    const auto custom = customFormats.find(id);
    // Position n here is style n of the cells, as IsDate reads it. A pattern given in the file
    // goes before the fixed meaning of the same number.
    FDateStyles.push_back(custom != customFormats.end() ? IsDateNumberFormat(custom->second) : IsBuiltInDateFormat(id));
  }
  // A workbook without a relationships part gets an empty map here, and its sheets come out empty
  // instead of failing the load.
  const auto& targets = relationships[RelationshipsOf(workbookPart)];
  for (const TWorkbookSheetEntry& entry : workbookSheets) {
    std::unique_ptr<TExcelReadSheet> sheet;
    if (const auto target = targets.find(entry.RelationId); target != targets.end()) {
      // From id to target to path: "rId1" may lead to "worksheets/sheet1.xml" and so to the sheet
      // parsed from "xl/worksheets/sheet1.xml".
      if (auto parsed = parsedSheets.find(ResolveTarget(workbookPart, target->second)); parsed != parsedSheets.end()) {
        sheet = std::move(parsed->second);
      }
    }
    // A sheet without cells of its own (a chart sheet) is an empty sheet.
    if (!sheet) sheet.reset(new TExcelReadSheet(*this));
    sheet->FName = entry.Name;
    sheet->Finish();
    // Added in the order of the workbook's list, not of the archive, so GetSheet counts them as
    // the workbook does.
    FSheets.push_back(std::move(sheet));
  }
  for (const TDefinedName& defined : definedNames) {
    // Only names of one block of one sheet: "Sheet!$A$1:$C$9", "'It''s'!B2" and the like.
    const size_t bang = defined.Reference.rfind('!');
    if (bang == std::string::npos) continue;
    std::string sheetName = defined.Reference.substr(0, bang);
    if (sheetName.size() >= 2 && sheetName.front() == '\'' && sheetName.back() == '\'') {
      sheetName = sheetName.substr(1, sheetName.size() - 2);
      // A quote inside a quoted name is doubled. One of the two is erased and ++at steps over the
      // other: "It''s" becomes "It's".
      for (size_t at = 0; (at = sheetName.find("''", at)) != std::string::npos; ++at) sheetName.erase(at, 1);
    }
    const std::string area = defined.Reference.substr(bang + 1);
    const size_t colon = area.find(':');
    const std::string first = area.substr(0, colon);
    // A single cell such as "B2" serves as both corners.
    const std::string last = colon == std::string::npos ? area : area.substr(colon + 1);
    TExcelNamedRange range{defined.Name};
    // Passes over names that are no block of cells, such as "#REF!", whose area is empty, or
    // constants and formulas that do not parse as references.
    if (!ParseCellReference(first, range.FirstRow, range.FirstColumn) ||
        !ParseCellReference(last, range.LastRow, range.LastColumn)) {
      continue;
    }
    // The corners may come in another order; rows and columns are put right separately, so "C1:A9"
    // becomes A1 to C9.
    if (range.FirstRow > range.LastRow) std::swap(range.FirstRow, range.LastRow);
    if (range.FirstColumn > range.LastColumn) std::swap(range.FirstColumn, range.LastColumn);
    for (const auto& sheet : FSheets) {
      // The names must match exactly, letter case included; a range whose sheet is not found is
      // dropped.
      if (sheet->FName == sheetName) {
        sheet->FNamedRanges.push_back(range);
        break;
      }
    }
  }
}

}  // namespace DudizezAzevoz
