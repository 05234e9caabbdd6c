/*
 * Holds a command's arguments in order and, for name=value options, in a map that empties as a
 * handler reads it. FindParam is the one lookup behind TakeParam, GetParam and PeekParam; only
 * taking erases entries. What remains with a value is reported by the destructor, so a handler
 * must take all options it understands before the container goes.
 */
#include "service/UCommandLineParams.h"

#include "log/ULogging.h"

#include <algorithm>

namespace lu {
namespace {

// Only the first "@" is dropped and only A to Z are lowered, so other UTF-8 bytes stay as they
// are: "Name" gives "name", "@Name" gives "Name".
std::string NormalizedName(std::string_view name) {
  if (!name.empty() && name.front() == '@') return std::string(name.substr(1));
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

const std::string& CommandLineParams::operator[](size_t index) const {
  // The result is a reference, so the empty text must outlive the call.
  static const std::string none;
  return index < FArguments.size() ? FArguments[index] : none;
}

std::string CommandLineParams::JoinedWithBlanks() const {
  std::string text;
  for (const std::string& argument : FArguments) {
    // The test looks at the text so far, so leading empty arguments add no blank, while a later
    // one leaves two blanks in a row.
    if (!text.empty()) text += ' ';
    text += argument;
  }
  return text;
}

NamedCommandlineParams::NamedCommandlineParams(const CommandLineParams& params) {
  for (const std::string& argument : params) {
    // The first "=" splits, so "filter=a=b" gives the value "a=b".
    const size_t equals = argument.find('=');
    if (equals == std::string::npos)
      throw CommandParameterError("Argument '" + argument + "' is not a valid parameter, perhaps you forgot the '=' ?");
    SetParam(std::string_view(argument).substr(0, equals), argument.substr(equals + 1));
  }
}

NamedCommandlineParams::NamedCommandlineParams(NamedCommandlineParams&& other) noexcept
    : FParams(std::move(other.FParams)) {
  // A moved-from map need not be empty, and leftovers would be reported twice.
  other.FParams.clear();
}

NamedCommandlineParams::~NamedCommandlineParams() {
  for (const auto& [name, value] : FParams)
    if (!value.empty()) DudizezAzevoz::Log("Error: Argument '" + name + "' is not used.");
}

void NamedCommandlineParams::SetParam(std::string_view name, std::string value) {
  FParams.insert_or_assign(NormalizedName(name), std::move(value));
}

std::vector<std::string> NamedCommandlineParams::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : FParams) names.push_back(entry.first);
  return names;
}

std::string NamedCommandlineParams::GetParam(std::string_view name) { return TakeParam({name}); }

std::string NamedCommandlineParams::TakeParam(const std::vector<std::string_view>& accepted,
                                              const std::vector<std::string_view>& deprecated) {
  // The value is copied before the erasing below destroys its entry. If the lookup throws, nothing
  // has been taken.
  std::string value = FindParam(accepted, deprecated);
  for (const auto* names : {&accepted, &deprecated})
    for (std::string_view name : *names)
      if (const auto found = FParams.find(name); found != FParams.end()) FParams.erase(found);
  return value;
}

std::string NamedCommandlineParams::PeekParam(std::string_view name) const { return FindParam({name}); }

bool NamedCommandlineParams::HasParam(std::string_view name) const { return FParams.find(name) != FParams.end(); }

std::string NamedCommandlineParams::FindParam(const std::vector<std::string_view>& accepted,
                                              const std::vector<std::string_view>& deprecated) const {
  const std::string* foundName = nullptr;
  const std::string* foundValue = nullptr;
  for (const auto* names : {&accepted, &deprecated}) {
    for (std::string_view name : *names) {
      const auto entry = FParams.find(name);
      // A name listed twice is still one name.
      if (entry == FParams.end() || foundName == &entry->first) continue;
      // Accepted names are searched first, so the message follows the order of the lists, not that
      // of the command line.
      if (foundName) throw CommandParameterError("Duplicate param: " + *foundName + " + " + entry->first);
      foundName = &entry->first;
      foundValue = &entry->second;
    }
  }
  if (!foundName) return {};
  // Membership in the deprecated list decides, so a name in both lists warns too.
  if (std::find(deprecated.begin(), deprecated.end(), *foundName) != deprecated.end()) {
    if (accepted.empty())
      DudizezAzevoz::Log("Warning: Use of deprecated parameter: " + *foundName + ".");
    else
      DudizezAzevoz::Log("Warning: Use of deprecated parameter: " + *foundName + ". Use " +
                         std::string(accepted.front()) + " instead.");
  }
  return *foundValue;
}

std::map<std::string, std::string, std::less<>> NamedCommandlineParams::TakeAll() {
  std::map<std::string, std::string, std::less<>> all;
  // After the swap the destructor finds nothing to report.
  all.swap(FParams);
  return all;
}

}  // namespace lu
