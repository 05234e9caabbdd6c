#pragma once

#include <map>
#include <string>
#include <unordered_map>

namespace DudizezAzevoz {

// The translation variables: name to value text, in byte order of the names.
using TTranslationVariables = std::map<std::string, std::string>;

// Translates the texts of an application into one language from that language's locale file (a
// flat JSON object of source text to translation). A text without a translation stays as it is;
// every {{name}} of a variable is replaced by its value.
class TTranslatorNode {
 public:
  // An empty or blank locale text has no translations; text that is no JSON object fails in the
  // JSON reader.
  TTranslatorNode(std::string language, const std::string& localeJson);

  const std::string& Language() const { return FLanguage; }
  // An empty key gives the empty text.
  std::string Translate(const std::string& key, const TTranslationVariables& variables) const;

 private:
  std::string FLanguage;
  std::unordered_map<std::string, std::string> FTranslations;
};

}  // namespace DudizezAzevoz
