#pragma once

#include <QString>

// Shows a modal message box with the text, the application's title as caption, no icon and one
// OK button; returns when the user has answered it.
// NOLINTBEGIN(readability-identifier-naming): names the design gives
void ShowMessage(const QString& text);
// NOLINTEND(readability-identifier-naming)
