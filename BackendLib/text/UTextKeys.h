#pragma once

// Texts with {{name}} placeholders, and the English texts of the "!!" keys the back end writes itself.
// Pure functions of their arguments and a built-in table, so that every layer may ask them.

#include <map>
#include <string>

namespace DudizezAzevoz {

// Names of placeholders ({{name}} in a text) and their values, in byte order of the names.
using TTranslationVariables = std::map<std::string, std::string>;

// Each {{name}} of the text whose name is a variable, replaced by the variable's value; other
// braces stay as they are.
std::string FillPlaceholders(const std::string& text, const TTranslationVariables& variables);

// The English text of a "!!" key the back end writes itself, with its {{name}} placeholders filled;
// any other text unchanged. A "!!" key the map does not hold is a broken invariant.
std::string TranslateTextKey(const std::string& key, const TTranslationVariables& arguments = {});

}  // namespace DudizezAzevoz
