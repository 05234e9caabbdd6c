#pragma once

#include "application/requests/UPasteObjects.h"
#include "service/URequestUpdate.h"
#include "uid/UUID.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The designer's copy buffer, and the pending paste-special dialog kept between its requests.

namespace DudizezAzevoz {

class TApplication;

// The bytes of a "BXML" container (default key) whose document "LumoraProjectFile" holds the version
// header, "XMLTagCopiedIDs" with one "PasteItem" (the UID's text) per UID in the given order, and the
// whole application as a save writes it. The client keeps the bytes and sends them back to paste.
std::string BuildCopyBuffer(const std::vector<TUID>& uids, TApplication& application);

// Puts the pasted items that sat in a copied container back below the pasted container: the source
// copy holds the dashboards as they were copied, the UID map goes from old to new UIDs.
void RestoreContainerChildren(const TApplication& sourceCopy, const TApplication& target,
                              const std::vector<TPasteObjectPtr>& ordered, const TPasteUIDMap& uids);

// One choice of the paste-special tree. Copies copy the children; the object is shared.
struct TPasteNode {
  std::string TypeInformation;
  std::string Message;
  std::string Name;
  TUID ObjectID;
  TUID PasteInTableID;
  TPasteObjectPtr Object;
  bool IsTable = false;
  TPasteState PasteState = psPaste;
  TUID ExistingID;
  bool AllowPaste = false;
  bool OnlyPaste = false;
  std::vector<TPasteNode> Children;

  // Depth first, a node's children before the node itself.
  TPasteNode* FindByObjectID(const TUID& uid);
  // The first table node without an existing table takes the UID.
  bool MapFirstUnmappedTable(const TUID& tableUID);
  // The form's document members; the client reads the tree through the document's JSON form.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The pending paste-special dialog: the application read from the buffer, the copied objects and
// the tree of choices for them and for what they use.
class TFormPasteSpecial {
 public:
  // A buffer that cannot be read (damaged, or larger than the reader allows) is "Could not paste
  // the copied data."; an empty buffer gives a form without a source that refuses to paste.
  TFormPasteSpecial(TApplication& target, const std::string& buffer, TTable* pasteInTable, const TUID& pasteTarget);
  TFormPasteSpecial(const TFormPasteSpecial&) = delete;
  TFormPasteSpecial& operator=(const TFormPasteSpecial&) = delete;
  virtual ~TFormPasteSpecial();

  // Sets the object copied under the UID (replacing an earlier one); the tree shows it after the next build.
  void SetCopied(const TUID& uid, TPasteObjectPtr object);
  // Rebuilds the tree, keeping the choices of the previous one.
  void BuildTree();
  // "comboboxchange" (answers the new form) and "DoPaste" (sets pasted and answers the paste's reply).
  std::string HandleRequest(const TRequestParameters& params, bool& pasted);
  std::string ToJSON() const;
  // Carries out the choices. A failure puts the target back as it was before and passes the error on;
  // after a paste the form refuses further pastes.
  std::string Paste();

  const TPasteNode& Tree() const { return FCurrent; }
  TApplication* Source() const { return FSource.get(); }
  // Every child of the used-items group reuses the target's object of the same UID.
  bool NothingToChoose() const;

 private:
  struct TUses;
  bool FindCopied(const TUID& uid);
  TPasteNode& AddNode(TPasteNode& parent, const std::string& name, const TUID& uid, TPasteObjectPtr object);
  void AddUsedObjectsFrom(const TUID& uid, const TPasteObjectPtr& object, TUses& uses);
  TPasteNode* FindPrevious(const TUID& uid);
  void MapTables(TPasteNode& node, TPasteTableMap& map, bool search);
  void UpdateAttributeTargets(TPasteNode& node, const TPasteTableMap& map);
  void DropUnmappedAttributes(TPasteNode& node, const TPasteTableMap& map);
  TUID FindExisting(const TPasteObject& object, const TPasteTableMap& map);
  std::string PasteSteps();

  TApplication& FTarget;
  TPasteNode FPrevious;
  TPasteNode FCurrent;
  std::unique_ptr<TApplication> FSource;
  std::unordered_map<TUID, TPasteObjectPtr> FCopied;
  // The copied UIDs in buffer order: the tree lists them in that order.
  std::vector<TUID> FCopiedOrder;
  TTable* FPasteInTable;
  TUID FPasteTarget;
  bool FPasted = false;
};

}  // namespace DudizezAzevoz
