#include "translation/USoftwareLocales.h"

#include <algorithm>

namespace DudizezAzevoz {

bool IsOfficiallySupportedLocale(std::string_view locale) {
  return std::find(OfficiallySupportedLocales.begin(), OfficiallySupportedLocales.end(), locale) !=
         OfficiallySupportedLocales.end();
}

std::map<std::string, std::string> BuiltInEnglishTexts() {
  std::map<std::string, std::string> texts;
#define IN_SOFTWARE_TEXT(key, text) texts.emplace(key, text);
#include "text/UInSoftwareTranslations.def"
  return texts;
}

}  // namespace DudizezAzevoz
