#pragma once

// The merge conflict of one view level, and what it asks of the conflict that owns its view.

#include "merge/UMergeConflict.h"
#include "views/UViewLevel.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelReader;
class TView;

// The conflict above a view's level conflicts, which knows where the view lives in an application.
// The conflict of the dashboard item that shows the view implements it: finding an item lies above
// this folder.
class IViewOwnerConflict {
 public:
  // The view in the application; none when the application has no such item or it shows no view.
  virtual TView* ViewIn(IModelReader* application) const = 0;

 protected:
  ~IViewOwnerConflict() = default;
};

// The overlay conflicts of one view merge, by the FUID of the level that holds their overlay.
using TOverlayConflictsByLevel = std::map<TUID, std::vector<std::unique_ptr<TMergeConflict>>>;

// One level that the merge could not take from a single version, with the conflicts of the overlays
// it holds as children; it stays while it has something to resolve or carries an overlay conflict.
class TViewlevelConflict : public TMergeConflictPointersTemplate<TViewlevelConflict, TViewLevel, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  TUID LevelID;

  TUID ItemUID() const override { return LevelID; }
  // "Root", "Level <i>: <attribute>" ("None" when the merged application lacks it) or "Records", for
  // the level in the merged application, else in the base; the message when neither has it.
  std::string DisplayName() const override;
  // The level's index in its view (merged application, else base); -1 when neither has it.
  int32_t SortIndex() const override;
  // Takes the version's level (re-created at index 1 of the levels when gone) or removes it; the
  // overlay conflicts below go along with the same option.
  void Resolve(TMergeResolveOption option) override;
  TBXMLNodePtr GetParentXml() override;
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void WriteItemJSON(TJSONObject& object) const override;

  // The conflict of the level with that FUID in the three views, carrying the overlay conflicts byLevel
  // holds for it; added under parent when the merge result leaves something to resolve or it carries one.
  static void Create(const Pointers<TView>& views, TMergeConflict& parent, TOverlayConflictsByLevel& byLevel,
                     Nodes& level, const TUID& uid, MergeResult result);

  // The view that holds the level in the application, found through the owning conflict.
  TView* ViewIn(IModelReader* application) const;
  // The level in the application; none when its view or the level is not there.
  TViewLevel* LevelIn(IModelReader* application) const;

  using TMergeConflictPointersTemplate::ItemTypeName;
  // Levels have one kind.
  std::string ItemTypeName(const TViewLevel& level) const override;
  // The level's own keys, one by one; nothing for mrSucces, where the node merge already decided. True
  // when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TViewLevel>& ptrs);
};

}  // namespace DudizezAzevoz
