#pragma once

#include "lu/exception.h"
#include "model/UExpressionString.h"
#include "service/URequestUpdate.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TJSONObject;

// The registered name under which documents store metrics.
inline constexpr const char* MetricTypeName = "AttributeMetric";

// Scalar, any type, the scopes of charts and views, no HTML: the settings of every expression a metric holds.
TExpressionStringSettings MetricExpressionSettings();

// A labelled expression that charts show beside their metric.
struct TMetricContext {
  TExpressionString Expression{MetricExpressionSettings(), ""};
  std::string Label;
};

// A refused request of the metric editor: unknown task, no data, no metric.
struct MetricContextTaskError : lu::exception {
  explicit MetricContextTaskError(const std::string& message) : lu::exception(message) {}
};

// A named Kiv expression that yields one value per evaluation context (chart cell, view node, table).
// It computes no per-record values; its initialization checks and types the expression and keeps the
// text with nested metrics expanded.
class TTableItemMetric : public TWithOutput<TTableItemMetric, TWithSettings<TTableItemMetric, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    TExpressionString ExpressionString{MetricExpressionSettings(), ""};
    std::vector<TMetricContext> Contexts;

    // Loading replaces the contexts with the stored ones.
    void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) override;
  };

  struct TOutput : TOutputBase {
    int32_t DataType = 0;
    TExpressionString ExpandedExpression{MetricExpressionSettings(), ""};
    std::vector<TMetricContext> Contexts;

    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  TTableItemMetric* AsMetric() override { return this; }
  // The result type of the expression; initializes first.
  TAttributeDataType DataType() const override;
  // The other item must be a metric too (assertion).
  void Assign(const TTableItem& source, bool copyUID) override;

  void SetExpression(const std::string& text);
  std::vector<const TMetricContext*> GetContexts() const;
  // The expression of every context of the settings, in order.
  std::vector<const TExpressionString*> ContextExpressions() const;
  // One temporary metric of the table per context of the initialized output, in order; equal ones
  // are shared through the table's cacheable temporary items.
  std::vector<TTableItemMetric*> CreateContextMetrics();
  // The expanded text of the initialized metric; none when it failed or is being computed (a cycle).
  std::optional<std::string> ExpandedExpressionText();

 protected:
  // Compiles and types the expression; it needs the expression language, so it is defined with the items
  // that do (tableitems/system/UTableItemMetricInitialize.cpp).
  void InitializeImpl() override;
  // Changes with the file version, so that compiled metrics are computed again after an upgrade.
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  TDisplaySettings ComputeDisplaySettings();
};

// A cacheable temporary metric of the table over the expression text, kept among the table's equals.
TTableItemMetric* AddTemporaryMetric(TTable& table, const std::string& expression, TTmpAttributeUse use,
                                     const std::string& name, const std::string& displayName,
                                     const TDisplaySettings& displaySettings);

// The request "handleMetricContextsTasks": with the task "addContextMetric" the metric document in
// "data" comes back with one more, empty context. Only a metric document is read, and nothing is added
// to the table; every refusal is a MetricContextTaskError, before any item is made.
TJSONObject HandleMetricContextsTasks(const TRequestParameters& params, TTable& table);

}  // namespace DudizezAzevoz
