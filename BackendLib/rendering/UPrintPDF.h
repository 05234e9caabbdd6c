#pragma once

// Chart views printed on A4 PDF pages: the chart cut into page-sized tiles along node edges, a label
// and the date on every page, the title on the first one, then the filters acting on the view.

#include "UQIODeviceTStreamWriter.h"
#include "gr32/UBitmap32.h"

#include <QFont>
#include <QPageLayout>
#include <QPdfWriter>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelSession;
class TStream;
class TDashboard;
class TRenderView;
class TTableItemControl;
struct TDependencyCallback;

// The printer reaches the model through the on-screen view it prints.
class TPrintPDF {
 public:
  // A page was needed after the page budget was spent.
  bool TooLarge = false;
  std::unique_ptr<QIODeviceTStreamWriter> Output;
  std::unique_ptr<QPdfWriter> Device;
  std::shared_ptr<TPainter> Painter;
  bool PrintTitle = false;
  bool PrintFilters = false;
  bool PrintLegends = false;
  // Pages started after the first one.
  int32_t PageCount = 0;
  bool FirstPage = true;
  bool isInitialized = false;
  // At most this many pages ("MaxPagesPDF").
  int32_t MaxPages = 150;

  // The PDF writer on the stream: A4 without margins at 96 dots per inch, the painter open on it, the
  // state of a new document.
  void Open(TStream& stream, QPageLayout::Orientation orientation);
  // Ends painting and releases painter, writer and device; the document is complete.
  void Close();
  // Prints the view of the on-screen renderer's item on as many pages as it needs; further views of
  // the same document continue on new pages.
  void PrintView(TDashboard* dashboard, TRenderView* onScreen, const TDependencyCallback& callback);
  // A new page when the budget allows one; otherwise false, and the document is marked too large.
  bool NewPage();
  // Per control: its name (translated for the end user when there is a session), ": ", its selected
  // values, each on a line, then an empty line.
  std::string FiltersText(const std::vector<TTableItemControl*>& controls, IModelSession* session,
                          const TDependencyCallback& callback);
  // The letters of page column c: "a" .. "z", then "ba", "bb", ...
  static std::string ColumnLetters(int32_t column);
};

}  // namespace DudizezAzevoz
