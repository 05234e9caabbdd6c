#include "ukiv/UKivUtil.h"

#include "SysUtils.h"
#include "lu/exception.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The compiler behind these entry points lives with the expression engine; a
// build without it must refuse rather than silently skip a pass.
[[noreturn]] void EngineUnavailable(const char* operation) {
  throw lu::exception(std::string("Expression engine unavailable: ") + operation);
}

void NormalizeLine(std::string& line) {
  for (;;) {
    const size_t tabs = line.find_first_not_of('\t');
    if (tabs == std::string::npos) break;
    const size_t spacesEnd = line.find_first_not_of(' ', tabs);
    const size_t spaces = (spacesEnd == std::string::npos ? line.size() : spacesEnd) - tabs;
    if (spaces >= 4) {
      line.replace(tabs, 4, "\t");
    } else if (spaces >= 1 && spacesEnd != std::string::npos && line[spacesEnd] == '\t') {
      line.replace(tabs, spaces + 1, "\t");
    } else {
      break;
    }
  }
  const size_t end = line.find_last_not_of(" \t");
  line.resize(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

std::string NormalizeExpressionWhitespace(std::string text) {
  std::string unified;
  unified.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') unified += text[i];
  }
  std::string result;
  result.reserve(unified.size());
  size_t start = 0;
  for (;;) {
    const size_t end = unified.find('\n', start);
    std::string line = unified.substr(start, end == std::string::npos ? std::string::npos : end - start);
    NormalizeLine(line);
    result += line;
    if (end == std::string::npos) break;
    result += '\n';
    start = end + 1;
  }
  while (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

void ListExpressionUses(TExpressionString expression, TLoadSaveContext&, const std::string&) {
  if (expression.Text().empty()) return;
  EngineUnavailable("ListExpressionUses");
}

void ListExpressionStrings(TExpressionString expression, TLoadSaveContext&, const std::string&, TTable*) {
  if (expression.Text().empty()) return;
  EngineUnavailable("ListExpressionStrings");
}

bool ConvertOldExpressionText(TExpressionString& expression, const TLoadSave& toFrom) {
  TKiv scratch(TExpressionString(expression.Settings(), std::string()), TDashboardItemOrSettings(),
               &StandardFormatSettings, nullptr, nullptr, nullptr, TExprOptions{}, toFrom);
  std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(expression.Text(), &scratch, true);
  try {
    expression.SetText(tokens->ToStandardText(LegacyFormatSettings));
  } catch (const std::exception&) {
    // A number the old format cannot read: the text stays as it was loaded.
    return false;
  }
  return true;
}

std::string RewriteExpressionReferences(TExpressionString expression, TMultiDataSet* dataSet,
                                        const std::vector<TTable*>& tables) {
  return FormatForDisplayKeepReferences(std::move(expression), dataSet, tables);
}

bool TExpressionString::ApplyFunctionMapping(TTable*, const TLoadSave&) { EngineUnavailable("ApplyFunctionMapping"); }

}  // namespace DudizezAzevoz
