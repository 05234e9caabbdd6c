#pragma once

// The tokens of Kiv expression texts: the token codes and their fixed texts, the tokenizer, token
// slices, the classification of identifiers and the rebuilding of text from tokens.

#include "lu/enums.h"
#include "lu/exception.h"
#include "uid/UUID.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TKiv;
class TKivExpression;
class TKivMessageList;
class TKivVar;
class TLoadSave;
class TStream;
class TTable;
struct TFormatSettings;

// The token codes, numbered as stored in token lists; the fixed texts are UKivTokens.def.
LU_ENUM(TKivTokenEnum, mtUndefined, mtAttributeID, mtTableRef, mtDashboardRef, mtDashboardItemRef, mtAlias,
        mtIdentifier, mtCurlyIdentifier, mtStringConstant, mtStringData, mtStringConstantChar, mtDoubleConstant,
        mtIntegerConstant, mtRoundBracketOpen, mtRoundBracketClose, mtSquareBracketOpen, mtSquareBracketClose,
        mtCurlyBracketOpen, mtCurlyBracketClose, mtDot, mtArgseparator, mtSemicolon, mtPlus, mtMinus, mtMult, mtDiv,
        mtIntDiv, mtMod, mtSetIn, mtPower, mtSmaller, mtEqual, mtNotEqual, mtLarger, mtSmallerEq, mtLargerEq, mtNot,
        mtAnd, mtOr, mtLeftJoin, mtRightJoin, mtInnerJoin, mtFullJoin, mtUnionJoin, mtWhere, mtWhereNoLink, mtOrderBy,
        mtMax, mtMin, mtSpace, mtTab, mtLF, mtComment, mtBackslash, mtOn, mtLeafTable, mtExpressionError, mtAssign)

// What an identifier names. ttnone is cached as "not known yet" and answered as ttVar.
LU_ENUM(TTokenType, ttnone, ttFunc, ttTable, ttDashboard, ttVar, ttConst, ttSpecVar, ttControl, ttUserVar,
        ttDashboardItem)

// A place in an expression text: the 0-based column in the low 32 bits, the 0-based line in the
// high 32 bits; NoTextPosition (-1) means "the reporting node's own range".
using TextPosition = int64_t;
inline constexpr TextPosition NoTextPosition = -1;
constexpr TextPosition MakeTextPosition(int32_t column, int32_t line) {
  return static_cast<TextPosition>((static_cast<uint64_t>(static_cast<uint32_t>(line)) << 32) |
                                   static_cast<uint32_t>(column));
}
constexpr int32_t TextColumn(TextPosition p) { return static_cast<int32_t>(static_cast<uint64_t>(p) & 0xFFFFFFFFu); }
constexpr int32_t TextLine(TextPosition p) { return static_cast<int32_t>(static_cast<uint64_t>(p) >> 32); }

inline constexpr char KivEscape = '\x1b';

// One fixed text of the language.
struct TKivTokenRow {
  TKivTokenEnum Token;
  std::string_view Text;
};

inline constexpr int32_t KivTokenCount = TKivTokenEnum::Count;
// The rows of UKivTokens.def, in matching order.
extern const std::array<TKivTokenRow, KivTokenCount> TokenTable;
// The row of each code in TokenTable.
extern const std::array<int32_t, KivTokenCount> TokenRowOfCode;
// Checks that the rows name every code once: a code outside the enumeration is "Invalid enum value.",
// a missing or repeated code "missing/duplicate enum value(s)".
std::array<int32_t, KivTokenCount> BuildTokenRowOfCode(const TKivTokenRow* rows, size_t count);
// The row of the token table that holds a code.
int32_t TokenTableIndex(TKivTokenEnum code);
// The fixed text of a code (empty for codes whose text comes from the input).
std::string_view TokenText(TKivTokenEnum code);

// A named constant of the language. The values are the value holders' business; until they exist
// only the names are known.
struct TKivConstant {
  std::string Name;
  std::shared_ptr<TKivVar> Value;
};
// Built on first use, in the start-up (KivStartUp, ukiv/UKivRegistry.h).
const std::vector<TKivConstant>& KIVConstants();
// The row of "true" in KIVConstants (checked at start-up).
inline constexpr int32_t KIVConstantTrueRow = 1;

class TKivTokenList;
struct TKivSplitChoice;

// What TKivToken::Classify found.
struct TKivTokenClass {
  TTokenType Kind = ttnone;
  TKivExpression* Node = nullptr;
  int32_t Index = 0;
};

// One token of a text.
class TKivToken {
 public:
  int32_t Token = mtUndefined;
  std::string Text;
  TKiv* Owner = nullptr;
  // "A" or "B" for attribute references.
  std::string TokenType;
  // 1-based index of the first character.
  int32_t Position = 0;
  int32_t Column = 0;
  int32_t Line = 0;
  // List index of the matching bracket, -1 when none.
  int32_t Partner = -1;
  int32_t Kind = ttnone;
  TKivExpression* Node = nullptr;
  int32_t Index = 0;

  TextPosition From() const { return MakeTextPosition(Column, Line); }
  TextPosition To() const { return MakeTextPosition(Column + static_cast<int32_t>(Text.size()), Line); }

  // The token as the stored (internal) text writes it: markers, braces and "#" character codes put back.
  std::string StoredText() const;
  // What the identifier names, cached in the token when something was found.
  TKivTokenClass Classify(TKivExpression* parent);
  // Whether a rename pass of the owner's load context renames the lower-cased name.
  bool IsRenamedFunction(const std::string& lowerName) const;
  // The table of the compiled expression whose name is the token's text, or null.
  TTable* NamedTable(TKivExpression* parent) const;
};

// The tokens of one text, owned by the compiled expression that tokenized it; slices and nodes point
// into it, so it is not rebuilt while they live.
class TKivTokenList {
 public:
  explicit TKivTokenList(TKiv* owner) : FOwner(owner) {}

  TKiv* Owner() const { return FOwner; }
  std::vector<TKivToken>& Tokens() { return FTokens; }
  const std::vector<TKivToken>& Tokens() const { return FTokens; }
  int32_t Count() const { return static_cast<int32_t>(FTokens.size()); }
  TKivToken& operator[](int32_t i) { return FTokens[static_cast<size_t>(i)]; }
  const TKivToken& operator[](int32_t i) const { return FTokens[static_cast<size_t>(i)]; }

  TKivToken& AddToken(int32_t code, std::string text, int32_t position, int32_t column, int32_t line);
  // A construction error at the token at index (clamped), or without position for an empty list.
  void AddError(const std::string& message, int32_t index);

  std::string ToText() const;
  // What ToStandardText does with a number that the settings cannot read.
  enum class TUnreadableNumber { Keep, Throw };
  // The text with numbers and separators written in the standard format; numbers are read under settings.
  // An unreadable number stays as typed (for the parser to report), or throws the reader's exception.
  std::string ToStandardText(const TFormatSettings& settings,
                             TUnreadableNumber unreadable = TUnreadableNumber::Keep) const;
  // Every token equal to name (ASCII case ignored) becomes the tokens of replacement.
  void ReplaceIdentifier(std::string_view name, const std::string& replacement);
  // "records" and "children" not after a point get "categoryscope." in front.
  void PrefixCategoryScope();
  // Whether some identifier names the isselected or the selected function.
  bool ScanSelectionUse() const;

 private:
  TKiv* FOwner;
  std::vector<TKivToken> FTokens;
};

// Tokenizes text for owner (required). With includeSeparators blanks, tabs and line breaks become
// tokens and some number and string errors are relaxed. Problems are construction errors of the
// owner at their token; malformed reference markers too.
std::unique_ptr<TKivTokenList> TokenizeExpression(const std::string& text, TKiv* owner, bool includeSeparators);

// Invalid expression input that ends the operation, such as a text that is no UID of the kind asked for.
class ExpressionError : public lu::exception {
 public:
  using lu::exception::exception;
};

// The UID of a marked reference of the kind letter (ESC kind, 32 hexadecimal digits, ESC kind, ...). A
// text of another kind or without a UID is an error of node, which then gets the empty UID; without a
// node it throws ExpressionError.
TUID ParseUIDLiteral(const std::string& text, char kind, TKivExpression* node);

// A run of tokens of one list, as the parser and the node constructors cut it; it never owns tokens.
class TKivTokens {
 public:
  int32_t Offset = 0;
  TKivTokenList* List = nullptr;
  std::vector<TKivToken*> Tokens;
  TKiv* Owner = nullptr;

  TKivTokens() = default;
  // All tokens of the list.
  TKivTokens(TKivTokenList* list, TKiv* owner);

  int32_t size() const { return static_cast<int32_t>(Tokens.size()); }
  bool empty() const { return Tokens.empty(); }
  // Throws lu::exception "Token requested that is out of bounds(<index>)" outside the slice.
  TKivToken* At(int32_t index) const;
  // Tokens from..to inclusive; an end at or past the size is an error and gives an empty slice.
  TKivTokens Slice(int32_t from, int32_t to) const;
  // Drops blanks, line breaks and comments at both ends; returns how many went in front.
  int32_t Trim();
  // Drops blanks, line breaks, comments and backslashes everywhere.
  void RemoveWhiteSpace();
  // Removes enclosing bracket pairs that span the whole slice; returns how many layers went.
  int32_t StripBrackets(int32_t openCode, int32_t closeCode);
  // Index of the next token of code from start by step (+1 or -1), skipping bracket groups; -1 when none.
  int32_t FindPartner(int32_t start, int32_t code, int32_t step) const;
  void AddError(const std::string& message, int32_t index) const;

  // The parser (UKivTokensParser.cpp). Parse shrinks the slice (blanks, comments, enclosing parentheses)
  // and stores the node built under parent in out, empty when the slice yields none; syntax errors are
  // reported on the owner at their tokens.
  std::unique_ptr<TKivExpression>& Parse(std::unique_ptr<TKivExpression>& out, TKivExpression* parent);
  TKivSplitChoice FindSplitOperator(TKivExpression* parent) const;
  // One slice per argument of an enclosed, separated list; none, with messages, when it is not enclosed.
  std::vector<TKivTokens> SplitArguments(int32_t openCode, int32_t closeCode);
  std::vector<TKivTokens> SplitAt(int32_t code) const;
  bool Expect(int32_t code, int32_t index) const;
  int32_t SkipToClose(int32_t start, int32_t closeCode) const;
  int32_t SkipToOpen(int32_t start, int32_t openCode) const;
};

// While it lives, parsing on this thread starts depth levels deep: a text compiled at run time below a
// node of that depth stays, with the tree above it, within the nesting limit.
class TKivNestedParseScope {
 public:
  explicit TKivNestedParseScope(int32_t depth);
  ~TKivNestedParseScope();
  TKivNestedParseScope(const TKivNestedParseScope&) = delete;
  TKivNestedParseScope& operator=(const TKivNestedParseScope&) = delete;

 private:
  int32_t FDepth;
};

// Splits a marked table, dashboard, item or alias reference into its UID and the name after it;
// lu::exception "Incorrect token: <text>" when the markers are not in place.
std::pair<TUID, std::string> ParseReferenceToken(char letter, const std::string& text);

// Message list helpers.
std::string JoinTexts(const TKivMessageList& list, std::string_view separator);
// The texts joined with CR LF, ending in exactly one period; empty for no messages.
std::string JoinMessages(const TKivMessageList& list);
std::set<std::string> MessageTextSet(const TKivMessageList& list);

}  // namespace DudizezAzevoz
