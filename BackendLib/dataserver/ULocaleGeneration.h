#pragma once

// The locale files of a workspace that translators fill in: per supported locale of its application
// settings one file keyed by the texts of its applications, and for the locales the program does not
// translate itself a file keyed by the program's own English texts, all below the resources folder.

#include <map>
#include <string>

namespace DudizezAzevoz {

class TCore;

using TLocaleTexts = std::map<std::string, std::string>;

// Reads "supportedLocales" of the workspace's "ApplicationSettings.json" and writes "locales/<code>.json"
// for every element, plus "locales/software/<code>.json" and "locales/software/template.json" for
// codes the program does not translate itself. Every code must be letters, digits, "-" and "_" ("Invalid
// locale code: <code>", as the application accepts a language) before any file is written.
void GenerateLocales(TCore& core);
// The same with the application texts given (the keys count); with none given they are collected.
void GenerateLocales(TCore& core, const TLocaleTexts& texts);
// The texts of every application of the workspace, each source opened once, as keys with empty values.
TLocaleTexts CollectApplicationStrings(TCore& core);
// The locale file with exactly the keys of texts; translations of keys it had stay, a new key gets the
// empty text ("en": the key itself). Written whole or not at all.
void WriteApplicationLocale(TCore& core, const std::string& locale, const TLocaleTexts& texts);
// The same keyed by the program's own English texts, without filling.
void WriteSoftwareLocale(TCore& core, const std::string& locale);

}  // namespace DudizezAzevoz
