#pragma once

// The translation of an application's display texts into the language the end user works in.

#include <map>
#include <string>

namespace DudizezAzevoz {

// Names of placeholders ({{name}} in a text) and their values, in byte order of the names.
using TTranslationVariables = std::map<std::string, std::string>;

// A translator serves one language and one version of its locale texts; a text it has no
// translation for comes back unchanged, with its placeholders filled.
class TTranslator {
 public:
  virtual ~TTranslator() = default;
  virtual std::string Language() const = 0;
  virtual std::string Translate(const std::string& key, const TTranslationVariables& variables) = 0;
};

// Each {{name}} of the text whose name is a variable, replaced by the variable's value; other
// braces stay as they are.
std::string FillPlaceholders(const std::string& text, const TTranslationVariables& variables);

}  // namespace DudizezAzevoz
