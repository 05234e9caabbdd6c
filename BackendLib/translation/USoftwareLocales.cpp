#include "translation/USoftwareLocales.h"

namespace DudizezAzevoz {

std::map<std::string, std::string> BuiltInEnglishTexts() {
  std::map<std::string, std::string> texts;
#define IN_SOFTWARE_TEXT(key, text) texts.emplace(key, text);
#include "text/UInSoftwareTranslations.def"
  return texts;
}

}  // namespace DudizezAzevoz
