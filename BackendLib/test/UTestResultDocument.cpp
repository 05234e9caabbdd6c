/*
 * Collects test cases as ready-made XML lines in memory and writes them out between a fixed head
 * and tail. Lines come from the runner through Add, or are cut out of a child process's document
 * by AddChildCases, which relies on the child having used the same head and tail. Each write
 * replaces the whole file, so the file is a complete document after every one. The lock guards the
 * collected lines, not the writing of the file.
 */
#include "test/UTestResultDocument.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "log/ULogging.h"
#include "storage/streams/UFileToString.h"
#include "test/UTest.h"

#include <exception>
#include <string_view>

namespace DudizezAzevoz {

namespace {

constexpr std::string_view Head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\"C++ Tests\" tests=\"\">\n";
constexpr std::string_view Tail = "  </testsuite>\n</testsuites>\n";

std::string Seconds(int64_t milliseconds) {
  return FloatToStrSep(static_cast<double>(milliseconds) / 1000.0, 3, 3, ".", "");
}

// The test-case lines of a document this writer made; empty when there are none.
std::string CasesOf(const std::string& document) {
  if (!document.starts_with(Head)) return {};
  const size_t end = document.rfind(Tail);
  if (end == std::string::npos || end < Head.size()) return {};
  return document.substr(Head.size(), end - Head.size());
}

}  // namespace

std::string TestCaseLine(const std::string& name, const std::string& failure, int64_t milliseconds) {
  std::string line = "    <testcase name=\"" + EscapeResultText(name) + "\" time=\"" + Seconds(milliseconds) +
                     "\" classname=\"C++.Join tests\">";
  // AddChildCases recognizes a failed case by the opening of this element, so the two texts have
  // to change together.
  if (!failure.empty()) line += "<error message=\"" + EscapeResultText(failure) + "\"/>";
  return line + "    </testcase>\n";
}

TTestResultDocument::TTestResultDocument(std::string path) : FPath(std::move(path)) { Write(); }

void TTestResultDocument::Add(const std::string& cases) {
  std::lock_guard lock(FLock);
  FCases += cases;
}

void TTestResultDocument::AddChildCases(const std::string& name, const std::string& childFile, int32_t exitCode,
                                        int64_t milliseconds) {
  std::string cases;
  // Through the stream: a child's document that is there but cannot be read fails the run.
  if (!childFile.empty() && FileExists(childFile)) cases = CasesOf(FileToBytes(childFile));
  // A child that ends with code 3 after two passed cases keeps both lines and gets a third, failed
  // one with "Code: 3".
  const bool reported = exitCode == 0 ? !cases.empty() : cases.find("<error message=\"") != std::string::npos;
  if (!reported)
    cases += TestCaseLine(name, exitCode == 0 ? "" : "Test '" + name + "': failed. Code: " + std::to_string(exitCode),
                          milliseconds);
  // The lock is taken after the child's file has been read, so that reading does not hold up other
  // threads.
  std::lock_guard lock(FLock);
  FCases += cases;
}

std::string TTestResultDocument::Text(const std::string& running) const {
  std::string text(Head);
  {
    std::lock_guard lock(FLock);
    text += FCases;
  }
  // The running lines go into this text and not into FCases, so a namespace added later does not
  // appear twice.
  text += running;
  return text += Tail;
}

void TTestResultDocument::Write(const std::string& running) {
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
