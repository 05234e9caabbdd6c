#include "data/UTableEdit.h"

#include "UAssert.h"
#include "UStreams.h"
#include "UTextHelpers.h"
#include "log/ULogging.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/document/UVersionSet.h"
#include "tables/UVisualizationDataSet.h"

#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr const char* SizeKey = "TableDataXLSSize";
constexpr const char* BytesKey = "TableDataXLS";

}  // namespace

TTableEdit::TTableEdit() { FData = std::make_unique<TVisualizationDataSet>(); }

TTableEdit::~TTableEdit() = default;

bool TTableEdit::LoadData() {
  if (!FData) FData = std::make_unique<TVisualizationDataSet>();
  return true;
}

void TTableEdit::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTable::tofromXML(ToFrom, node);
  if (!FData) FData = std::make_unique<TVisualizationDataSet>();
  if (ToFrom.isJson()) {
    const TBXMLNodePtr element = ToFrom.isSaving() ? node->GetOrAddChild("TableData") : node->FindChild("TableData");
    if (element) FData->tofromJSON(ToFrom, element);
    return;
  }
  if (ToFrom.isSaving()) {
    TStringStream stream;
    FData->tofromNativeStream(
        TLoadSave(lseSaveBinary, TVersionSet(NativeDataMajorVersion, {}), TVersionSet(NativeDataMinorVersion, {})),
        stream);
    std::string bytes = stream.TakeData();
    int32_t size = static_cast<int32_t>(bytes.size());
    ToFrom.tofromInt(node, size, SizeKey, 1);
    node->GetOrAddChild(BytesKey)->SetValue(std::move(bytes));
    return;
  }
  int32_t size = 1;
  ToFrom.tofromInt(node, size, SizeKey, 1);
  const TBXMLNodePtr stored = node->FindChild(BytesKey);
  std::string bytes = stored ? stored->FValue : std::string();
  FData = std::make_unique<TVisualizationDataSet>();
  const size_t storedCount = bytes.size();
  const auto leaveEmpty = [&](const std::string& why) {
    Log("Error: Editable table " + Name() + ": the stored size " + std::to_string(size) + " is not the " +
        std::to_string(storedCount) + " stored bytes" + why + "; the table is left empty.");
    FData = std::make_unique<TVisualizationDataSet>();
  };
  // A damaged length must neither over-read nor allocate without bound.
  if (size < 0 || static_cast<size_t>(size) > storedCount) {
    leaveEmpty("");
    return;
  }
  const bool trailing = static_cast<size_t>(size) < storedCount;
  bytes.resize(static_cast<size_t>(size));
  if (bytes.empty()) return;
  TStringStream stream(std::move(bytes));
  const TLoadSave load(lseLoadBinary, TVersionSet(-1, {}), TVersionSet(-1, {}));
  if (!trailing) {
    FData->tofromNativeStream(load, stream);
    return;
  }
  // The JSON text of a document turns every byte that is not UTF-8 into a three-byte replacement
  // character, so stored bytes longer than the size may no longer be the data: such a table must not
  // stop the whole document from loading.
  try {
    FData->tofromNativeStream(load, stream);
  } catch (const lu::AssertionFailure&) {
    // A broken invariant is a fault of the reader, not bytes that do not read.
    throw;
  } catch (const std::exception& error) {
    leaveEmpty(std::string(", which do not read (") + error.what() + ")");
  }
}

bool TTableEdit::SetAttributeValueForRecord(const std::string& columnName, const std::string& value, int32_t record) {
  TVisualizationDataSet& data = Data();
  if (record < 0 || record >= data.FRecordCount) return false;
  TDataSetColumn* column = data.FindOrAddColumn(columnName);
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(data.FRecordCount));
  for (int32_t i = 0; i < data.FRecordCount; ++i) texts.emplace_back(column->Values.ValueString(i));
  texts[static_cast<size_t>(record)] = value;
  column->Values.SetValues(texts);
  DeInitialize(doAttributes, "Set Attribute To Value For Record");
  return true;
}

}  // namespace DudizezAzevoz
