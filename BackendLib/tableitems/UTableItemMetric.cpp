/*
 * Stores a metric's expression and labelled contexts, as XML for the settings and as a binary
 * stream for the computed output. Changing the expression de-initializes the metric; the type, the
 * expanded text and the context metrics are then read from the output of the next initialization.
 * Context metrics are temporary items handed to the table. The request handler at the end works on
 * a metric read from the client's data and sends it back without putting it in the table.
 */
#include "tableitems/UTableItemMetric.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_cast.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UTable.h"

#include <memory>
#include <utility>

namespace DudizezAzevoz {

namespace {

const std::string SetMetricExpressionReason = "Set metric expression";

// All records, partial and complete trees, scopes, view expressions and the active-period filter.
constexpr uint64_t MetricScopeBits = 95;

// Loading and saving share this function, which keeps the label before the expression in both
// directions. Only the text of the expression is streamed; its settings come from the default
// initializer of TMetricContext.
void tofromContextTexts(const TLoadSave& ls, TStream& stream, TMetricContext& context) {
  ls.tofromBinaryString(stream, context.Label);
  ls.tofromBinaryString(stream, context.Expression.Text());
}

}  // namespace

TExpressionStringSettings MetricExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(MetricScopeBits), genNoHTML);
}

void TTableItemMetric::TSettings::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  ls.tofromExpressionString(node, ExpressionString, "ExpressionString", "");
  // Saving walks the contexts that exist while loading builds new ones, hence two loops. The keys
  // "Label" and "Expression" must stay the same in both.
  if (ls.isSaving()) {
    const TBXMLNodePtr array = node->AddChild("Contexts", lutArray);
    for (TMetricContext& context : Contexts) {
      const TBXMLNodePtr element = array->AddChild("");
      ls.tofromDisplayText(element, context.Label, "Label", "");
      ls.tofromExpressionString(element, context.Expression, "Expression", "");
    }
    return;
  }
  Contexts.clear();
  for (const TBXMLNodePtr& element : ChildNodesOf(node->FindChild("Contexts"))) {
    // The reference is used only until the next emplace_back(), which may move the elements.
    TMetricContext& context = Contexts.emplace_back();
    ls.tofromDisplayText(element, context.Label, "Label", "");
    ls.tofromExpressionString(element, context.Expression, "Expression", "");
  }
}

void TTableItemMetric::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  // The order of the calls is the stream format: type, expanded text, count, then one pair of
  // texts per context. Both directions run through the same calls.
  ls.tofromBinary32(stream, DataType);
  ls.tofromBinaryString(stream, ExpandedExpression.Text());
  int32_t count = static_cast<int32_t>(Contexts.size());
  // Saving writes the real size; loading overwrites it with the stored count. A count of zero or
  // less leaves the list empty.
  ls.tofromBinary32(stream, count);
  if (ls.isSaving()) {
    for (TMetricContext& context : Contexts) tofromContextTexts(ls, stream, context);
    return;
  }
  // Grown as the texts arrive: a damaged count ends at the end of the stream instead of allocating first.
  Contexts.clear();
  for (int32_t i = 0; i < count; ++i) tofromContextTexts(ls, stream, Contexts.emplace_back());
}

TAttributeDataType TTableItemMetric::DataType() const {
  // The interface is const, the answer is computed on first use.
  auto* self = const_cast<TTableItemMetric*>(this);
  // Asking for the type can run the whole initialization of the metric.
  return TAttributeDataType::FromInt(self->TypedInitializedOutput()->DataType);
}

void TTableItemMetric::Assign(const TTableItem& source, bool copyUID) {
  TTableItem::Assign(source, copyUID);
  const auto* other = dynamic_cast<const TTableItemMetric*>(&source);
  // The cast gives null for another class, so this has to come before other is used.
  LU_ASSERT_MSG(other != nullptr, "Please use same descendant class for procedure assign.");
  TSettings& settings = MutableTypedSettings();
  settings.ExpressionString = other->TypedSettings().ExpressionString;
  settings.Contexts = other->TypedSettings().Contexts;
}

void TTableItemMetric::SetExpression(const std::string& text) {
  // Comes before the new text is set, so that no output of the old expression stays in use. The
  // texts are not compared: setting the same one de-initializes too.
  DeInitialize(SetMetricExpressionReason);
  MutableTypedSettings().ExpressionString.SetText(text);
}

std::vector<const TMetricContext*> TTableItemMetric::GetContexts() const {
  std::vector<const TMetricContext*> contexts;
  // The pointers lead into the settings' own vector. Adding, loading or assigning contexts can
  // leave them dangling.
  for (const TMetricContext& context : TypedSettings().Contexts) contexts.push_back(&context);
  return contexts;
}

std::vector<const TExpressionString*> TTableItemMetric::ContextExpressions() const {
  std::vector<const TExpressionString*> expressions;
  for (const TMetricContext& context : TypedSettings().Contexts) expressions.push_back(&context.Expression);
  return expressions;
}

// Takes the contexts from the output, not from the settings as GetContexts() does. The metrics
// returned belong to the table.
std::vector<TTableItemMetric*> TTableItemMetric::CreateContextMetrics() {
  // A copy: making the temporary items may de-initialize this metric and drop its output.
  const std::vector<TMetricContext> contexts = TypedInitializedOutput()->Contexts;
  std::vector<TTableItemMetric*> metrics;
  for (const TMetricContext& context : contexts)
    metrics.push_back(AddTemporaryMetric(*Table(), context.Expression.Text(), taContextMetric, "LU_Metric",
                                         context.Label, TDisplaySettings()));
  return metrics;
}

std::optional<std::string> TTableItemMetric::ExpandedExpressionText() {
  // Asked while it computes, the metric is part of a cycle, which its type determination reports.
  if (Initializing()) return std::nullopt;
  EnsureInitialized();
  // Tested after initialization, since that is what adds the errors; the output of a failed metric
  // is not read.
  if (!FFatalErrors.empty()) return std::nullopt;
  return TypedOutput()->ExpandedExpression.Text();
}

luhash_t TTableItemMetric::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  // An empty base hash is passed on as it is. Combined with the version it would look like a real
  // input hash.
  if (base == luhash_t()) return base;
  TLoadSave version(lseSaveForHash, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  THashStream stream;
  version.tofromStreamVersion(stream);
  return HashList({base, stream.Finalize()});
}

TTableItemMetric* AddTemporaryMetric(TTable& table, const std::string& expression, TTmpAttributeUse use,
                                     const std::string& name, const std::string& displayName,
                                     const TDisplaySettings& displaySettings) {
  auto metric = std::make_unique<TTableItemMetric>(&table);
  metric->SetExpression(expression);
  metric->TempAttributeFor = use;
  metric->SetName(name);
  metric->SetDisplayName(displayName);
  metric->SetDisplaySettings(displaySettings);
  metric->SetUID(TUID::TempId());
  // All properties are set before the hand-over because the table may answer with an equal item it
  // already holds. Callers must use the returned pointer, not the item built here.
  return lu::assert_cast<TTableItemMetric>(table.AddCacheableTemporaryTableItem(std::move(metric)));
}

TJSONObject HandleMetricContextsTasks(const TRequestParameters& params, TTable& table) {
  if (RequestParameter(params, "task") != "addContextMetric")
    throw MetricContextTaskError("Unhandled metric context task.");
  const std::string data = RequestParameter(params, "data");
  if (data.empty()) throw MetricContextTaskError("No context can be added if no data is set.");
  // The item is made from the client's data first, so that a document that does not read, has no class
  // or is of a class this program does not know fails as every item read from the client does.
  std::unique_ptr<TTableItem> item = TableItemFromXMLString(data, &table, lseLoadFrontEndJson);
  // Tests the class of the item itself. AsMetric() would not do, since a switch answers it with
  // its target. The item keeps ownership and frees the object if the next line throws.
  auto* metric = dynamic_cast<TTableItemMetric*>(item.get());
  if (!metric) throw MetricContextTaskError("Context metrics can only be added to metrics.");
  metric->MutableTypedSettings().Contexts.emplace_back();
  TJSONObject reply;
  reply.Add("data", TableItemToJsonText(*metric, lseSaveFrontEndJson));
  return reply;
}

}  // namespace DudizezAzevoz
