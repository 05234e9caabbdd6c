// Evaluates one Kiv expression per line of standard input under the standard format settings and
// writes one line per expression: the result's type, its special code and its standard text, or
// "error" and the messages when it did not compile. Used by the scripts that compare the date
// functions with an outside calendar.

#include "ukiv/UKivEvaluate.h"

#include <QGuiApplication>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const DudizezAzevoz::TKivEvaluation result = DudizezAzevoz::EvaluateKivText(line);
    if (!result.Evaluated) {
      std::cout << "error";
      for (const std::string& message : result.Messages) std::cout << " | " << message;
      std::cout << '\n';
      continue;
    }
    std::cout << result.Type << ' ' << result.Code << ' ' << result.Value << '\n';
  }
  return 0;
}
