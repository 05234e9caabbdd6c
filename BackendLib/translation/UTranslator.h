#pragma once

// The translation of an application's display texts into the language the end user works in.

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

}  // namespace DudizezAzevoz
