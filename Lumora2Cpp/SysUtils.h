#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TStream;
struct THash128;

// Layout of a currency amount with its sign; the order is stored in files.
enum TCurrencyFormat : int32_t {
  cfStringMinusVal,
  cfMinusValString,
  cfStringSpaceMinusVal,
  cfMinusValSpaceString,
  cfBracketsStringVal,
  cfMinusStringVal,
  cfStringValMinus,
  cfBracketsValString,
  cfValMinusString,
  cfValStringMinus,
  cfMinusStringSpaceVal,
  cfValSpaceStringMinus,
  cfStringSpaceValMinus,
  cfValMinusSpaceString,
  cfBracketsStringSpaceVal,
  cfBracketsValSpaceString,
};
// The descriptor that lets the enumeration members store the layout with its type description.
constexpr std::string_view EnumDescriptor(TCurrencyFormat) {
  return "TCurrencyFormat,cfStringMinusVal, cfMinusValString, cfStringSpaceMinusVal, cfMinusValSpaceString, "
         "cfBracketsStringVal, cfMinusStringVal, cfStringValMinus, cfBracketsValString, cfValMinusString, "
         "cfValStringMinus, cfMinusStringSpaceVal, cfValSpaceStringMinus, cfStringSpaceValMinus, "
         "cfValMinusSpaceString, cfBracketsStringSpaceVal, cfBracketsValSpaceString,";
}

// How numbers, amounts, dates, times and durations become text and back.
struct TFormatSettings {
  TCurrencyFormat CurrencyFormat = cfMinusValString;
  uint8_t CurrencyDecimals = 2;
  std::string ThousandSeparator;
  std::string FDecimalSeparator = ".";
  std::string DateTimeSeparator = " ";
  // Argument separator of expression texts; neither stored nor hashed.
  std::string ArgSeparator;
  std::string CurrencyString;
  std::string DateFormat;
  std::string TimeFormat;
  // Empty means the default duration text.
  std::string FDurationFormat;
  std::string LocaleString;
  uint8_t DurationElements = 0;

  TFormatSettings() = default;
  TFormatSettings(const TFormatSettings&) = default;
  TFormatSettings& operator=(const TFormatSettings&) = default;
  // Leaves the source's texts empty.
  TFormatSettings(TFormatSettings&& other) noexcept;
  TFormatSettings& operator=(TFormatSettings&& other) noexcept;

  bool operator==(const TFormatSettings&) const = default;

  // An empty separator is a broken invariant.
  std::string& DecimalSeparator();
  const std::string& DecimalSeparator() const;
  std::string DateTimeFormat() const;
  // LocaleString, or "en" when it is empty.
  const std::string& LanguageOrDefault() const;
  std::string& DurationFormat() { return FDurationFormat; }
  const std::string& DurationFormat() const { return FDurationFormat; }

  // Storage and hash of the record. They are defined with the load/save code of the back end
  // (model/UFormatSettingsManager.cpp), so that this library needs none.
  // Stored as the children of the element; an empty decimal separator is refused in both directions.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // The binary form at the writer's versions, for hashing; ArgSeparator is not part of it.
  void WriteForHash(const TLoadSave& ToFrom, TStream& stream) const;
  // The 128-bit hash of that form; equal records hash equally.
  THash128 Hash() const;
};

// For reading numbers that old files stored as text; the expression engine uses it too.
extern const TFormatSettings LegacyFormatSettings;
// For every text that must not depend on user choices: stored values, caches, telemetry.
extern const TFormatSettings StandardFormatSettings;
// The format of a new application's display settings and of type detection.
extern const TFormatSettings NewApplicationFormatSettings;

// File and directory functions over Qt's file classes. Paths are UTF-8;
// relative paths are taken from the current directory. All but
// CreateUniqueFile report failure by their result and never throw.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// 0 when the path does not exist.
int64_t FileSize(const std::string& path);
bool DeleteFile(const std::string& path);
// Fails when the target exists.
bool CopyFile(const std::string& source, const std::string& target);
// Never replaces: fails when the target exists.
bool RenameFile(const std::string& source, const std::string& target);
// Up to 10 renames 200 ms apart, for files that another process holds briefly.
bool RenameFileWithRetries(const std::string& source, const std::string& target);
// The parent must exist.
bool CreateDir(const std::string& path);
// Creates the missing parents too.
bool ForceDirectories(const std::string& path);
// Only an empty directory.
bool RemoveDir(const std::string& path);
// May leave part of the tree when it fails.
bool RemoveDirRecursive(const std::string& path);
// Copies files that are not in the target yet; stops at the first failure.
bool CopyDirRecursive(const std::string& source, const std::string& target);
// Appends "/" unless the path is empty or ends in "/" or "\".
std::string IncludeTrailingPathDelimiter(const std::string& path);
// The one form in which paths are compared: "\" as "/", cleaned, no trailing
// separator, no long-path prefix before a drive, upper-case drive letter.
std::string NormalizePath(const std::string& path);
// The directory part with a trailing "/"; "./" for a bare name.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);
// The file name without its last suffix.
std::string ExtractFileBaseName(const std::string& path);
// "." and the last suffix; "." alone for a name without one.
std::string ExtractFileExt(const std::string& path);
// Creates an empty file whose name is the template with its last run of six
// or more "X" replaced by random characters, and returns its path. Throws
// "CreateUniqueFile failed for <name>" when no file can be created.
std::string CreateUniqueFile(const std::string& fileTemplate);
// True unless the path has a drive letter, begins with "/" or "\", or begins
// with the version-store prefix "lu-git://" (case-sensitive). Empty is relative.
bool IsRelativePath(std::string_view path);

// Three-way comparison ignoring the case of ASCII letters; other bytes compare
// by unsigned value and a proper prefix sorts first.
int32_t CompareText(std::string_view a, std::string_view b);
int32_t CompareTextMaybeCase(std::string_view a, std::string_view b, bool caseSensitive);
bool SameText(std::string_view a, std::string_view b);
// Bytewise (unsigned); -1, 0 or 1 by length when the common part is equal.
int32_t CompareCaseSensitive(std::string_view a, std::string_view b);
// Halves round away from zero.
int64_t Round(double x);

}  // namespace DudizezAzevoz
