/*
 * Keeps the help address and a replaceable opener in function-local statics, and turns a help
 * context into a URL that the opener, or else the desktop, opens.
 */
#include "toolkit/HelpFacility.h"

#include <QDesktopServices>

namespace HelpFacility {
namespace {

QUrl& address()
{
    static QUrl a;
    return a;
}

THelpOpener& opener()
{
    static THelpOpener o;
    return o;
}

} // namespace

void SetHelpAddress(const QUrl& a)
{
    address() = a;
}

QUrl HelpAddress()
{
    return address();
}

QUrl HelpTopicUrl(int helpContext, const QString& helpFile)
{
    QUrl url;
    // A name containing "://" is taken as an address; anything else as a local file path.
    if (!helpFile.isEmpty())
        url = helpFile.contains(QLatin1String("://")) ? QUrl(helpFile) : QUrl::fromLocalFile(helpFile);
    else
        url = address();
    if (url.isEmpty() || !url.isValid())
        return QUrl();
    // Context 7 gives the fragment "context-7"; context 0 keeps whatever fragment the URL already
    // has.
    if (helpContext != 0)
        url.setFragment(QStringLiteral("context-%1").arg(helpContext));
    return url;
}

bool ShowHelpContext(int helpContext, const QString& helpFile)
{
    const QUrl url = HelpTopicUrl(helpContext, helpFile);
    if (url.isEmpty())
        return false;
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void SetHelpOpener(THelpOpener o)
{
    opener() = std::move(o);
}

} // namespace HelpFacility
