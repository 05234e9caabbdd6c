/*
 * Holds the end user's language and locale text as run-time input and publishes copies of both as
 * output. SetLocale finds the text for a language and hands both to setEndUserState, which drops
 * computed results only when something differs. Initialization and the input hash both require
 * that an input was set before.
 */
#include "tableitems/system/UTableItemLocale.h"

#include "UAssert.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

luhash_t HashOfText(const std::string& text) { return HashBytes(text.data(), static_cast<int32_t>(text.size())); }

// Explicit ranges keep the answer independent of the C locale; the bytes of a non-ASCII UTF-8
// character fall outside all of them and are refused.
bool IsLanguageCodeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool IsValidLanguageCode(const std::string& language) {
  // The length is counted in bytes and checked before the scan. "pt-BR" passes with 5 characters,
  // while "pt.BR" fails on the dot and an empty text fails here.
  if (language.empty() || language.size() > TTableItemLocale::MaxLanguageCodeLength) return false;
  for (const char c : language)
    if (!IsLanguageCodeCharacter(c)) return false;
  return true;
}

void TTableItemLocale::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinaryString(stream, Language);
  ls.tofromBinaryString(stream, LocaleJson);
}

void TTableItemLocale::setEndUserState(std::string language, std::string localeJson) {
  // An unset input never matches, so the first call stores its texts even when both are empty.
  if (FInput && FInput->Language == language && FInput->LocaleJson == localeJson) return;
  DeInitialize("TTableItemLocale::setEndUserState()");
  FInput = TInput{std::move(language), std::move(localeJson)};
}

void TTableItemLocale::SetLocale(const std::string& language) {
  const std::string path = "locales/" + language + ".json";
  // The path keeps the read inside the resources; any language within it is stored as it was given.
  if (!IsValidServerDataPath(path)) throw lu::exception("Invalid path.");
  // A missing table, session or core each ends in a null core, which leads to the empty locale
  // text and not to an error.
  const IModelSession* applicationSession = Table() ? Table()->ModelSession() : nullptr;
  const TCore* core = applicationSession ? applicationSession->Core() : nullptr;
  // Without a core only the built-in resources could answer, and they hold no locale files.
  setEndUserState(language, core ? core->GetResourceText(path) : std::string());
}

void TTableItemLocale::InitializeImpl() {
  LU_ASSERT_REPORT(FInput.has_value(), "FInput", __LINE__, "Initializing TTableItemLocale without input is not supported");
  TOutput& output = *TypedEditableOutput();
  output.Language = FInput->Language;
  output.LocaleJson = FInput->LocaleJson;
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

luhash_t TTableItemLocale::CalcInputHash(const std::set<TUID>& dependencies) {
  LU_ASSERT_REPORT(FInput.has_value(), "FInput", __LINE__,
                   "Calculating inputhash of TableItemLocale without FInput is not supported");
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  // Each text is hashed by itself before the hashes are combined, so that moving a character from
  // one text to the other, as in "en" with "{}" and "e" with "n{}", changes what goes into the
  // list.
  return HashList({base, HashOfText(FInput->Language), HashOfText(FInput->LocaleJson)});
}

}  // namespace DudizezAzevoz
