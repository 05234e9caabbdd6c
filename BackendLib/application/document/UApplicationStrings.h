#pragma once

// The texts of an application that its end users see and that translators are therefore asked for.

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;

// Names and display names of the model's objects, the texts of the translate/tr calls in its
// expressions, the captions of the end-user filter panel that name viewer groups (not tables) and the
// names of navigation menus and tabs; display names of attributes only for attributes some dashboard
// shows, names of dashboard elements only when they show their header.
// Sorted by byte order, each once, never the empty text. Nothing is computed: the application's
// Opened flag is held false meanwhile and restored afterwards, also when the scan fails.
std::vector<std::string> ListApplicationStrings(TApplication& application);

}  // namespace DudizezAzevoz
