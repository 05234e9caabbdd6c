/*
 * Turns expression text into a token list in one pass from left to right, and holds the lookups
 * and list edits that parsing builds on. TokenizeExpression runs a TTokenizer, where the next
 * characters select a reader that moves the cursor and adds a token; problems go to the owning
 * expression with a token's position. After the scan, keyword pairs are merged, brackets paired by
 * index and dotted names joined, in that order because pairs are stored as indices. Classify
 * decides later what a name means and keeps the answer in the token. TKivTokens views a list
 * through pointers, so the list must outlive it and must not be rebuilt meanwhile.
 */
#include "ukiv/UKivTokens.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "model/UKivContext.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivJoin.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace DudizezAzevoz {

namespace {

// The order of these rows matters beyond layout: MatchOperatorAt takes the first row whose text
// fits, so a row whose text begins another row's text has to stand after that longer one, or the
// longer one is never matched.
constexpr TKivTokenRow TokenRows[] = {
#define KIV_TOKEN(code, text) {code, text},
#include "ukiv/UKivTokens.def"
};
static_assert(std::size(TokenRows) == KivTokenCount, "one row per token code");

// Copies the rows into a std::array during constant evaluation, so TokenTable is ready before any
// dynamic initializer runs and start-up code elsewhere can use it.
constexpr std::array<TKivTokenRow, KivTokenCount> MakeTokenTable() {
  std::array<TKivTokenRow, KivTokenCount> table{};
  std::copy(std::begin(TokenRows), std::end(TokenRows), table.begin());
  return table;
}

// Changes only A to Z, independent of the locale, so the bytes of multi-byte characters pass
// through unchanged and the text keeps its length.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerAscii(c);
  return result;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The question mark counts as an identifier character both here and where Run chooses a reader, so
// "a?" is read as one name and not as a name followed by an operator.
bool IsIdentifierChar(char c) { return IsDigit(c) || IsLetter(c) || c == '_' || c == '?'; }

// The character classes of runs.
bool InClass(int cls, char c) {
  switch (cls) {
    case 0:
      return IsHexDigit(c);
    case 1:
      return IsDigit(c);
    case 2:
      return IsLetter(c);
    case 3:
      return IsDigit(c) || c == '.' || c == 'E' || c == 'e';
    case 4:
      return IsDigit(c) || c == ',' || c == 'E' || c == 'e';
    case 5:
      return IsIdentifierChar(c);
    case 6:
      return c == '\r' || c == '\n';
    case 7:
      return c == KivEscape;
    case 8:
      return c == '}';
    case 9:
      return c == '*';
    case 10:
      return c == '+' || c == '-';
    default:
      return false;
  }
}

// These numbers are the case labels of InClass and have to change together with them; a number
// without a case matches no character, so a "while" run of it is empty and a "through" run goes to
// the end of the text.
constexpr int ClassHex = 0;
constexpr int ClassDigits = 1;
constexpr int ClassNumber = 3;
constexpr int ClassNumberComma = 4;
constexpr int ClassIdentifier = 5;
constexpr int ClassLineBreak = 6;
constexpr int ClassEscape = 7;
constexpr int ClassCloseBrace = 8;
constexpr int ClassStar = 9;
constexpr int ClassSign = 10;

// Strips all periods at the end before adding one, so "Failed..." and "Failed" both give
// "Failed."; an empty text becomes a lone period, which is why JoinMessages returns early for an
// empty list.
std::string EnsureTrailingPeriod(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  text += '.';
  return text;
}

// Reads one text left to right; positions are 1-based as tokens store them.
class TTokenizer {
 public:
  // Keeps a reference to the text, not a copy, so the text must outlive the tokenizer;
  // TokenizeExpression guarantees that by creating and running it within one expression.
  TTokenizer(const std::string& text, TKiv* owner, bool includeSeparators)
      : FText(text), FOwner(owner), FSeparators(includeSeparators), FList(std::make_unique<TKivTokenList>(owner)) {}

  std::unique_ptr<TKivTokenList> Run();

 private:
  size_t Size() const { return FText.size(); }
  // The character at 1-based position p, or NUL past the end (bounds are checked before every look).
  char At(int64_t p) const {
    return p >= 1 && p <= static_cast<int64_t>(Size()) ? FText[static_cast<size_t>(p - 1)] : '\0';
  }
  bool AtEnd() const { return FPos > static_cast<int64_t>(Size()); }

  // "While": the run of the class from the cursor, which stops on the first character outside it.
  // "Through": everything up to and including the first character of the class; the cursor goes
  // after it. At the end of the text the run ends there.
  enum class TRunMode { While, Through };
  // At the end of the text the result is empty in both modes, since substr accepts a start equal
  // to the length. A "through" run that meets no character of the class ends without one, so
  // callers check the last character before they treat it as the terminator.
  std::string ReadRun(int cls, TRunMode mode) {
    const int64_t start = FPos;
    if (mode == TRunMode::While) {
      while (!AtEnd() && InClass(cls, At(FPos))) ++FPos;
    } else {
      while (!AtEnd()) {
        if (InClass(cls, At(FPos++))) break;
      }
    }
    return FText.substr(static_cast<size_t>(start - 1), static_cast<size_t>(FPos - start));
  }

  // Records where the token started, not where the cursor is now, so readers may add before or
  // after moving on. Position is 1-based, while the column is zero-based: the first character of a
  // line has FStart equal to FLineBase and so column 0. The returned reference holds only until
  // the next token is added, because the list may then reallocate.
  TKivToken& Add(int32_t code, std::string text) {
    return FList->AddToken(code, std::move(text), static_cast<int32_t>(FStart),
                           static_cast<int32_t>(FStart - FLineBase), FLine);
  }
  // Has to follow the Add of the faulty token, since the message takes its place from the last
  // token in the list.
  void ErrorAtLast(const std::string& message) { FList->AddError(message, FList->Count() - 1); }
  // Line feeds inside a token's text move the line; the line base goes after the last one.
  void CountLineFeeds(const std::string& text, int64_t textStart) {
    // Must run after Add, because it moves the line base past the start of the token and would
    // falsify that token's own line and column. For the text "a\nb" starting at position 5, the
    // last feed is at offset 1, the line goes up by one and the base becomes 7, the position of b.
    const size_t last = text.rfind('\n');
    if (last == std::string::npos) return;
    FLine += static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
    FLineBase = textStart + static_cast<int64_t>(last) + 1;
  }

  void ReadLineBreak();
  void ReadMarker();
  void ReadAttributeMarker(char letter);
  void ReadReferenceMarker(char letter);
  void MalformedMarker(const std::string& message);
  bool ReadQuoted();
  void ReadCharCode();
  void ReadHex(int64_t skip, const char* message);
  void ReadNumber();
  void ReadPercent();
  void ReadBlockComment();
  void ReadLineComment();
  bool ReadStringData();
  void ReadIdentifier();
  void ReadBraced();
  void ReadOther();
  bool MatchOperatorAt();

  void MergeKeywordPairs();
  void MatchBracket();
  void JoinQualifiedNames();
  bool NamesDashboard(const std::string& name) const;

  const std::string& FText;
  TKiv* FOwner;
  bool FSeparators;
  // Handed to the caller by Run, which leaves this pointer empty, so a tokenizer can run only
  // once.
  std::unique_ptr<TKivTokenList> FList;
  // Defaults for an owner without export format settings; Run replaces both when the owner has
  // them.
  std::string FDecimalSeparator = ".";
  std::string FListSeparator = ",";
  int64_t FPos = 1;
  int64_t FStart = 1;
  // The 1-based position that counts as column 0 of the current line. Markers push it forward so
  // that their hidden characters take up no columns.
  int64_t FLineBase = 1;
  int32_t FLine = 0;
  // Where the search for a second "<<", for each closing delimiter and for "}" is known to fail.
  size_t FNoTagFrom = std::string::npos;
  size_t FNoBraceFrom = std::string::npos;
  std::unordered_map<std::string, size_t> FNoClosingFrom;
};

std::unique_ptr<TKivTokenList> TTokenizer::Run() {
  // A text that starts with the escape character and "Error" is an error message in place of an
  // expression and becomes one token, unparsed. The literal is split because E is a hexadecimal
  // digit: written in one piece it would be taken into the \x escape.
  if (FText.size() >= 6 && FText.compare(0, 6,
                                         "\x1b"
                                         "Error") == 0) {
    FList->AddToken(mtExpressionError, FText, 0, 0, 0);
    return std::move(FList);
  }
  if (const TFormatSettings* settings = FOwner->FExportFormatSettings) {
    FDecimalSeparator = settings->DecimalSeparator();
    FListSeparator = settings->ArgSeparator.empty() ? std::string(",") : settings->ArgSeparator;
  }
  // Tokens are a few characters long; a quarter of the text's length avoids most regrowth.
  FList->Tokens().reserve(FText.size() / 4 + 4);
  // Each branch moves the cursor by at least one character, or passes on to ReadOther, which does;
  // this is what ends the loop.
  while (!AtEnd()) {
    FStart = FPos;
    const char c = At(FPos);
    const char next = At(FPos + 1);
    if (c == ' ' || c == '\t') {
      ++FPos;
      if (FSeparators) Add(c == ' ' ? mtSpace : mtTab, std::string(1, c));
    } else if (c == '\r' || c == '\n') {
      ReadLineBreak();
    } else if (c == KivEscape) {
      ReadMarker();
    } else if (c == '"' || c == '\'' || c == '`') {
      // Leaving here skips the passes below the loop, so after an unclosed string the list has no
      // merged keyword pairs, no bracket partners and no joined names.
      if (!ReadQuoted()) return std::move(FList);
    } else if (c == '#') {
      ReadCharCode();
    } else if (c == '$') {
      ReadHex(1, "Number expected after $.");
    } else if (c == '0' && next == 'x') {
      // Tested before the plain digit case, because otherwise "0x1F" would split into the number 0
      // and the name x1F.
      ReadHex(2, "Number expected after 0x.");
    } else if (IsDigit(c)) {
      ReadNumber();
    } else if (c == '%') {
      ReadPercent();
    } else if (c == '/' && next == '*') {
      ReadBlockComment();
    } else if (c == '/' && next == '/') {
      ReadLineComment();
    } else if (c == '<' && next == '<') {
      // ReadStringData leaves the cursor alone when it fails, so the same "<<" can then be read as
      // an ordinary operator.
      if (!ReadStringData()) ReadOther();
    } else if (c == '?' || c == '_' || IsLetter(c)) {
      ReadIdentifier();
    } else if (c == '{') {
      ReadBraced();
    } else {
      ReadOther();
    }
  }
  // Merging changes the number of tokens and so must come before MatchBracket, which stores
  // partners as indices. Joining names comes last and keeps the count by turning the tokens it
  // uses up into empty comments.
  MergeKeywordPairs();
  MatchBracket();
  JoinQualifiedNames();
  // JoinQualifiedNames classified some tokens without a parent expression, and Classify stores
  // what it finds. Clearing that here lets the parser's first call, which may know the parent's
  // variables and tables, decide afresh.
  for (TKivToken& token : FList->Tokens()) {
    token.Kind = ttnone;
    token.Node = nullptr;
    token.Index = 0;
  }
  // Without separators a text of blanks alone also ends up here; a text that holds just a comment
  // does not, since the comment is a token.
  if (FList->Count() == 0) FOwner->AddError(efError, "Expression expected.");
  return std::move(FList);
}

void TTokenizer::ReadLineBreak() {
  // A carriage return followed by a line feed is taken as one break, so such a text does not count
  // its lines twice. The token's text is "\n" whichever form was typed.
  const char c = At(FPos++);
  if (c == '\r' && !AtEnd() && At(FPos) == '\n') ++FPos;
  if (FSeparators) Add(mtLF, "\n");
  ++FLine;
  FLineBase = FPos;
}

void TTokenizer::MalformedMarker(const std::string& message) {
  // Takes the text between the token's start and the cursor, so callers set the cursor to the end
  // of the damaged part first; scanning goes on behind it and can report further errors.
  Add(mtUndefined, FText.substr(static_cast<size_t>(FStart - 1), static_cast<size_t>(FPos - FStart)));
  ErrorAtLast(message);
}

void TTokenizer::ReadMarker() {
  if (FPos + 1 > static_cast<int64_t>(Size())) {
    ++FPos;
    return MalformedMarker("Reference marker at the end of the text.");
  }
  const char letter = At(FPos + 1);
  switch (letter) {
    case 'A':
    case 'B':
      return ReadAttributeMarker(letter);
    case 'D':
    case 'L':
    case 'S':
    case 'T':
      return ReadReferenceMarker(letter);
    default: {
      // Steps over the escape and the letter only; whatever follows is read as ordinary text.
      FPos += 2;
      return MalformedMarker("Unknown reference marker: ESC " + std::string(1, letter) + "(#" +
                             std::to_string(static_cast<unsigned char>(letter)) + ").");
    }
  }
}

// The content of an attribute marker is a UID text, optionally after a lookup path number and a
// point; texts of the old name-based form carry a name instead and are not checked.
void TTokenizer::ReadAttributeMarker(char letter) {
  const size_t contentStart = static_cast<size_t>(FPos + 1);
  const size_t close = FText.find(KivEscape, contentStart);
  if (close == std::string::npos || close + 1 >= Size() || FText[close + 1] != letter) {
    // With another escape in the way, the cursor stops on it (offset plus one gives its 1-based
    // position), so a following marker still gets its own chance. With no further escape, the rest
    // of the text belongs to the damaged marker.
    FPos = close == std::string::npos ? static_cast<int64_t>(Size()) + 1 : static_cast<int64_t>(close) + 1;
    return MalformedMarker(std::string("Attribute reference not closed by ESC ") + letter + ".");
  }
  std::string content = FText.substr(contentStart, close - contentStart);
  // Goes past the closing escape and letter: the escape is at zero-based close, the letter at
  // close + 1, and the next character is at 1-based close + 3.
  FPos = static_cast<int64_t>(close) + 3;
  if (FOwner->FLoadSave.includesMajor(MajorUIDReferences)) {
    std::string_view uidText = content;
    const size_t dot = content.find('.');
    if (dot != std::string::npos) {
      const std::string_view path = std::string_view(content).substr(0, dot);
      // Nine digits is the most that surely fits a 32-bit number. In "12.", followed by a UID, the
      // path is 12 and the check below sees the UID alone.
      const bool digits = !path.empty() && path.size() <= 9 && std::all_of(path.begin(), path.end(), IsDigit);
      if (!digits)
        return MalformedMarker("Invalid lookup path number in attribute reference: '" + std::string(path) + "'.");
      uidText.remove_prefix(dot + 1);
    }
    TUID uid;
    if (!TUID::TryFromString(uidText, uid))
      return MalformedMarker("Invalid UID in attribute reference: '" + std::string(uidText) + "'.");
  }
  // Measured before the content is moved into the token. The four extra characters are the escape
  // and letter at both ends, which are left out of Text; the letter is kept in TokenType, and
  // StoredText rebuilds the marker from the two.
  const int64_t width = static_cast<int64_t>(content.size()) + 4;
  TKivToken& token = Add(mtAttributeID, std::move(content));
  token.TokenType = std::string(1, letter);
  // Moving the line base by the full width makes the marker take no columns: a token right behind
  // it gets the same column as the marker itself.
  FLineBase += width;
}

// Table, dashboard, item and alias markers: ESC, letter, 32 hexadecimal digits, ESC, letter, and the
// identifier characters of the name that follow.
void TTokenizer::ReadReferenceMarker(char letter) {
  // Already on the escape, so this run is that one character. The next run takes the letter
  // together with the digits, which is why the content of a valid marker has 33 characters and not
  // 32.
  const std::string prefix = ReadRun(ClassEscape, TRunMode::Through);
  const std::string content = ReadRun(ClassIdentifier, TRunMode::While);
  // Reads up to the next escape, so the result equals the prefix only when that escape follows the
  // content at once; anything in between, or a missing escape, makes the comparison fail.
  const std::string postfix = ReadRun(ClassEscape, TRunMode::Through);
  if (postfix != prefix) return MalformedMarker(std::string("Reference marker not closed by ESC ") + letter + ".");
  const std::string closing = ReadRun(ClassIdentifier, TRunMode::While);
  if (closing.empty() || closing[0] != letter)
    return MalformedMarker(std::string("Reference marker not closed by ESC ") + letter + ".");
  if (content.size() != 33 || !std::all_of(content.begin() + 1, content.end(), IsHexDigit))
    return MalformedMarker("Reference marker without a UID of 32 hexadecimal digits.");
  const int32_t code = letter == 'T'   ? mtTableRef
                       : letter == 'D' ? mtDashboardRef
                       : letter == 'S' ? mtDashboardItemRef
                                       : mtAlias;
  // Keeps the marker in full in Text, unlike an attribute marker, so the UID is at offset 2 and
  // the name at offset 36, where ParseReferenceToken looks for them.
  Add(code, prefix + content + postfix + closing);
  // Hides the 36 marker characters (escape, letter, 32 digits, escape, letter) from the column
  // count, while the name behind them still counts.
  FLineBase += 36;
}

// False when the string is not closed: tokenizing ends there.
bool TTokenizer::ReadQuoted() {
  const char quote = At(FPos);
  const size_t open = static_cast<size_t>(FPos - 1);
  size_t i = open + 1;
  bool closed = false;
  while (i < Size()) {
    if (FText[i] == quote) {
      // A doubled quote stands for a quote within the string and does not end it. In \"a\"\"b\"
      // the scan skips the pair in the middle and closes at the last quote; both characters stay
      // in the token's text for a later reader to reduce.
      if (i + 1 < Size() && FText[i + 1] == quote) {
        i += 2;
        continue;
      }
      closed = true;
      break;
    }
    ++i;
  }
  std::string text;
  if (closed) {
    text = FText.substr(open, i - open + 1);
    FPos = static_cast<int64_t>(i) + 2;
  } else {
    // The rest of the text is kept only when separators are, so that the list can still reproduce
    // what was typed; otherwise the token is empty. The cursor goes past the end in both cases.
    if (FSeparators) text = FText.substr(open);
    FPos = static_cast<int64_t>(Size()) + 1;
  }
  Add(mtStringConstant, text);
  if (text.empty() || text.back() != text.front()) {
    ErrorAtLast("No closing quote for string constant.");
    return false;
  }
  CountLineFeeds(text, FStart);
  return true;
}

void TTokenizer::ReadCharCode() {
  // The "#" is left out of the token and put back by StoredText: "#13" is stored as "13" and
  // "#$0D" as "$0D". A missing number is an error only when separators are dropped.
  ++FPos;
  if (!AtEnd() && At(FPos) == '$') {
    ++FPos;
    const std::string run = ReadRun(ClassHex, TRunMode::While);
    Add(mtStringConstantChar, "$" + run);
    if (run.empty() && !FSeparators) ErrorAtLast("Number expected after #$.");
  } else {
    const std::string run = ReadRun(ClassDigits, TRunMode::While);
    Add(mtStringConstantChar, run);
    if (run.empty() && !FSeparators) ErrorAtLast("Number expected after #.");
  }
}

// Both spellings end up with a leading "$", so "$1F" and "0x1F" give the same token text and later
// code has one form to read. The run takes every hexadecimal digit, letters included.
void TTokenizer::ReadHex(int64_t skip, const char* message) {
  FPos += skip;
  const std::string run = ReadRun(ClassHex, TRunMode::While);
  Add(mtIntegerConstant, "$" + run);
  if (run.empty()) ErrorAtLast(message);
}

void TTokenizer::ReadNumber() {
  // The class already contains E, so "1e5" is read whole here. It does not contain signs: "1e-5"
  // stops after "1e", and the block below adds the sign and the digits. Repeated separators stay
  // in one token too, so "1.2.3" reaches the parser as a single unreadable number.
  std::string text = ReadRun(FDecimalSeparator == "." ? ClassNumber : ClassNumberComma, TRunMode::While);
  bool exponent = false;
  if (text.back() == 'e' || text.back() == 'E') {
    exponent = true;
    text += ReadRun(ClassSign, TRunMode::While);
    text += ReadRun(ClassDigits, TRunMode::While);
  }
  // The exponent flag alone is not enough, because "1e5" never enters the block above; the search
  // for E catches it. A text with neither an E nor the decimal separator is an integer.
  const bool isDouble =
      exponent || text.find(FDecimalSeparator) != std::string::npos || text.find_first_of("eE") != std::string::npos;
  Add(isDouble ? mtDoubleConstant : mtIntegerConstant, text);
  const char last = text.back();
  // The text ends in E or a sign only when no digit followed, as in "2e" or "2e+". The token is
  // still added as a double, so the error has a place.
  if (last == '+' || last == '-' || last == 'e' || last == 'E') ErrorAtLast("Number expected after xE.");
}

void TTokenizer::ReadPercent() {
  // Where slash comments are not excluded, the percent sign is an ordinary character and goes to
  // the operator table.
  if (!FOwner->FLoadSave.excludesMajor(MajorSlashComments)) return ReadOther();
  std::string run = ReadRun(ClassLineBreak, TRunMode::Through);
  // Gives the line break back, so that ReadLineBreak sees it and moves the line count; if it
  // stayed in the comment, later tokens would report the wrong line.
  if (!run.empty() && InClass(ClassLineBreak, run.back())) {
    run.pop_back();
    --FPos;
  }
  // Drops the percent sign and writes the comment in slash form, so text rebuilt from the tokens
  // no longer contains the old form.
  Add(mtComment, " // " + run.substr(1));
}

void TTokenizer::ReadBlockComment() {
  FPos += 2;
  std::string text = "/*";
  bool closed = false;
  while (!AtEnd()) {
    text += ReadRun(ClassStar, TRunMode::Through);
    if (AtEnd()) break;
    if (text.back() == '*' && At(FPos) == '/') {
      closed = true;
      break;
    }
  }
  if (closed) {
    text += '/';
    ++FPos;
  }
  Add(mtComment, text);
  if (!closed) ErrorAtLast("Closing */ expected after /*.");
  CountLineFeeds(text, FStart);
}

void TTokenizer::ReadLineComment() {
  // Skips one slash and lets the run begin at the other, so the text is never empty when its last
  // character is looked at. The line break is given back, as in ReadPercent.
  ++FPos;
  std::string text = "/" + ReadRun(ClassLineBreak, TRunMode::Through);
  if (InClass(ClassLineBreak, text.back())) {
    text.pop_back();
    --FPos;
  }
  Add(mtComment, text);
}

// "<<" TAG "<<" content ">>" TAG ">>"; false (nothing read) when a delimiter is missing.
bool TTokenizer::ReadStringData() {
  const size_t open = static_cast<size_t>(FPos - 1);
  // The index of the first place from which no further "<<" exists is remembered; npos means that
  // nothing is known yet, and no offset reaches it.
  if (open + 2 >= FNoTagFrom) return false;
  const size_t tagEnd = FText.find("<<", open + 2);
  if (tagEnd == std::string::npos) {
    FNoTagFrom = open + 2;
    return false;
  }
  // The closing delimiter repeats the tag, so the content may hold other ">>" pairs. For
  // <<T<<abc>>T>> the closing is >>T>>, found at offset 8, and the token is all 13 characters with
  // the delimiters included.
  std::string closing = ">>";
  closing += FText.substr(open + 2, tagEnd - open - 2);
  closing += ">>";
  // A delimiter missing after one place is missing after every later place: a text of many "<<"
  // is then not searched again and again.
  const auto missing = FNoClosingFrom.find(closing);
  if (missing != FNoClosingFrom.end() && tagEnd + 2 >= missing->second) return false;
  const size_t close = FText.find(closing, tagEnd + 2);
  if (close == std::string::npos) {
    FNoClosingFrom[closing] = tagEnd + 2;
    return false;
  }
  const std::string text = FText.substr(open, close + closing.size() - open);
  FPos += static_cast<int64_t>(text.size());
  Add(mtStringData, text);
  CountLineFeeds(text, FStart);
  return true;
}

void TTokenizer::ReadIdentifier() {
  // The whole run is compared, so a name that merely starts with a keyword stays a name. A keyword
  // takes the table's spelling, whatever case was typed, which lets later code compare it exactly.
  std::string run = ReadRun(ClassIdentifier, TRunMode::While);
  for (const TKivTokenRow& row : TokenTable) {
    if (!row.Text.empty() && row.Text.size() == run.size() && CompareText(row.Text, run) == 0) {
      Add(row.Token, std::string(row.Text));
      return;
    }
  }
  Add(mtIdentifier, std::move(run));
}

void TTokenizer::ReadBraced() {
  const size_t close =
      static_cast<size_t>(FPos) >= FNoBraceFrom ? std::string::npos : FText.find('}', static_cast<size_t>(FPos));
  if (close == std::string::npos) {
    // Keeps the earliest place known to have no closing brace behind it, so a text with many open
    // braces is searched to its end once. Only the opening brace is consumed here; what follows is
    // read as usual.
    FNoBraceFrom = std::min(FNoBraceFrom, static_cast<size_t>(FPos));
    ++FPos;
    Add(mtCurlyBracketOpen, "{");
    ErrorAtLast("} expected, but not found.");
    return;
  }
  const size_t open = static_cast<size_t>(FPos - 1);
  // The braces are left out of the text; ToText and StoredText add them again. The content is
  // taken as it stands, without being split into tokens.
  Add(mtCurlyIdentifier, FText.substr(open + 1, close - open - 1));
  FPos = static_cast<int64_t>(close) + 2;
}

// The first row of the token table, in row order, whose text the remaining text starts with (ASCII
// case ignored) becomes the token; false when none does.
bool TTokenizer::MatchOperatorAt() {
  const size_t at = static_cast<size_t>(FPos - 1);
  const char first = LowerAscii(FText[at]);
  for (const TKivTokenRow& row : TokenTable) {
    // The comparison of first characters is a cheap filter before the full one. Empty texts have
    // to be excluded first, because they have no first character and would match everywhere.
    if (!row.Text.empty() && LowerAscii(row.Text[0]) == first &&
        StartsWithText(std::string_view(FText).substr(at), row.Text)) {
      FPos += static_cast<int64_t>(row.Text.size());
      Add(row.Token, std::string(row.Text));
      return true;
    }
  }
  return false;
}

void TTokenizer::ReadOther() {
  const size_t at = static_cast<size_t>(FPos - 1);
  // Comes before the token table, so a configured separator wins over an operator with the same
  // text.
  if (!FListSeparator.empty() && FText.compare(at, FListSeparator.size(), FListSeparator) == 0) {
    FPos += static_cast<int64_t>(FListSeparator.size());
    Add(mtArgseparator, FListSeparator);
    return;
  }
  if (MatchOperatorAt()) return;
  const char c = FText[at];
  // Moves one byte, so an unknown multi-byte character gives one error for each of its bytes that
  // no row matches.
  ++FPos;
  Add(mtUndefined, std::string(1, c));
  ErrorAtLast("Unrecognized character: " + std::string(1, c) + "(#" + std::to_string(static_cast<unsigned char>(c)) +
              ").");
}

void TTokenizer::MergeKeywordPairs() {
  struct TPair {
    const char* First;
    const char* Second;
    int32_t Code;
  };
  static constexpr TPair Pairs[] = {{"left", "join", mtLeftJoin},
                                    {"right", "join", mtRightJoin},
                                    {"inner", "join", mtInnerJoin},
                                    {"full", "join", mtFullJoin},
                                    {"order", "by", mtOrderBy}};
  std::vector<TKivToken>& in = FList->Tokens();
  // Works on the unmerged list and accepts indices past its end, so the look-ahead below needs no
  // bounds check of its own.
  auto isWord = [&](size_t i, const char* word) {
    return i < in.size() && in[i].Token == mtIdentifier && CompareText(in[i].Text, word) == 0;
  };
  // Most texts hold no pair: leave the list alone then.
  const bool anyPair = std::any_of(in.begin(), in.end(), [](const TKivToken& token) {
    if (token.Token != mtIdentifier) return false;
    return std::any_of(std::begin(Pairs), std::end(Pairs),
                       [&](const TPair& pair) { return CompareText(token.Text, pair.First) == 0; });
  });
  if (!anyPair) return;
  std::vector<TKivToken> out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    bool merged = false;
    for (const TPair& pair : Pairs) {
      if (!isWord(i, pair.First)) continue;
      size_t last = 0;
      // Without separators the second word is simply the next token. With them, exactly one space
      // token may stand between the words, and the merged text has that one space in either case.
      if (isWord(i + 1, pair.Second)) {
        last = i + 1;
      } else if (i + 1 < in.size() && in[i + 1].Token == mtSpace && isWord(i + 2, pair.Second)) {
        last = i + 2;
      } else {
        continue;
      }
      // The merged token starts as a copy of the first word, so errors point to where the pair
      // begins; both words keep the case in which they were typed.
      TKivToken token = in[i];
      token.Token = pair.Code;
      token.Text = in[i].Text + " " + in[last].Text;
      out.push_back(std::move(token));
      // The loop's own increment then goes to the token after the second word, so no part of the
      // pair is used twice.
      i = last;
      merged = true;
      break;
    }
    if (!merged) out.push_back(std::move(in[i]));
  }
  in = std::move(out);
}

// Each close pairs with the nearest unpaired open of its kind before it: the same pairs as searching
// every open's close to the right while counting that kind's nesting, in one pass.
void TTokenizer::MatchBracket() {
  std::vector<TKivToken>& tokens = FList->Tokens();
  // One stack for each kind, so kinds do not check one another: in "([)]" the round and the square
  // brackets both find partners although they cross. A bracket without a counterpart is not
  // reported here.
  std::vector<int32_t> open[3];
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int32_t code = tokens[i].Token;
    const int kind = code == mtRoundBracketOpen || code == mtRoundBracketClose     ? 0
                     : code == mtSquareBracketOpen || code == mtSquareBracketClose ? 1
                     : code == mtCurlyBracketOpen || code == mtCurlyBracketClose   ? 2
                                                                                   : -1;
    if (kind < 0) continue;
    std::vector<int32_t>& pending = open[kind];
    if (code == mtRoundBracketOpen || code == mtSquareBracketOpen || code == mtCurlyBracketOpen) {
      pending.push_back(static_cast<int32_t>(i));
    } else if (!pending.empty()) {
      tokens[i].Partner = pending.back();
      tokens[static_cast<size_t>(pending.back())].Partner = static_cast<int32_t>(i);
      pending.pop_back();
    }
  }
}

// Dashboard-item references and names joined by points become one token; the consumed tokens stay
// as empty comments so that indices keep their meaning.
// Whether the application of the owner's data set has a dashboard of that name: dashboard.item is then
// one name, whatever else the dashboard's name could mean.
bool TTokenizer::NamesDashboard(const std::string& name) const {
  // The data set is not tested here, so callers must know that it exists; JoinQualifiedNames
  // checks it before the call.
  IModelReader* reader = FOwner->FDataSet->ModelReader();
  return reader != nullptr && reader->KivContext().FindDashboardByName(name).has_value();
}

void TTokenizer::JoinQualifiedNames() {
  std::vector<TKivToken>& tokens = FList->Tokens();
  // A used-up token becomes a comment with no text: it adds nothing to rebuilt text,
  // RemoveWhiteSpace or Trim can deal with it like a blank, and the bracket partners found earlier
  // keep their indices.
  auto consume = [](TKivToken& token) {
    token.Token = mtComment;
    token.Text.clear();
  };
  for (size_t i = 0; i < tokens.size(); ++i) {
    TKivToken& token = tokens[i];
    // Compares the text and not the token code, and needs a token behind the point. Just one part
    // is joined in this branch: in dash.item.x the name becomes "dash.item".
    const bool hasDot = i + 2 < tokens.size() && tokens[i + 1].Text == ".";
    if (FOwner->FDataSet != nullptr && hasDot &&
        (token.Token == mtDashboardItemRef || (token.Token == mtIdentifier && NamesDashboard(token.Text)))) {
      token.Text += "." + tokens[i + 2].Text;
      consume(tokens[i + 1]);
      consume(tokens[i + 2]);
      continue;
    }
    if (token.Token != mtIdentifier) continue;
    auto isChainLink = [&](size_t at) {
      return at + 2 < tokens.size() && tokens[at + 1].Token == mtDot && tokens[at + 2].Token == mtIdentifier;
    };
    if (!isChainLink(i)) continue;
    // Asks without a parent, so the tables of a join are not known yet; a name found to be a
    // function, a constant, a variable of the owner or a control ends the attempt, and its point
    // stays an operator.
    const int32_t kind = token.Classify(nullptr).Kind;
    if (kind != ttnone && kind != ttTable && kind != ttVar) continue;
    size_t at = i;
    // Collects the whole chain in its first token: for a.b.c the first token becomes "a.b.c" and
    // the four after it become empty comments. The test reads the following tokens before they are
    // emptied, so it stays valid while at moves by two.
    while (isChainLink(at)) {
      token.Text += "." + tokens[at + 2].Text;
      token.Token = tokens[at + 2].Token;
      consume(tokens[at + 1]);
      consume(tokens[at + 2]);
      at += 2;
    }
    i = at;
  }
}

}  // namespace

namespace {

// Constant-evaluated for the table itself, so that the table needs no start-up code.
constexpr std::array<int32_t, KivTokenCount> RowsOfCodes(const TKivTokenRow* rows, size_t count) {
  // Inverts the table, from code to row. Every code sets one bit in a 64-bit mask, so the number
  // of codes must stay below 64. A full mask together with a row count equal to the number of
  // codes proves that each code occurs exactly once.
  std::array<int32_t, KivTokenCount> result{};
  result.fill(-1);
  uint64_t seen = 0;
  for (size_t row = 0; row < count; ++row) {
    const int32_t code = rows[row].Token;
    if (code < 0 || code >= KivTokenCount) enums::detail::ThrowInvalidEnumValue();
    seen |= uint64_t{1} << code;
    result[static_cast<size_t>(code)] = static_cast<int32_t>(row);
  }
  if (seen != (uint64_t{1} << KivTokenCount) - 1 || count != KivTokenCount) enums::detail::ThrowMissingOrDuplicate();
  return result;
}

}  // namespace

// Applies the same check to rows passed at run time, where a bad set raises an error; for the
// table itself the check is part of constant evaluation and a bad set stops the build.
std::array<int32_t, KivTokenCount> BuildTokenRowOfCode(const TKivTokenRow* rows, size_t count) {
  return RowsOfCodes(rows, count);
}

constinit const std::array<TKivTokenRow, KivTokenCount> TokenTable = MakeTokenTable();
constinit const std::array<int32_t, KivTokenCount> TokenRowOfCode = RowsOfCodes(TokenRows, std::size(TokenRows));

int32_t TokenTableIndex(TKivTokenEnum code) { return TokenRowOfCode[code.ToInt()]; }

std::string_view TokenText(TKivTokenEnum code) { return TokenTable[static_cast<size_t>(TokenTableIndex(code))].Text; }

namespace {

std::vector<TKivConstant> MakeConstants() {
  const auto number = [](double value) {
    auto holder = std::make_shared<TKivVar_Double>();
    holder->Value = value;
    return holder;
  };
  const auto boolean = [](bool value) {
    auto holder = std::make_shared<TKivVar_Boolean>();
    holder->Value = value;
    return holder;
  };
  // Built from pieces because A is a hexadecimal digit and would be taken into the \x escape if it
  // followed directly. The result has the shape of an attribute marker: 32 digits between two
  // pairs of escape and A.
  std::string emptyUid =
      "\x1b"
      "A";
  emptyUid += std::string(32, '0');
  emptyUid +=
      "\x1b"
      "A";
  // Names have to be in lower case, because Classify lowers the typed name and then compares
  // exactly. The order is fixed as well: a classified token keeps the row number, and
  // KIVConstantTrueRow must point to "true", which the assertion checks.
  std::vector<TKivConstant> constants{{"pi", number(3.141592653589793)},
                                      {"true", boolean(true)},
                                      {"false", boolean(false)},
                                      {"infinity", number(std::numeric_limits<double>::infinity())},
                                      {"nl", std::make_shared<TKivVar_String>("\r")},
                                      {"emptyattributeuid", std::make_shared<TKivVar_String>(emptyUid)}};
  LU_ASSERT(CompareText(constants[KIVConstantTrueRow].Name, "true") == 0);
  return constants;
}

}  // namespace

const std::vector<TKivConstant>& KIVConstants() {
  // Built on first use and then shared; the holders are shared pointers to single objects, so a
  // change through one would be seen by every user of that constant.
  static const std::vector<TKivConstant> constants = MakeConstants();
  return constants;
}

TUID ParseUIDLiteral(const std::string& text, char kind, TKivExpression* node) {
  std::string message;
  TUID uid;
  // Expects the marker form: escape at 0, letter at 1, 32 digits from 2, escape at 34 and the same
  // letter at 35, hence a length above 35. Text behind that, such as a name, is allowed and
  // ignored.
  if (text.empty()) {
    message = "Invalid UID: UID is empty";
  } else if (text.size() > 35 && text[0] == KivEscape && text[34] == KivEscape && text[1] == text[35]) {
    if (text[1] != kind) {
      message = "Invalid UID: UID has the wrong type: '" + text + "'";
    } else if (!TUID::TryFromString(std::string_view(text).substr(2, 32), uid)) {
      // A marker typed by hand or a damaged stored text is outside input: a bad UID in it is an error
      // of its node, as a UID of the wrong kind is. Thrown, it would fail the whole compilation, and
      // the display conversion that every JSON save runs, so one damaged expression would fail a save.
      message = "Invalid UID.";
    } else {
      return uid;
    }
  } else {
    message = "Invalid UID: '" + text + "' is not a UID";
  }
  // With a node the error is recorded there and a default TUID comes back, so the caller has to go
  // on with a value that stands for nothing; without a node the only way to report is to throw.
  if (node == nullptr) throw ExpressionError(message);
  node->AddError(efConstructError, message);
  return TUID();
}

namespace {

// The row a renamed function name stands for while it is renamed: any function will do, and this
// one takes one argument of any kind.
constexpr int32_t RenamedFunctionRow = KivFunctionRowOfClass("TKivFunc_NodeInfoStr");
static_assert(RenamedFunctionRow == 1);

}  // namespace

// Expects the name in lower case already. Without an owner or a load context nothing is being
// renamed and the answer is no.
bool TKivToken::IsRenamedFunction(const std::string& lowerName) const {
  const TLoadSaveContext* context = Owner != nullptr ? Owner->FLoadSave.Context() : nullptr;
  if (context == nullptr) return false;
  return std::any_of(context->FunctionMap.begin(), context->FunctionMap.end(),
                     [&](const auto& renames) { return renames.contains(lowerName); });
}

TKivTokenClass TKivToken::Classify(TKivExpression* parent) {
  // A stored answer wins whatever parent is passed, so the first successful call decides for the
  // token's lifetime unless Kind is reset, as Run does.
  if (Kind != ttnone) return {TTokenType::FromInt(Kind), Node, Index};
  TKivTokenClass found;
  const bool padded =
      !Text.empty() && (static_cast<unsigned char>(Text.front()) < 33 || static_cast<unsigned char>(Text.back()) < 33);
  // A text with a blank or control character at either end is not looked up as a name at all; it
  // can still become a table of a join below.
  if (!padded) {
    // The tests that follow form an order of precedence: variables of the parent, renamed
    // functions, registry functions, constants, variables of the owner, and last old control
    // names. Moving one changes what an ambiguous name means in existing expressions.
    const std::string name = LowerAscii(Text);
    if (parent != nullptr && parent->FindVariable(Text, nullptr, true)) {
      found.Kind = ttUserVar;
    } else if (name != "self" && IsRenamedFunction(name)) {
      // While old function names are renamed, an old name is a function even where the registry no
      // longer has it: it stays a token of its own (never part of a dotted name) and takes its rename.
      found = {ttFunc, nullptr, RenamedFunctionRow};
    } else if (int32_t index = -1; name != "self" && Token == mtIdentifier && (index = KIVFunctionIndex(name)) >= 0) {
      found = {ttFunc, nullptr, index};
    } else {
      if (Token == mtIdentifier) {
        for (size_t row = 0; row < KIVConstants().size(); ++row) {
          if (KIVConstants()[row].Name == name) {
            found = {ttConst, nullptr, static_cast<int32_t>(row)};
            break;
          }
        }
      }
      if (found.Kind == ttnone && Owner != nullptr) {
        // One count runs through both lists, so the index tells them apart: with two entries in
        // FUserVariables, the first of FVariables has index 2. The loops go on counting after a
        // hit, but the first match stays. Stored names match only in lower case.
        int32_t position = 0;
        for (const TKivUserVariable* variable : Owner->FUserVariables) {
          if (found.Kind == ttnone && variable->Name == name) found = {ttSpecVar, nullptr, position};
          ++position;
        }
        for (const TKivUserVariable& variable : Owner->FVariables) {
          if (found.Kind == ttnone && variable.Name == name) found = {ttSpecVar, nullptr, position};
          ++position;
        }
      }
      if (found.Kind == ttnone && Owner != nullptr && Owner->FDataSet != nullptr &&
          Owner->FLoadSaveCopy.excludesMajor(MajorExpressionSyntax) &&
          MakeValidIdentifier(Text, false, false, true) == Text) {
        TLoadSaveContext* context = Owner->FLoadSave.Context();
        if (Owner->FDataSet->FindControlByOldName(Text, context != nullptr ? context->CurrentTable : nullptr) !=
            nullptr)
          found.Kind = ttControl;
      }
    }
  }
  // Under a join, a name that is nothing else may be one of its tables.
  if (found.Kind == ttnone && dynamic_cast<TKivCommonJoinStuff*>(parent) != nullptr &&
      parent->FindTableByName(Text) != nullptr)
    found.Kind = ttTable;
  // Stores ttnone when nothing was found, although ttVar is returned. The token so stays
  // undecided, and a later call with another parent, for example a join, can still find a meaning.
  Kind = found.Kind;
  Node = found.Node;
  Index = found.Index;
  if (found.Kind == ttnone) found.Kind = ttVar;
  return found;
}

TTable* TKivToken::NamedTable(TKivExpression* parent) const {
  const TKivExpression* asker = parent != nullptr ? parent : Owner;
  return asker != nullptr ? asker->FindTableByName(Text) : nullptr;
}

TKivToken& TKivTokenList::AddToken(int32_t code, std::string text, int32_t position, int32_t column, int32_t line) {
  // The reference refers into the vector and becomes invalid as soon as another token is added.
  TKivToken& token = FTokens.emplace_back();
  token.Token = code;
  token.Text = std::move(text);
  token.Owner = FOwner;
  token.Position = position;
  token.Column = column;
  token.Line = line;
  return token;
}

void TKivTokenList::AddError(const std::string& message, int32_t index) {
  if (FTokens.empty()) {
    FOwner->AddError(efConstructError, message);
    return;
  }
  // An index outside the list is moved to the nearest token, so -1 marks the first one. This lets
  // callers pass computed positions without a check; an empty list reports without a position.
  const TKivToken& token = FTokens[static_cast<size_t>(std::clamp(index, 0, Count() - 1))];
  FOwner->AddError(efConstructError, message, token.From(), token.To());
}

std::string TKivTokenList::ToText() const {
  // Spacing is reproduced only if the list was made with separators; otherwise neighbouring words
  // run together.
  std::string text;
  for (const TKivToken& token : FTokens) {
    if (token.Token == mtCurlyIdentifier) {
      text += "{" + token.Text + "}";
    } else {
      text += token.Text;
    }
  }
  return text;
}

// Gives back what the readers took off a token's text, so that the result can be tokenized again
// to the same token: the marker characters of an attribute, the braces and the "#" of a character
// code.
std::string TKivToken::StoredText() const {
  switch (Token) {
    case mtAttributeID:
      LU_ASSERT(TokenType.size() == 1);
      return KivEscape + TokenType + Text + KivEscape + TokenType;
    case mtCurlyIdentifier:
      return "{" + Text + "}";
    case mtStringConstantChar:
      return "#" + Text;
    default:
      return Text;
  }
}

std::string TKivTokenList::ToStandardText(const TFormatSettings& settings, TUnreadableNumber unreadable) const {
  std::string text;
  for (const TKivToken& token : FTokens) {
    switch (token.Token) {
      case mtDoubleConstant: {
        // A number the settings cannot read (such as 1.2.3) stays as typed, for the parser to report.
        double value = 0;
        // The caller chooses whether an unreadable number throws or is copied as typed.
        if (unreadable == TUnreadableNumber::Throw) {
          value = StrToFloatFmt(token.Text, settings);
        } else if (!TryStrToFloatFmt(token.Text, value, settings)) {
          text += token.Text;
          break;
        }
        // The precision follows the typed length within 6 to 18: "0,1" has three characters and
        // gets 6, a number of 12 characters gets 12.
        const int precision = std::min(18, std::max(static_cast<int>(token.Text.size()), 6));
        std::string number = FloatToStrSep(value, 1, precision, StandardFormatSettings.DecimalSeparator(), "");
        // Fixed decimals turn a tiny number (1e-20) into 0: its exponent form keeps the value.
        if (double back = 0; !TryStrToFloatFmt(number, back, StandardFormatSettings) || back != value) {
          char digits[64];
          const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific).ptr;
          number.assign(digits, end);
        }
        text += number;
        break;
      }
      case mtArgseparator:
        // Writes a comma whatever separator the text was typed with; together with the decimal
        // point above this makes the result independent of the user's settings.
        text += ",";
        break;
      default:
        text += token.StoredText();
    }
  }
  return text;
}

void TKivTokenList::ReplaceIdentifier(std::string_view name, const std::string& replacement) {
  // Tokenized once and copied for every occurrence, with separators so that the replacement keeps
  // its spacing. Its tokens carry positions counted within the replacement, not within the
  // surrounding text.
  const std::unique_ptr<TKivTokenList> parts = TokenizeExpression(replacement, FOwner, true);
  std::vector<TKivToken> rebuilt;
  for (TKivToken& token : FTokens) {
    if (token.Text.size() == name.size() && CompareText(token.Text, name) == 0) {
      rebuilt.insert(rebuilt.end(), parts->Tokens().begin(), parts->Tokens().end());
    } else {
      rebuilt.push_back(std::move(token));
    }
  }
  FTokens = std::move(rebuilt);
}

void TKivTokenList::PrefixCategoryScope() {
  if (FTokens.size() < 2) return;
  // Turns "sum(records)" into "sum(categoryscope.records)". A name right behind a point already
  // has a scope and stays as it is. The search begins at the second token, as each candidate is
  // judged by the token before it.
  for (size_t i = 1; i < FTokens.size(); ++i) {
    const TKivToken& token = FTokens[i];
    if (FTokens[i - 1].Token == mtDot || token.Token != mtIdentifier) continue;
    if (CompareText(token.Text, "records") != 0 && CompareText(token.Text, "children") != 0) continue;
    TKivToken scope;
    scope.Token = mtIdentifier;
    scope.Text = "categoryscope";
    scope.Owner = FOwner;
    TKivToken dot;
    dot.Token = mtDot;
    dot.Text = ".";
    dot.Owner = FOwner;
    // The insertion invalidates the reference to the current token, so nothing below may use it.
    // The name now stands two places further on, and the step after this line skips to it.
    FTokens.insert(FTokens.begin() + static_cast<std::ptrdiff_t>(i), {scope, dot});
    i += 2;
  }
}

bool TKivTokenList::ScanSelectionUse() const {
  // The two names come from the registry through their classes, so renaming a function there needs
  // no change here. Being static, they are looked up once and can be used in the lambda without a
  // capture. This looks at names alone and does not check that they are called.
  static const std::string IsSelected = KivFunctionName(KivFunctionIndexOfClass("TKivFunc_IsSelected"));
  static const std::string Selected = KivFunctionName(KivFunctionIndexOfClass("TKivFunc_Selected"));
  return std::any_of(FTokens.begin(), FTokens.end(), [](const TKivToken& token) {
    return token.Token == mtIdentifier &&
           (CompareText(token.Text, IsSelected) == 0 || CompareText(token.Text, Selected) == 0);
  });
}

std::unique_ptr<TKivTokenList> TokenizeExpression(const std::string& text, TKiv* owner, bool includeSeparators) {
  LU_ASSERT_REPORT(owner != nullptr, "AKIV", __LINE__, "");
  return TTokenizer(text, owner, includeSeparators).Run();
}

TKivTokens::TKivTokens(TKivTokenList* list, TKiv* owner) : List(list), Owner(owner) {
  Tokens.reserve(static_cast<size_t>(list->Count()));
  // Stores addresses of the list's own tokens: edits through the view reach the list, while adding
  // to the list or rebuilding it leaves the view dangling.
  for (TKivToken& token : list->Tokens()) Tokens.push_back(&token);
}

TKivToken* TKivTokens::At(int32_t index) const {
  if (index < 0 || index >= size())
    throw lu::exception("Token requested that is out of bounds(" + std::to_string(index) + ")");
  return Tokens[static_cast<size_t>(index)];
}

// Both ends are inclusive, so Slice(2, 4) holds three tokens. Offset adds up over nested slices
// and keeps leading back to the index in the list. A negative or reversed range gives an empty
// slice without an error, which suits callers that cut around an empty part.
TKivTokens TKivTokens::Slice(int32_t from, int32_t to) const {
  TKivTokens slice;
  slice.Offset = Offset + from;
  slice.List = List;
  slice.Owner = Owner;
  if (to < 0) return slice;
  if (to >= size()) {
    // An end behind the last token is reported at the token before this slice's first one; the
    // list moves an index of -1 to its first token.
    List->AddError("Slicing out of range(" + std::to_string(from) + ";" + std::to_string(to) + ").", Offset - 1);
    return slice;
  }
  if (to < from || from < 0) return slice;
  slice.Tokens.assign(Tokens.begin() + from, Tokens.begin() + to + 1);
  return slice;
}

namespace {

bool IsBlank(int32_t code) { return code == mtSpace || code == mtTab || code == mtLF || code == mtComment; }

}  // namespace

int32_t TKivTokens::Trim() {
  size_t front = 0;
  while (front < Tokens.size() && IsBlank(Tokens[front]->Token)) ++front;
  size_t back = Tokens.size();
  while (back > front && IsBlank(Tokens[back - 1]->Token)) --back;
  // The end is cut before the front, because removing the front first would shift the position
  // held in back. The result is the number of tokens removed at the front, by which a caller can
  // convert earlier indices.
  Tokens.erase(Tokens.begin() + static_cast<std::ptrdiff_t>(back), Tokens.end());
  Tokens.erase(Tokens.begin(), Tokens.begin() + static_cast<std::ptrdiff_t>(front));
  return static_cast<int32_t>(front);
}

void TKivTokens::RemoveWhiteSpace() {
  // Tests a range of codes, so it depends on the numbering of the token codes: a code placed
  // between these two is removed as well.
  std::erase_if(Tokens, [](const TKivToken* token) { return token->Token >= mtSpace && token->Token <= mtBackslash; });
}

// Searches from start, itself included, for a code outside any round or square group entered on
// the way; step must be 1 or -1. In "(a(b)c)" a search for the close from index 1 enters a group
// at 2, leaves it at 4 and returns 6. It finds a top-level separator just as well, and gives -1
// when there is none.
int32_t TKivTokens::FindPartner(int32_t start, int32_t code, int32_t step) const {
  // The closes (or, walking back, the opens) of the groups entered on the way, innermost last.
  std::vector<int32_t> groups;
  for (int32_t i = start; i >= 0 && i < size(); i += step) {
    const int32_t token = Tokens[static_cast<size_t>(i)]->Token;
    if (groups.empty() ? token == code : token == groups.back()) {
      if (groups.empty()) return i;
      groups.pop_back();
      continue;
    }
    if (step > 0 && token == mtRoundBracketOpen) groups.push_back(mtRoundBracketClose);
    if (step > 0 && token == mtSquareBracketOpen) groups.push_back(mtSquareBracketClose);
    if (step < 0 && token == mtRoundBracketClose) groups.push_back(mtRoundBracketOpen);
    if (step < 0 && token == mtSquareBracketClose) groups.push_back(mtSquareBracketOpen);
  }
  return -1;
}

// Removes outer layers only where the first open and the last close belong together. In
// "((a)+(b))" there are two leading opens with partners 8 and 3; the first matches the last index
// 8, the second would need 7, so one layer goes and "(a)+(b)" remains.
int32_t TKivTokens::StripBrackets(int32_t openCode, int32_t closeCode) {
  if (Tokens.empty()) return 0;
  int32_t leading = 0;
  while (leading < size() && Tokens[static_cast<size_t>(leading)]->Token == openCode) ++leading;
  if (leading == 0) return 0;
  // The partner of each leading open, found in one pass: a search per layer is quadratic in the
  // nesting of generated or hostile texts.
  std::vector<int32_t> partner(static_cast<size_t>(leading), -1);
  const bool roundPair = openCode == mtRoundBracketOpen && closeCode == mtRoundBracketClose;
  const bool squarePair = openCode == mtSquareBracketOpen && closeCode == mtSquareBracketClose;
  const bool grouping = openCode == mtRoundBracketOpen || openCode == mtSquareBracketOpen;
  if (roundPair || squarePair) {
    // The close each open group waits for and the leading open it belongs to (-1 for later ones);
    // the groups above a leading open are the ones FindPartner would enter from there.
    std::vector<std::pair<int32_t, int32_t>> groups;
    for (int32_t i = 0; i < size(); ++i) {
      const int32_t token = Tokens[static_cast<size_t>(i)]->Token;
      if (!groups.empty() && token == groups.back().first) {
        if (groups.back().second >= 0) partner[static_cast<size_t>(groups.back().second)] = i;
        groups.pop_back();
        continue;
      }
      const int32_t origin = i < leading ? i : -1;
      if (token == mtRoundBracketOpen) groups.emplace_back(mtRoundBracketClose, origin);
      if (token == mtSquareBracketOpen) groups.emplace_back(mtSquareBracketClose, origin);
    }
  } else if (!grouping && openCode != closeCode) {
    // Other leading opens are passed over by the search, so every layer has the same partner.
    std::fill(partner.begin(), partner.end(), FindPartner(leading, closeCode, 1));
  } else {
    // For a pair of unlike or equal codes each layer gets its own search, starting just behind its
    // open.
    for (int32_t layer = 0; layer < leading; ++layer)
      partner[static_cast<size_t>(layer)] = FindPartner(layer + 1, closeCode, 1);
  }
  // Layer n has to close n places before the end. The count stops at the first layer that does
  // not, since the layers inside it cannot enclose the whole text either.
  int32_t layers = 0;
  while (layers < leading && partner[static_cast<size_t>(layers)] == size() - 1 - layers) ++layers;
  if (layers == 0) return 0;
  Tokens.erase(Tokens.end() - layers, Tokens.end());
  Tokens.erase(Tokens.begin(), Tokens.begin() + layers);
  return layers;
}

void TKivTokens::AddError(const std::string& message, int32_t index) const {
  // An index within the view takes its place from the token itself, which stays right even after
  // tokens were removed from the view; other indices go to the list, which moves them into its
  // range.
  if (index >= 0 && index < size()) {
    const TKivToken* token = Tokens[static_cast<size_t>(index)];
    Owner->AddError(efConstructError, message, token->From(), token->To());
  } else {
    List->AddError(message, Offset + index);
  }
}

std::pair<TUID, std::string> ParseReferenceToken(char letter, const std::string& text) {
  // The strict counterpart of ParseUIDLiteral for tokens that ReadReferenceMarker has already
  // checked, so a mismatch is thrown and not recorded. The second result is the name behind the
  // marker and may be empty.
  if (text.size() <= 35 || text[0] != KivEscape || text[1] != letter || text[34] != KivEscape || text[35] != letter)
    throw lu::exception("Incorrect token: " + text);
  return {TUID::FromString(std::string_view(text).substr(2, 32)), text.substr(36)};
}

std::string JoinTexts(const TKivMessageList& list, std::string_view separator) {
  std::string text;
  bool first = true;
  for (const TKivMessage& message : list) {
    if (!first) text += separator;
    text += message.Text;
    first = false;
  }
  return text;
}

std::string JoinMessages(const TKivMessageList& list) {
  // An empty list has to give an empty text here, since adding the period would turn it into ".".
  if (list.empty()) return {};
  return EnsureTrailingPeriod(JoinTexts(list, "\r\n"));
}

std::set<std::string> MessageTextSet(const TKivMessageList& list) {
  std::set<std::string> texts;
  // Equal texts collapse into one and the order becomes alphabetical, so two message lists can be
  // compared by content, whatever their order or repetitions.
  for (const TKivMessage& message : list) texts.insert(message.Text);
  return texts;
}

}  // namespace DudizezAzevoz
