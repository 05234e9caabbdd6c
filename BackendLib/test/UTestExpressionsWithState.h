#pragma once

// The namespace UTestExpressionsWithState of the built-in tests: Kiv expressions whose result depends
// on the application rather than on constants (maps, controls and user filters, dashboards, scopes
// and warnings, error positions, the optimizer, attribute actions on every kind of table). One test
// case: the case functions run in order on one fixture, and the first failed check ends it.

#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {
class TAttributeMap;
class TAttributeDatasource;
}  // namespace DudizezAzevoz

namespace DudizezAzevoz::UTestExpressionsWithState {

// A constant expression of the type; an assertion for varNone, empty for a type without a sample.
std::string SampleExpressionOfType(TKivVarType type);

class MyTester : public TTester {
 public:
  // The table that the last set-up built.
  TTable* T1 = nullptr;
  // The filter table's five data attributes.
  TAttributeDatasource* A1 = nullptr;
  TAttributeDatasource* A2 = nullptr;
  TAttributeDatasource* A3 = nullptr;
  TAttributeDatasource* A4 = nullptr;
  TAttributeDatasource* A5 = nullptr;
  TAttributeMap* A1_mapCase = nullptr;

  ~MyTester() override;

  // --- Set-ups and checks ---
  // A new application with the edit table "T1" holding "A1".
  void SetupTableT1();
  // The maps "A1_map", "A1_map2" and "A1_mapCase" next to T1:A1.
  void SetupMaps();
  // A new application with T1 of ten records and the data attributes A1 to A5.
  void SetupFilterTable();
  // One 0 or 1 per record: the control's selected records, and its record states for the code 4.
  void CheckSelectedRecords(TTableItemControl* control, const std::vector<int32_t>& expected);
  // The first error of the expression against the table: its message, start and end.
  void CheckErrorPosition(TTable* table, const std::string& text, const std::string& message, int32_t start,
                          int32_t end);
  // Optimised (option word 0) or not (1), the value's display text and, unless "skip", the export for
  // display; the internal export compiles again to the same value. "Error" accepts evaluation errors.
  void CheckOptimized(TTable* table, const std::string& text, const std::string& exported, const std::string& value,
                      int32_t optionWord);
  void TestCommonAttributeActions(TTable* table, const std::string& prefix, const std::string& kind);

  // --- The case functions, in the order RunTests calls them ---
  void TestMaps();
  void TestFilterExpressions();
  void TestDateTimeActiveDatasource();
  void TestDashboardFunctions();
  void TestDashboardItemRename();
  void TestScopes();
  void TestMultipleWarnings();
  void TestControlSelectors();
  void TestDisplayTextEscaping();
  void TestTokenErrorPositions();
  void TestOptimizer();
  void TestAttributeActions(const std::string& kind);

 private:
  // The settings scalar, any type, scopes 0 to 5 and no HTML.
  static TExpressionStringSettings AllScopesSettings();
};

void RunTests(TTestRunner& runner);

}  // namespace DudizezAzevoz::UTestExpressionsWithState
