#pragma once

// The result document of a test run in the JUnit layout: one testsuite element per namespace that
// ran, the suites of a parallel run's children gathered from their own documents.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// One namespace's suite: its test-case lines as the runner wrote them.
struct TTestSuite {
  std::string Name;
  std::string Cases;
  int32_t Tests = 0;
  int32_t Failures = 0;
  int64_t Milliseconds = 0;
};

// One test-case line; an empty failure text writes no error element.
std::string TestCaseLine(const std::string& name, const std::string& failure, int64_t milliseconds);

// The document of one run, kept in memory and written whole; without a file name it writes
// nothing.
class TTestResultDocument {
 public:
  // Writes the empty document at once, so that a file that cannot be written fails the run
  // before anything runs.
  explicit TTestResultDocument(std::string path);

  bool Enabled() const { return !FPath.empty(); }
  void Add(const TTestSuite& suite);
  // The suites of a child's document. A child whose document holds none (it crashed, or never
  // started) gets a failed suite of one case named after its namespace, so that no requested
  // result silently goes missing.
  void AddChildSuites(const std::string& name, const std::string& childFile, int32_t exitCode, int64_t milliseconds);
  // Writes the document, with the suite of a namespace that is still running at the end.
  void Write(const std::optional<TTestSuite>& running = std::nullopt);
  void WriteNoThrow() noexcept;

 private:
  std::string Text(const std::optional<TTestSuite>& running) const;

  mutable std::mutex FLock;
  std::string FPath;
  std::vector<std::string> FSuites;
};

}  // namespace DudizezAzevoz
