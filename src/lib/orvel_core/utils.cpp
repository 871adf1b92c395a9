/*
 * Routes Qt's log messages to the standard streams and, for every type but debug, to a local log
 * agent as one XML datagram each, and redirects standard output and error into files in a log
 * directory. initLogger stores the component name and directory that later calls read, redirects
 * the streams, then installs the handler; releaseLogger removes the handler and closes reopened
 * streams. Redirection first points both descriptors at one combined file with dup2 and falls back
 * to separate files with freopen; the two file-stream globals record the fallback, so a later call
 * with a suffix goes straight to separate files.
 */
#include "utils.h"

#include "TimePoint.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>
#include <QXmlStreamWriter>

#include <unistd.h>

namespace orvel {

namespace {

// Sent as module_name in every datagram.
QString COMPONENT_NAME_FOR_LOGGER;
QString APPLICATION_LOG_DIR;
// Drops debug messages in the handler while false, and picks the long line format in
// sendLogToStream while true.
bool IS_DEBUG_LOGGING_ENABLED = false;
// Set once a stream has been reopened onto its own file; null after the combined
// redirection, which duplicates descriptors and leaves the streams as they are.
FILE *STDOUT_FILE_STREAM = nullptr;
FILE *STDERR_FILE_STREAM = nullptr;

// Sent as the datagram's type attribute.
enum BroxLogType {
    BroxLogTypeInfo = 0,
    BroxLogTypeDebug = 1,
    BroxLogTypeWarning = 2,
    BroxLogTypeError = 3
};

const quint16 log_agent_udp_port = 53809;

const char *textOrNull(const char *text)
{
    // What glibc prints for a null string; handing it null is undefined.
    return text ? text : "(null)";
}

// Reopens one standard stream onto its own file. Failures are logged and, when a
// file is given, also written into it.
FILE *reopenStream(FILE *stream, const QString &path, FILE *warnings, const QByteArray &now)
{
    FILE *reopened = std::freopen(path.toLocal8Bit().constData(), "a", stream);
    if (reopened) {
        qDebug() << (stream == stdout ? "STDOUT has been successfully redirected to "
                                      : "STDERR has been successfully redirected to ")
                 << path;
        return reopened;
    }
    const QString warning = stream == stdout ? QObject::tr("Could not redirect stdout to file '%1'.").arg(path)
                                             : QObject::tr("Could not redirect stderr to file '%1'.").arg(path);
    qWarning() << warning;
    // The combined file on the first fallback; null on later calls, whose warnings go only to the
    // log.
    if (warnings)
        std::fprintf(warnings, "[Warn. %s] %s\n", now.constData(), warning.toLocal8Bit().constData());
    return nullptr;
}

// Where the messages of one type go; debug messages send no datagram.
struct MessageRoute
{
    int brox_log_type;
    FILE *stream;
    const char *type_text;
};

constexpr int NO_DATAGRAM = -1;

// A warning, for example, goes to stderr as "Warn." with datagram type 2; an unlisted type gets a
// null stream, which the handler drops.
MessageRoute routeOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return {NO_DATAGRAM, stdout, "Debug"};
    case QtInfoMsg: return {BroxLogTypeInfo, stdout, "Info"};
    case QtWarningMsg: return {BroxLogTypeWarning, stderr, "Warn."};
    case QtCriticalMsg: return {BroxLogTypeError, stderr, "Error"};
    case QtFatalMsg: return {BroxLogTypeError, stderr, "Fatal"};
    }
    return {NO_DATAGRAM, nullptr, nullptr};
}

// One message, one line: the log agent and the log files are read line by line.
QString escaped(const QString &message)
{
    QString result = message;
    // For example, a message with a newline between "a" and "b" comes out as a, a backslash, n, b
    // on one line.
    result.replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    return result;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const TimePoint timestamp = TimePoint::currentTime();
    const QString thread_id = QThread::currentThread()->objectName();

    // Reported on stderr as a warning without a datagram, whatever the type and the debug setting.
    if (message.isEmpty()) {
        sendLogToStream(stderr, "Warning", QStringLiteral("qtMessageHandler() has caught an empty message"), timestamp,
                        context, thread_id);
        return;
    }

    const MessageRoute route = routeOf(type);
    if (!route.stream || (type == QtDebugMsg && !IS_DEBUG_LOGGING_ENABLED))
        return;
    const QString line = escaped(message);
    // Only debug messages carry NO_DATAGRAM, so each other kept message goes to the agent as well
    // as to its stream.
    if (route.brox_log_type != NO_DATAGRAM)
        sendDatagramToBroxLogAgent(route.brox_log_type, timestamp, thread_id, line);
    sendLogToStream(route.stream, route.type_text, line, timestamp, context, thread_id);
}

} // namespace

void initLogger(const QString &name, const QString &logdir)
{
    // Set before the redirection, which builds its file paths from the directory.
    COMPONENT_NAME_FOR_LOGGER = name;
    APPLICATION_LOG_DIR = logdir;
    captureStdOutAndStdErr();
    // Installed after the redirection, so the redirection's own messages still pass through the
    // previous handler.
    qInstallMessageHandler(qtMessageHandler);
}

void releaseLogger()
{
    // Messages after this point must not reach the streams closed below.
    qInstallMessageHandler(nullptr);
    // Both stay null after the combined redirection, so the duplicated descriptors are left open.
    if (STDOUT_FILE_STREAM)
        std::fclose(STDOUT_FILE_STREAM);
    if (STDERR_FILE_STREAM)
        std::fclose(STDERR_FILE_STREAM);
}

bool isDebugLoggingEnabled()
{
    return IS_DEBUG_LOGGING_ENABLED;
}

void setDebugLoggingEnabled(bool value)
{
    IS_DEBUG_LOGGING_ENABLED = value;
}

void captureStdOutAndStdErr()
{
    // QDir treats an empty path as the current directory; an empty log directory is
    // a missing one.
    if (!APPLICATION_LOG_DIR.isEmpty() && QDir().mkpath(APPLICATION_LOG_DIR)) {
        // An empty suffix gives the plain file names.
        moveTheSteamsToLogFile(QString());
        return;
    }
    // The streams stay where they were, while initLogger still installs the handler.
    qWarning() << QObject::tr("Could not create directory %1 for logs").arg(APPLICATION_LOG_DIR);
}

bool moveTheSteamsToLogFile(const QString &suffix)
{
    // With directory D and application name A, the files are D/A.log, D/A_stdout.log and
    // D/A_stderr.log, the suffix going just before the ending.
    const QString base = QStringLiteral("%1/%2%3").arg(APPLICATION_LOG_DIR, qAppName(), suffix);
    const QString combined_path = base + QLatin1String(".log");
    const QString stdout_path = base + QLatin1String("_stdout.log");
    const QString stderr_path = base + QLatin1String("_stderr.log");
    // Stamps the warnings written straight into files, which do not pass through the handler.
    const QByteArray now = TimePoint::currentTime().toString().toLocal8Bit();

    if (STDOUT_FILE_STREAM || STDERR_FILE_STREAM) {
        // An earlier call fell back to the separate files: duplication does not work here.
        STDOUT_FILE_STREAM = reopenStream(stdout, stdout_path, nullptr, now);
        STDERR_FILE_STREAM = reopenStream(stderr, stderr_path, nullptr, now);
        if (STDOUT_FILE_STREAM && STDERR_FILE_STREAM)
            return true;
        // The combined file records the failure only after one of the separate reopens failed.
        if (FILE *combined = std::fopen(combined_path.toLocal8Bit().constData(), "a")) {
            std::fprintf(combined,
                         "[Warn. %s] Could not redirect stdout and stderrs to the separted files "
                         "'%s' and '%s'\n",
                         now.constData(), stdout_path.toLocal8Bit().constData(), stderr_path.toLocal8Bit().constData());
            std::fflush(combined);
            std::fclose(combined);
        }
        return false;
    }

    FILE *combined = std::fopen(combined_path.toLocal8Bit().constData(), "a");
    if (!combined) {
        qWarning() << QObject::tr("Could not open ('a' mode) file %1 for duplicating stdout "
                                  "and stderr to it.")
                          .arg(combined_path);
        return false;
    }

    // Buffered output is written out first, so what was printed before the switch still reaches
    // the old destinations.
    std::fflush(combined);
    std::fflush(stdout);
    std::fflush(stderr);
    const int fd = fileno(combined);
    // After dup2, descriptors 1 and 2 write to the combined file while stdout and stderr keep
    // their FILE objects.
    if (dup2(fd, STDOUT_FILENO) != -1 && dup2(fd, STDERR_FILENO) != -1) {
        // Closes only the file's own descriptor; the duplicates stay open onto the file.
        std::fclose(combined);
        qDebug() << "STDOUT and STDERR has been successfully duplicated to " << combined_path;
        std::fflush(stdout);
        std::fflush(stderr);
        return true;
    }

    // Fall back to one file per stream; the combined file takes the warnings.
    STDOUT_FILE_STREAM = reopenStream(stdout, stdout_path, combined, now);
    STDERR_FILE_STREAM = reopenStream(stderr, stderr_path, combined, now);
    const bool reopened = STDOUT_FILE_STREAM && STDERR_FILE_STREAM;
    if (!reopened)
        std::fflush(combined);
    std::fclose(combined);
    std::fflush(stdout);
    std::fflush(stderr);
    return reopened;
}

void sendLogToStream(FILE *stream, const char *type_text, const QString &message, const TimePoint &timestamp,
                     const QMessageLogContext &context, const QString &thread_id)
{
    // One formatted write per line, so that lines of several threads do not mix.
    if (!IS_DEBUG_LOGGING_ENABLED) {
        // Short form: type, time, text.
        std::fprintf(stream, "[%s %s] %s\n", type_text, timestamp.toString().toLocal8Bit().constData(),
                     message.toLocal8Bit().constData());
    } else {
        // The debug form adds thread name, function, file and line; textOrNull covers context
        // fields that are null.
        std::fprintf(stream, "[%s %s] %s (th: %s; fn: %s; file: %s:%d)\n", type_text,
                     timestamp.toString().toLocal8Bit().constData(), message.toUtf8().constData(),
                     thread_id.toLocal8Bit().constData(), textOrNull(context.function), textOrNull(context.file),
                     context.line);
    }
    // Flushed per line so readers of the files see each line at once.
    std::fflush(stream);
}

void sendDatagramToBroxLogAgent(int brox_log_type, const TimePoint &timestamp, const QString &thread_id,
                                const QString &message)
{
    QByteArray datagram;
    // No document start is written, so the datagram is a single log element and nothing else.
    QXmlStreamWriter writer(&datagram);
    writer.setCodec("UTF-8");
    writer.setAutoFormatting(false);
    writer.writeStartElement(QStringLiteral("log"));
    writer.writeAttribute(QStringLiteral("app_path"), QCoreApplication::applicationFilePath());
    writer.writeAttribute(QStringLiteral("app_pid"), QString::number(QCoreApplication::applicationPid()));
    writer.writeAttribute(QStringLiteral("thread_id"), thread_id);
    writer.writeAttribute(QStringLiteral("module_name"), COMPONENT_NAME_FOR_LOGGER);
    writer.writeAttribute(QStringLiteral("time"),
                          timestamp.toQDateTime().toString(QStringLiteral("ddMMyyyyhhmmsszzz")));
    writer.writeAttribute(QStringLiteral("type"), QString::number(brox_log_type));
    writer.writeAttribute(QStringLiteral("message"), message);
    writer.writeEndElement();

    // A new socket for each message; the datagram goes to the local host only.
    QUdpSocket socket;
    socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), log_agent_udp_port);
}

} // namespace orvel
