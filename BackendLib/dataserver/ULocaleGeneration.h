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

}  // namespace DudizezAzevoz
