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

std::string TTranslatorNode::Translate(const std::string& key, const TTranslationVariables& variables) {
  if (key.empty()) return {};
  const auto it = FTranslations.find(key);
  return FillPlaceholders(it == FTranslations.end() ? key : it->second, variables);
}

}  // namespace DudizezAzevoz
