#include "test/UTestResultDocument.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "log/ULogging.h"
#include "storage/streams/UFileToString.h"
#include "test/UTest.h"

#include <exception>

namespace DudizezAzevoz {

namespace {

constexpr std::string_view Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
constexpr std::string_view Tail = "</testsuites>\n";

std::string Seconds(int64_t milliseconds) {
  return FloatToStrSep(static_cast<double>(milliseconds) / 1000.0, 3, 3, ".", "");
}

std::string SuiteText(const TTestSuite& suite) {
  return "  <testsuite name=\"" + EscapeResultText(suite.Name) + "\" tests=\"" + std::to_string(suite.Tests) +
         "\" failures=\"" + std::to_string(suite.Failures) + "\" time=\"" + Seconds(suite.Milliseconds) + "\">\n" +
         suite.Cases + "  </testsuite>\n";
}

// The suite elements of a document this writer made; empty when there are none.
std::string SuitesOf(const std::string& document) {
  const size_t begin = document.find(Head);
  const size_t end = document.rfind(Tail);
  if (begin == std::string::npos || end == std::string::npos || end < begin + Head.size()) return {};
  return document.substr(begin + Head.size(), end - begin - Head.size());
}

}  // namespace

std::string TestCaseLine(const std::string& name, const std::string& failure, int64_t milliseconds) {
  std::string line = "    <testcase name=\"" + EscapeResultText(name) + "\" time=\"" + Seconds(milliseconds) +
                     "\" classname=\"C++.Join tests\">";
  if (!failure.empty()) line += "<error message=\"" + EscapeResultText(failure) + "\"/>";
  return line + "    </testcase>\n";
}

TTestResultDocument::TTestResultDocument(std::string path) : FPath(std::move(path)) { Write(); }

void TTestResultDocument::Add(const TTestSuite& suite) {
  std::lock_guard lock(FLock);
  FSuites.push_back(SuiteText(suite));
}

void TTestResultDocument::AddChildSuites(const std::string& name, const std::string& childFile, int32_t exitCode,
                                         int64_t milliseconds) {
  std::string suites;
  if (!childFile.empty() && FileExists(childFile)) suites = SuitesOf(FileToString(childFile));
  if (suites.empty()) {
    const std::string failure = "Test '" + name + "': failed. Code: " + std::to_string(exitCode);
    suites = SuiteText(TTestSuite{name, TestCaseLine(name, exitCode == 0 ? "" : failure, milliseconds), 1,
                                  exitCode == 0 ? 0 : 1, milliseconds});
  }
  std::lock_guard lock(FLock);
  FSuites.push_back(std::move(suites));
}

std::string TTestResultDocument::Text(const std::optional<TTestSuite>& running) const {
  std::string text(Head);
  std::lock_guard lock(FLock);
  for (const std::string& suite : FSuites) text += suite;
  if (running) text += SuiteText(*running);
  return text += Tail;
}

void TTestResultDocument::Write(const std::optional<TTestSuite>& running) {
  if (!Enabled()) return;
  const std::string text = Text(running);
  TFileStream file(FPath, fmCreate);
  file.WriteString(text);
}

void TTestResultDocument::WriteNoThrow() noexcept {
  try {
    Write();
  } catch (const std::exception& e) {
    Log(std::string("Error: Tests: ") + e.what() + ".");
  }
}

}  // namespace DudizezAzevoz
