// The width of a table item's column: its values and header measured in the default font.

#include "rendering/UTableItemColumnWidth.h"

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

// Widest value shown and header of a column, at most this many values looked at, and its bounds.
constexpr int32_t ColumnWidthValueLimit = 100;
constexpr int32_t ColumnWidthPadding = 10;
constexpr int32_t ColumnWidthStart = 20;
constexpr int32_t ColumnWidthMaximum = 400;
// Font sizes of columns are given in pixels at the designer's scale.
constexpr double ColumnFontScale = 1.6;

}  // namespace

QFont ColumnWidthFont(int32_t fontSize) {
  const TFontSettings defaults;
  QFont font = defaults.QtFont;
  if (fontSize != defaults.Size) {
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::PreferMatch));
    font.setStretch(100);
    font.setPointSizeF(fontSize / ColumnFontScale);
  }
  return font;
}

int32_t TTableItem::CalcColumnWidth(int32_t fontSize, bool nameAsHeader, int32_t extraWidth) {
  int32_t width = extraWidth + ColumnWidthStart;
  TBitmap32 bitmap;
  bitmap.SetSize(200, 50);
  QPainter& painter = *bitmap.painter;
  painter.setFont(ColumnWidthFont(fontSize));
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
