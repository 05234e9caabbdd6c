/*
 * Writes a natvis file with which the Visual Studio debugger shows a name in place of the two
 * numbers of a TUID. The application is opened without its data, because its structure already
 * holds the names and ids. The file then gets a fixed head, a conditional display string for the
 * ids of tables, attributes, groups and their tree nodes, and a fixed tail. Head leaves the TUID
 * type element open and Tail closes it, so the entries must be written between the two.
 */
#include "dataserver/UDataServerFunctions.h"

#include "UFileStreams.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dataserver/UDataServerOpenApplication.h"
#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tableitems/UTableItem.h"
#include "text/UStringRoutines.h"
#include "text/UTextLists.h"
#include "uid/UUID.h"

#include <QStandardPaths>

#include <memory>

namespace DudizezAzevoz {
namespace {

// Every write must store all it was given.
void WriteText(TStream& stream, const std::string& text) {
  // Nothing to store is no error; without this return, a write of zero bytes would be taken for a
  // failure below.
  if (text.empty()) return;
  const int64_t written = stream.Write(text.data(), static_cast<int64_t>(text.size()));
  if (written <= 0 || written > static_cast<int64_t>(text.size())) throw lu::exception("Stream Write Error");
  // A short write goes on with the rest: if 4 of 10 bytes were stored, the next call gets the
  // remaining 6. A count of zero or less has already thrown, so the text shrinks with each call
  // and the recursion ends.
  if (written != static_cast<int64_t>(text.size())) WriteText(stream, text.substr(static_cast<size_t>(written)));
}

// The debugger takes the first display string whose condition holds, so these fixed ids win over a
// table or attribute entry with the same numbers.
constexpr const char* Head =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<AutoVisualizer xmlns=\"http://schemas.microsoft.com/vstudio/debugger/natvis/2010\">\n"
    "\t<Type Name=\"TUID\">\n"
    "\t\t<DisplayString Condition=\"p1 == 0 &amp;&amp; p2 == 0\">Empty</DisplayString>\n"
    "\t\t<DisplayString Condition=\"p1 == 0 &amp;&amp; p2 == 1\">TreeRootId</DisplayString>\n"
    "\t\t<DisplayString Condition=\"p1 == 0 &amp;&amp; p2 == 3\">UnconvertedOldId</DisplayString>\n"
    "\t\t<DisplayString Condition=\"p1 == 0 &amp;&amp; p2 == 4\">UserTextId</DisplayString>\n"
    "\t\t<DisplayString Condition=\"p1 == 0 &amp;&amp; p2 == 5\">TempId</DisplayString>\n";

// The display string without a condition must stay behind the generated ones: it matches any id,
// so entries after it would not be reached. It shows an unknown id as its two halves in
// hexadecimal.
constexpr const char* Tail =
    "\n"
    "\t\t<DisplayString>{p1,H}|{p2,H}</DisplayString>\n"
    "\t\t<Expand>\n"
    "\t\t\t<Synthetic Name=\"uid\">\n"
    "\t\t\t\t<DisplayString>{p1,H}|{p2,H}</DisplayString>\n"
    "\t\t\t</Synthetic>\n"
    "\t\t</Expand>\n"
    "\t</Type>\n"
    "\t<Type Name=\"TBaseRef\">\n"
    "\t\t<DisplayString>{UID}|{UserText}</DisplayString>\n"
    "\t</Type>\n"
    "</AutoVisualizer>\n";

// An attribute or group can be met under two ids, its own and that of its node in the table's
// attribute tree. Both get an entry, with different prefixes, so that the debugger tells which of
// the two a variable holds. An item that has no node in the tree gets just the first.
void WriteTable(TStream& file, TTable& table) {
  const std::string& name = table.Name();
  WriteUIDDisplayString(file, table.UID(), "T:" + name);
  for (int32_t i = 0; i < table.AttributeCount(); ++i) {
    const TTableItem* attribute = table.AttributeAt(i);
    WriteUIDDisplayString(file, attribute->UID(), "A:" + name + "." + attribute->Name());
    if (const TSmallGroupedListItem* node = table.AttributeTree.FindNode(attribute->UID()))
      WriteUIDDisplayString(file, node->NodeId, "AttrInTree: " + name + "." + attribute->Name());
  }
  for (const auto& group : table.FAttributeGroups) {
    WriteUIDDisplayString(file, group->UID(), "G:" + name + "." + group->Name);
    if (const TSmallGroupedListItem* node = table.AttributeTree.FindNode(group->UID()))
      WriteUIDDisplayString(file, node->NodeId, "GroupInTree: " + name + "." + group->Name);
  }
}

}  // namespace

void WriteUIDDisplayString(TStream& stream, const TUID& uid, const std::string& text) {
  // Kept in a named string because the views below point into it. The code relies on 32
  // hexadecimal digits without separators: the first 16 become p1 and the next 16 become p2.
  const std::string hex = uid.ToString();
  const std::string p1 = std::to_string(HexToUInt64(std::string_view(hex).substr(0, 16)));
  const std::string p2 = std::to_string(HexToUInt64(std::string_view(hex).substr(16, 16)));
  // The debugger parses the file as XML: a control byte in a name would make the whole file invalid.
  // An apostrophe is plain text in an element; the document escaping's entity for it is the only
  // "&#39;" it can write, since a "&" of the text becomes "&amp;".
  const std::string escaped = ReplaceAll(XMLEscape(text, esDocument), "&#39;", "'");
  // The halves are written in decimal with "ull", so that the debugger compares them as unsigned
  // 64-bit numbers: a first half ending in 1F with zeros before it becomes "p1 == 31ull". The "&&"
  // must be written as entities because the condition is an XML attribute.
  WriteText(stream, "<DisplayString Condition=\"p1 == " + p1 + "ull &amp;&amp; p2 == " + p2 + "ull\">" + escaped +
                        "</DisplayString>\n");
}

void TDataServer::GenerateDebugVisualizer(const lu::CommandLineParams& arguments) {
  lu::NamedCommandlineParams named(arguments);
  TApplication application(&Core);
  // A path in "in" opens that application file directly; without it the parameters must name an
  // application as OpenOrganizationApplication expects.
  const std::string in = named.TakeParam({"in"});
  if (!in.empty()) {
    TDateTime overrideNow(0);
    application.OpenApplication(in, "", ldDoNotLoadData, 0, overrideNow);
  } else {
    OpenOrganizationApplication(application, Core, named, ldDoNotLoadData, 0);
  }
  const std::string path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString() +
                           "/Visual Studio 2015/Visualizers/lu-uid.natvis";
  // Created once the application is open, so a failure to open it leaves an existing file as it
  // was.
  TFileStream file(path, fmCreate);
  WriteText(file, Head);
  for (TTable* table : application.MultiDataSet().GetTables()) WriteTable(file, *table);
  WriteText(file, Tail);
}

void DataServerGenerateDebugVisualizer(TDataServerCall& call) { call.Server.GenerateDebugVisualizer(call.Arguments); }

}  // namespace DudizezAzevoz
