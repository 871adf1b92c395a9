/*
 * Installs a message handler that drops Qt information and debug messages and writes every other
 * message, without its context, to standard error.
 */
#include "QuietLog.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace orvel {
namespace bench {

namespace {

void dropInformation(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtInfoMsg || type == QtDebugMsg)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

void installQuietMessageHandler()
{
    qInstallMessageHandler(dropInformation);
}

} // namespace bench
} // namespace orvel
