#pragma once

#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "translation/UTranslator.h"

#include <optional>
#include <set>
#include <string>

namespace DudizezAzevoz {

// The language the end user works in and the text of its locale file. The back end sets it at run
// time and saves nothing of it; whatever translates a text depends on it.
class TTableItemLocale : public TWithOutput<TTableItemLocale, TTableItemDummy>, public ITranslationLocale {
 public:
  struct TInput {
    std::string Language;
    std::string LocaleJson;
  };
  struct TOutput : TOutputBase {
    std::string Language;
    std::string LocaleJson;
    // Each text as a 32-bit byte length and its bytes, the language first.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  // The longest plain language code; codes are short ("en", "pt-BR", "zh_Hant_TW").
  static constexpr size_t MaxLanguageCodeLength = 35;

  using TWithOutput::TWithOutput;

  // The same two texts change nothing; anything else de-initializes the item and its dependants.
  void setEndUserState(std::string language, std::string localeJson);
  // Reads "locales/<language>.json" from the core's resources and sets both texts; a missing file
  // gives the empty locale text. A language that makes that path invalid (a ".." step, a line break,
  // one of :*|<>?) is refused with lu::exception "Invalid path." before any file is opened, and the
  // stored input stays as it was.
  void SetLocale(const std::string& language);
  const std::optional<TInput>& Input() const { return FInput; }

  THash128 TranslationLocaleHash() override { return OutputHash(); }
  std::string TranslationLanguage() override { return TypedInitializedOutput()->Language; }
  std::string TranslationLocaleJson() override { return TypedInitializedOutput()->LocaleJson; }

 protected:
  void InitializeImpl() override;
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  std::optional<TInput> FInput;
};

// Whether the text is a plain language code: 1 to MaxLanguageCodeLength ASCII letters, digits, "-" and
// "_" (the codes the locale files are generated for).
bool IsValidLanguageCode(const std::string& language);

}  // namespace DudizezAzevoz
