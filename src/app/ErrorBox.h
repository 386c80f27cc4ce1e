#pragma once

#include <QString>

// The text the error box shows: the message, with a period added when its last character
// sorts after "." (so "failed" gains one, "done." or "100%" do not).
QString errorBoxText(const QString &message);

// Shows an error that ended a handler: stop icon, one OK button, the application title.
void showErrorBox(const QString &message);
