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

// The text with every {{name}} of each variable replaced, variables in name order: a value inserted
// for one variable is not searched again for it, but later variables see it. Placeholders without a
// variable stay.
std::string ReplaceTemplateVariables(const std::string& text, const TTranslationVariables& variables);

// The English text of a "!!" key the back end writes itself, or any other text as it is, with the
// variables filled in by ReplaceTemplateVariables. A "!!" key without a built-in text is a broken
// invariant (AssertionFailure).
std::string TranslateBuiltInText(const std::string& text, const TTranslationVariables& variables = {});

}  // namespace DudizezAzevoz
