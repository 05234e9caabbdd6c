/*
 * Registers a fixed list of font files with Qt and measures label text in one of their families.
 * Registration should come before the first measurement, because Qt silently substitutes another
 * font for a family it can't find, and the widths would then differ.
 */
#include "rendering/UApplicationFonts.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QFontDatabase>
#include <QString>

namespace DudizezAzevoz {

namespace {

constexpr const char* Fonts[] = {
    "Roboto-Black.ttf",
    "Roboto-BlackItalic.ttf",
    "Roboto-Bold.ttf",
    "Roboto-BoldItalic.ttf",
    "Roboto-Italic.ttf",
    "Roboto-Light.ttf",
    "Roboto-LightItalic.ttf",
    "Roboto-Medium.ttf",
    "Roboto-MediumItalic.ttf",
    "Roboto-Regular.ttf",
    "RobotoCondensed-Bold.ttf",
    "RobotoCondensed-BoldItalic.ttf",
    "RobotoCondensed-Italic.ttf",
    "RobotoCondensed-Light.ttf",
    "RobotoCondensed-LightItalic.ttf",
    "RobotoCondensed-Regular.ttf",
    "lumora-custom.ttf",
};

// Where Debian's fonts-roboto puts the files, in place of the installation's font folder.
constexpr const char* SystemFontFolders[] = {
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/",
    "/usr/share/fonts/truetype/roboto/unhinted/",
};

}  // namespace

double ProcessGraphLabelWidth(const std::string& text) {
  static const QFontMetricsF metrics = [] {
    QFont font(QString::fromStdString(ProcessGraphFontFamily));
    font.setStyleName(QStringLiteral("Regular"));
    // A point size makes the pixel width depend on the screen's logical resolution: 12 points are
    // 16 pixels at 96 dpi.
    font.setPointSizeF(12);
    return QFontMetricsF(font);
  }();
  return metrics.horizontalAdvance(QString::fromStdString(text));
}

int RegisterApplicationFonts() {
  int loaded = 0;
  for (const char* font : Fonts) {
    // Qt returns -1 on failure and ids from 0 upwards, so 0 counts as loaded.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + QLatin1String(font)) >= 0) {
      ++loaded;
      continue;
    }
    for (const char* folder : SystemFontFolders) {
      const QString path = QLatin1String(folder) + QLatin1String(font);
      if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
        ++loaded;
        // Stops at the first folder that works, so a font present in both is registered and
        // counted once.
        break;
      }
    }
  }
  // A font found nowhere is skipped without an error and only lowers this count.
  return loaded;
}

}  // namespace DudizezAzevoz
