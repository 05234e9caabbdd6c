#pragma once

// The translation of an application's display texts into the language the end user works in.

#include "storage/streams/UHashStream.h"
#include "text/UTextKeys.h"

#include <string>

namespace DudizezAzevoz {

// A translator serves one language and one version of its locale texts; a text it has no
// translation for comes back unchanged, with its placeholders filled.
class TTranslator {
 public:
  virtual ~TTranslator() = default;
  virtual std::string Language() const = 0;
  virtual std::string Translate(const std::string& key, const TTranslationVariables& variables) = 0;
};

// The language and locale text a translator is made from, as the locale item of an application hands
// them out.
class ITranslationLocale {
 public:
  // Changes whenever the language or the locale text does.
  virtual THash128 TranslationLocaleHash() = 0;
  // The language code; computes the locale when needed.
  virtual std::string TranslationLanguage() = 0;
  // The text of the language's locale file; computes the locale when needed.
  virtual std::string TranslationLocaleJson() = 0;

 protected:
  ~ITranslationLocale() = default;
};

}  // namespace DudizezAzevoz
