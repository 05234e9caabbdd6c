#pragma once

#include "lu/exception.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lu {

// An argument that is no name=value pair, or one option given under two of its names.
struct CommandParameterError : exception {
  explicit CommandParameterError(const std::string& message) : exception(message) {}
};

// The ordered arguments of a command (UTF-8), handed to command handlers by value.
class CommandLineParams {
 public:
  CommandLineParams() = default;
  explicit CommandLineParams(std::vector<std::string> arguments) : FArguments(std::move(arguments)) {}

  // The empty text past the end, for optional arguments.
  const std::string& operator[](size_t index) const;
  size_t size() const { return FArguments.size(); }
  bool empty() const { return FArguments.empty(); }
  std::vector<std::string>::const_iterator begin() const { return FArguments.begin(); }
  std::vector<std::string>::const_iterator end() const { return FArguments.end(); }
  const std::vector<std::string>& Arguments() const { return FArguments; }
  // The arguments joined with single blanks, as logs and audit records show a command line.
  std::string JoinedWithBlanks() const;

 private:
  std::vector<std::string> FArguments;
};

// Options given as name=value, one entry per name. Names are stored lower-cased, except a
// name written with a leading "@", which keeps its letter case without the "@"; lookups
// compare exactly. Reading an option takes it out; every option left with a value is logged
// as "Error: Argument '<name>' is not used." when the container goes, which makes the
// command end with errors.
class NamedCommandlineParams {
 public:
  NamedCommandlineParams() = default;
  // Throws CommandParameterError for an argument without "="; a later name wins.
  explicit NamedCommandlineParams(const CommandLineParams& params);
  NamedCommandlineParams(const NamedCommandlineParams&) = delete;
  NamedCommandlineParams& operator=(const NamedCommandlineParams&) = delete;
  // The source is left empty, so only the new owner reports.
  NamedCommandlineParams(NamedCommandlineParams&& other) noexcept;
  ~NamedCommandlineParams();

  // Replaces an existing value of the name.
  void SetParam(std::string_view name, std::string value);
  // The value, or the empty text when absent; the option counts as used.
  std::string GetParam(std::string_view name);
  // The value given under any of the names (or empty); takes all of them out. Two of the
  // names given throws CommandParameterError "Duplicate param: <first> + <second>"; a
  // deprecated name logs a warning.
  std::string TakeParam(const std::vector<std::string_view>& accepted,
                        const std::vector<std::string_view>& deprecated = {});
  // Every option left, in name order; all of them count as used.
  std::map<std::string, std::string, std::less<>> TakeAll();
  // GetParam that leaves the option unused.
  std::string PeekParam(std::string_view name) const;
  // Whether the option is given, also with an empty value; changes nothing.
  bool HasParam(std::string_view name) const;
  // The lookup of TakeParam and PeekParam, changing nothing.
  std::string FindParam(const std::vector<std::string_view>& accepted,
                        const std::vector<std::string_view>& deprecated = {}) const;
  // The names not yet taken, in ascending order.
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, std::string, std::less<>> FParams;
};

}  // namespace lu
