/*
 * Two ways to fill {{name}} placeholders and a lookup of built-in texts. FillPlaceholders walks
 * the text once and looks up the names it finds; ReplaceTemplateVariables walks the variables and
 * searches the text for each one. TranslateBuiltInText picks a row of the compiled-in table, or
 * the given text, and passes it through ReplaceTemplateVariables.
 */
#include "text/UTextKeys.h"

#include "UAssert.h"

#include <string>
#include <string_view>

namespace DudizezAzevoz {

std::string FillPlaceholders(const std::string& text, const TTranslationVariables& variables) {
  if (variables.empty()) return text;
  std::string result;
  result.reserve(text.size());
  size_t position = 0;
  while (position < text.size()) {
    const size_t open = text.find("{{", position);
    if (open == std::string::npos) break;
    const size_t close = text.find("}}", open + 2);
    if (close == std::string::npos) break;
    const auto found = variables.find(text.substr(open + 2, close - open - 2));
    if (found == variables.end()) {
      // Not a placeholder of ours: keep the opening braces and look on after them.
      result.append(text, position, open + 2 - position);
      // Only the braces are skipped, so a placeholder inside is still found: "{{ {{name}}" first
      // looks up " {{name", then "name".
      position = open + 2;
      continue;
    }
    result.append(text, position, open - position);
    result += found->second;
    position = close + 2;
  }
  result.append(text, position, std::string::npos);
  return result;
}

namespace {

struct TInSoftwareText {
  std::string_view Key;
  std::string_view Text;
};

// Each entry of the .def file becomes one row; with duplicate keys the first row wins.
constexpr TInSoftwareText InSoftwareTexts[] = {
#define IN_SOFTWARE_TEXT(key, text) {key, text},
#include "text/UInSoftwareTranslations.def"
};

}  // namespace

std::string ReplaceTemplateVariables(const std::string& text, const TTranslationVariables& variables) {
  std::string result = text;
  // With a = "{{b}}" and b = "x", "{{a}}" ends as "x", whereas FillPlaceholders leaves "{{b}}".
  for (const auto& [name, value] : variables) {
    const std::string placeholder = "{{" + name + "}}";
    std::string replaced;
    size_t position = 0;
    for (size_t found = result.find(placeholder); found != std::string::npos;
         found = result.find(placeholder, position)) {
      replaced.append(result, position, found - position);
      replaced += value;
      position = found + placeholder.size();
    }
    // A match moves position past at least the four brace characters, so 0 means that nothing was
    // found.
    if (position == 0) continue;
    replaced.append(result, position, std::string::npos);
    result = std::move(replaced);
  }
  return result;
}

std::string TranslateBuiltInText(const std::string& text, const TTranslationVariables& variables) {
  for (const TInSoftwareText& row : InSoftwareTexts) {
    if (row.Key == text) return ReplaceTemplateVariables(std::string(row.Text), variables);
  }
  LU_ASSERT_MSG(!text.starts_with("!!"), "Non-english translation missing in in-software translation map.");
  return ReplaceTemplateVariables(text, variables);
}

}  // namespace DudizezAzevoz
