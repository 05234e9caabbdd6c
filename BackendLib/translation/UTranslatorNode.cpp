#include "translation/UTranslatorNode.h"

#include "UTextHelpers.h"
#include "json/UJSONRoutines.h"

#include <utility>

namespace DudizezAzevoz {

TTranslatorNode::TTranslatorNode(std::string language, const std::string& localeJson)
    : FLanguage(std::move(language)) {
  // An application without a locale file for the language hands over the empty text.
  if (Trim(localeJson).empty()) return;
  for (auto& [key, text] : ParseJSONToStringMap(localeJson)) FTranslations.emplace(key, std::move(text));
}

std::string TTranslatorNode::Translate(const std::string& key, const TTranslationVariables& variables) const {
  if (key.empty()) return {};
  const auto it = FTranslations.find(key);
  std::string result = it == FTranslations.end() ? key : it->second;
  for (const auto& [name, value] : variables) {
    const std::string placeholder = "{{" + name + "}}";
    // Searching on after the inserted value keeps a value that holds its own placeholder from looping.
    for (size_t at = result.find(placeholder); at != std::string::npos; at = result.find(placeholder, at + value.size()))
      result.replace(at, placeholder.size(), value);
  }
  return result;
}

}  // namespace DudizezAzevoz
