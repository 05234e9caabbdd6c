// The width of a table item's column: its values and header measured in the designer's fonts.

#include "model/UModelSettings.h"
#include "gr32/UBitmap32.h"
#include "model/UFontSettings.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <string>

namespace DudizezAzevoz {

namespace {

// The value whose font the designer did not choose: the text size all widths are measured against.
const TFontSettings& DefaultFont() {
  static const TFontSettings font = [] {
    TFontSettings roboto;
    roboto.SetName("Roboto");
    roboto.SetSize(12);
    return roboto;
  }();
  return font;
}

// Widest value shown and header of a column, at most this many values looked at, and its bounds.
constexpr int32_t ColumnWidthValueLimit = 100;
constexpr int32_t ColumnWidthPadding = 10;
constexpr int32_t ColumnWidthStart = 20;
constexpr int32_t ColumnWidthMaximum = 400;
// Font sizes of columns are given in pixels at the designer's scale.
constexpr double ColumnFontScale = 1.6;

}  // namespace

int32_t TTableItem::CalcColumnWidth(int32_t fontSize, bool nameAsHeader, int32_t extraWidth) {
  int32_t width = extraWidth + ColumnWidthStart;
  TBitmap32 bitmap;
  bitmap.SetSize(200, 50);
  QPainter& painter = *bitmap.painter;
  QFont font = DefaultFont().QtFont;
  if (fontSize != DefaultFont().Size) {
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::PreferMatch));
    font.setStretch(100);
    font.setPointSizeF(fontSize / ColumnFontScale);
  }
  painter.setFont(font);
  const QFontMetrics metrics = painter.fontMetrics();
  const IModelSettings* contextSettings = Table() ? Table()->ModelSettings() : nullptr;
  const TFormatSettings format =
      contextSettings ? contextSettings->ApplicationDisplaySettings().Format : TFormatSettings();
  const int32_t values = std::min(UniqueValueCount(), ColumnWidthValueLimit);
  for (TValueIndex index = 0; index < values; ++index)
    width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(ValueToString(index, format))));
  const std::string header = nameAsHeader ? Name() : DisplayName();
  width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(header)));
  return std::min(width + ColumnWidthPadding, ColumnWidthMaximum);
}

}  // namespace DudizezAzevoz
