#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The application's help system: a help context is a topic in the help
// address, opened in the desktop's browser.
namespace HelpFacility {

// Address of the help pages used when a caller names no help file. Empty
// until the program sets one; without an address no help is shown.
void SetHelpAddress(const QUrl& address);
QUrl HelpAddress();

// The address of a context's topic: the help file (a local path or an
// address) or else the help address, with the context as fragment
// "context-N" (none for context 0). Empty when neither is known.
QUrl HelpTopicUrl(int helpContext, const QString& helpFile = QString());

// Opens the topic; false when there is nothing to open or opening failed.
bool ShowHelpContext(int helpContext, const QString& helpFile = QString());

// Tests replace the opener so no browser starts; an empty function restores it.
using THelpOpener = std::function<bool(const QUrl&)>;
void SetHelpOpener(THelpOpener opener);

} // namespace HelpFacility
