/*
 * Keeps whole-application snapshots as byte vectors in FStates, with FPosition naming the one the
 * application holds. SaveState writes the application to a document and then to bytes; HandleTask
 * picks a neighbour of the position, and MoveTo and ApplyState read its bytes back into a document
 * and load that. An undo needs two saved states, so SaveState has to run once before the first
 * change and again after it.
 */
#include "application/states/UUndoRedo.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace DudizezAzevoz {

namespace {

// The build-version history records which builds saved the file; a step back in the designer is no
// save, so states neither carry it nor take it from the application.
TLoadSaveContext StateContext() {
  TLoadSaveContext context;
  context.Kind = rtNone;
  context.SkipBuildVersionHistory = true;
  return context;
}

std::vector<uint8_t> BinaryForm(TBXMLDocument& document) {
  TMemoryStream stream;
  document.WriteToStream(stream);
  std::vector<uint8_t> form = stream.TakeData();
  // Twenty states stay: the slack of the grown buffer would cost up to as much again.
  form.shrink_to_fit();
  return form;
}

TBXMLDocumentPtr ReadBinaryForm(const std::vector<uint8_t>& form) {
  TMemoryStream stream(form);
  TBXMLDocumentPtr document = NewBXMLDocument();
  document->ReadFromStream(stream);
  return document;
}

}  // namespace

const std::vector<uint8_t>& TUndoRedo::StateForm(int32_t number) const {
  // Zero must fail the first test: it would pass the second, and the subtraction below would wrap
  // to a huge index.
  if (number < 1 || static_cast<size_t>(number) > FStates.size()) throw std::invalid_argument("Index out of bounds");
  return FStates[static_cast<size_t>(number) - 1];
}

TBXMLDocumentPtr TUndoRedo::State(int32_t number) const { return ReadBinaryForm(StateForm(number)); }

void TUndoRedo::ReplaceState(int32_t number, TBXMLDocument& document) {
  // Called for its bounds check alone; the assignment below indexes unchecked.
  StateForm(number);
  FStates[static_cast<size_t>(number) - 1] = BinaryForm(document);
}

void TUndoRedo::SaveState(TApplication* application) {
  // With 5 states and position 3, states 4 and 5 go and the new one becomes number 4. With 20
  // states and position 20, the push makes 21, the oldest is erased and the position stays 20.
  const auto kept = static_cast<size_t>(std::max(FPosition, 0));
  if (kept < FStates.size()) FStates.resize(kept);
  FPosition = static_cast<int32_t>(FStates.size());
  TLoadSaveContext context = StateContext();
  // Written to a local first, so an exception here leaves FStates without a half-made entry.
  std::vector<uint8_t> state = BinaryForm(*application->WriteApplicationDocument(&context));
  FStates.push_back(std::move(state));
  if (FStates.size() > MaxStates) FStates.erase(FStates.begin());
  FPosition = static_cast<int32_t>(FStates.size());
  if (FAutoSave && FStates.size() >= 2) application->AutoSaveBinaryForm(FStates.back());
}

// Both forms are references into FStates, so nothing that runs during the reload may save or
// replace a state of this history.
void TUndoRedo::ApplyState(const std::vector<uint8_t>& state, const std::vector<uint8_t>& current,
                           TApplication* application) {
  const auto load = [&](const std::vector<uint8_t>& form) {
    const TBXMLDocumentPtr document = ReadBinaryForm(form);
    TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
    ToFrom.FromVersionInfo(*document);
    TLoadSaveContext context = StateContext();
    ToFrom.SetContext(&context);
    application->LoadFromDocument(ToFrom, document->DocumentElement());
  };
  std::exception_ptr failure;
  application->ReloadKeepingState([&] {
    try {
      load(state);
    } catch (const std::exception&) {
      // The application must hold the state the position names, or the next step skips one; the
      // session's dashboard state goes back onto it as onto any reloaded state.
      failure = std::current_exception();
      // If this load throws as well, its error leaves the callback in place of the first one.
      load(current);
    }
  });
  // Rethrown only after ReloadKeepingState has returned, so that it finishes normally. The throw
  // skips the autosave below and, in MoveTo, the new position and the update flags.
  if (failure) std::rethrow_exception(failure);
  if (FAutoSave) application->AutoSaveBinaryForm(state);
}

void TUndoRedo::MoveTo(int32_t number, TApplication* application, TRequestUpdateSet& updates) {
  // Needs a position of at least 1, since the current state is looked up as the fallback; both
  // branches of HandleTask check this.
  ApplyState(StateForm(number), StateForm(FPosition), application);
  FPosition = number;
  updates.Include(ruClearRenderViews).Include(ruAttributeList).Include(ruRerender);
}

void TUndoRedo::HandleTask(TWebResponse& reply, const TStringMap& params, TApplication* application,
                           TRequestUpdateSet& updates) {
  const auto found = params.find("task");
  // A missing parameter becomes an empty task and ends in the exception below.
  const std::string task = found == params.end() ? std::string() : found->second;
  if (task == "Undo") {
    if (FPosition > 1) {
      MoveTo(FPosition - 1, application, updates);
    } else {
      Log("Warning: No action to undo.");
      updates.Include(ruLogMessages);
    }
  } else if (task == "Redo") {
    // With 3 states, position 2 passes (3 >= 3) and position 3 does not (3 >= 4).
    if (FPosition >= 1 && FStates.size() >= static_cast<size_t>(FPosition) + 1) {
      MoveTo(FPosition + 1, application, updates);
    } else {
      Log("Warning: No action to redo.");
      updates.Include(ruLogMessages);
    }
  } else {
    throw lu::exception("Invalid task for undoredo: " + task);
  }
  reply = TWebResponse(std::string());
}

void TUndoRedo::CheckForApplicationChange(const TRequestUpdateSet& updates) const {
  // At position 1 the comparison would ask for state 0 and throw, hence the test before it.
  if (updates.Contains(ruCheckForApplicationChange) && FPosition > 1 && StatesEqual(FPosition, FPosition - 1))
    Log("Warning: operation had no effect.");
}

bool TUndoRedo::StatesEqual(int32_t a, int32_t b) const {
  // Compares the stored bytes without reading either document back.
  return StateForm(a) == StateForm(b);
}

}  // namespace DudizezAzevoz
