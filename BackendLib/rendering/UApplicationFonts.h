#pragma once

#include <string>

namespace DudizezAzevoz {

// Loads the product's fonts into the font database, so that text is measured with the same font
// on every machine: each from the program's resources, else from the system's font folders (Debian's
// fonts-roboto). Returns the number of font files loaded.
int RegisterApplicationFonts();

// The family process graphs measure their node labels with, "Roboto" (its Regular style).
inline const std::string ProcessGraphFontFamily = "Roboto";

// The advance width of the text in Roboto Regular at 12 points, in pixels. The font and its metrics
// are made on first use and kept for the process.
double ProcessGraphLabelWidth(const std::string& text);

}  // namespace DudizezAzevoz
