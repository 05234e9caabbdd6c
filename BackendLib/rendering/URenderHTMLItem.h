#pragma once

#include "rendering/URenderDashboardItem.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class TDashboardItemHTMLExpression;
class TKiv;
class TTree;
class TView;

// The render object of an HTML item: the text of the item's expression over the records its filters
// leave. It evaluates again only when the records or the expression changed, and otherwise sends the
// text of the last evaluation.
class TRenderHTMLDashboardItem : public TRenderDashboardItem {
 public:
  TRenderHTMLDashboardItem(TDashboardItemHTMLExpression& item, IModelReader* reader);
  // Render objects are never stored in documents: the registry's constructor is a broken invariant.
  explicit TRenderHTMLDashboardItem(TTable* table);
  ~TRenderHTMLDashboardItem() override;

  // Saving writes nothing; loading throws TLoadAttrCacheException, so the item is always computed anew.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  // Node 0 of the last render's tree; the null node before the first render.
  TTreeMapNodeConst RootNode() const override;
  // The base's differences, plus diRenderAlways when the item's expression text changed.
  TDashboardItemDifferencesSet ComputeDiff(TTable* table, bool selectionOnly, ISerializeBase* definition) override;
  // "nativeparams" and "htmlinfo": {"HTML": the text}. Expression errors become the text, one per line.
  void Render(TJSONObject& json, TDashboardItem* item) override;

  // The private one-level view with the item's settings as they are now, for checking expressions in
  // the item's context.
  TView* GetView();
  // The item's expression compiled over the item's table in the item's context; compiler errors are
  // in the result's messages.
  std::unique_ptr<TKiv> CreateExpression();

  // The text of the last evaluation.
  const std::string& HTML() const { return FHTML; }

 protected:
  void InitializeImpl() override;

 private:
  void CopySettingsToView();
  void RebuildTree();
  void Evaluate();

  std::unique_ptr<TView> FView;
  TDashboardItemHTMLExpression* FDashboardItem = nullptr;
  std::string FLastExpression;
  std::unique_ptr<TTree> FTree;
  std::string FHTML;
};

}  // namespace DudizezAzevoz
