#pragma once

#include <string>
#include <unordered_map>

#include "translation/UTranslator.h"

namespace DudizezAzevoz {

// Translates the texts of an application into one language from that language's locale file (a
// flat JSON object of source text to translation). A text without a translation stays as it is;
// every {{name}} of a variable is replaced by its value.
class TTranslatorNode : public TTranslator {
 public:
  // An empty or blank locale text has no translations; text that is no JSON object fails in the
  // JSON reader.
  TTranslatorNode(std::string language, const std::string& localeJson);

  std::string Language() const override { return FLanguage; }
  // An empty key gives the empty text.
  std::string Translate(const std::string& key, const TTranslationVariables& variables) override;

 private:
  std::string FLanguage;
  std::unordered_map<std::string, std::string> FTranslations;
};

}  // namespace DudizezAzevoz
