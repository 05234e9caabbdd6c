#include "translation/USoftwareLocales.h"

#include "UFileStreams.h"
#include "UStreams.h"
#include "json/UJSONRoutines.h"

#include <QtGlobal>

#include <algorithm>
#include <mutex>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, so it cannot be called from inside
// one. The back end is a static library: its resources are registered only when asked for.
static void InitTranslationResources() { Q_INIT_RESOURCE(TranslationResources); }

namespace DudizezAzevoz {

bool IsOfficiallySupportedLocale(std::string_view locale) {
  return std::find(OfficiallySupportedLocales.begin(), OfficiallySupportedLocales.end(), locale) !=
         OfficiallySupportedLocales.end();
}

std::map<std::string, std::string> BuiltInEnglishTexts() {
  static std::once_flag registered;
  std::call_once(registered, InitTranslationResources);
  TResourceStream stream{std::string(BuiltInEnglishResource)};
  return ParseJSONToFlatStringMap(StreamToString(stream));
}

}  // namespace DudizezAzevoz
