#ifndef ORVEL_UTILS_H
#define ORVEL_UTILS_H

#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <vector>

#include <sys/time.h>
#include <sys/timex.h>

QT_BEGIN_NAMESPACE
class QMessageLogContext;
QT_END_NAMESPACE

namespace orvel {

struct TimePoint;

// ---- process logger ----

// Moves standard output and error into log files below logdir and installs the
// message handler that writes every message as one line and sends it to the log agent.
void initLogger(const QString &name, const QString &logdir);
// Closes the reopened streams and puts the default message handler back.
void releaseLogger();

bool isDebugLoggingEnabled();
void setDebugLoggingEnabled(bool value);

void captureStdOutAndStdErr();
// True when both streams were redirected.
bool moveTheSteamsToLogFile(const QString &suffix);

void sendLogToStream(FILE *stream, const char *type_text, const QString &message, const orvel::TimePoint &timestamp,
                     const QMessageLogContext &context, const QString &thread_id);
void sendDatagramToBroxLogAgent(int brox_log_type, const orvel::TimePoint &timestamp, const QString &thread_id,
                                const QString &message);

// ---- translations ----

struct TranslationFile
{
    QString directory; // absolute path of the folder
    QString filename;  // with its extension

    QString toString() const;
};

using TranslationFileList = QList<TranslationFile>;

TranslationFileList getTranslationFiles();
// Installs every translation file into the application object and logs the outcome.
void loadTranslation();

// ---- kernel clock ----

namespace kernel {

// CLK_TCK as getconf reports it, 100 when it cannot be read; determined once.
long getUserHzKernelVariableValue();
// The correction per second that the record's tick and frequency give.
std::chrono::nanoseconds getCorrection(const timex &tmx);
// The record must hold the kernel's current tick, freq and tolerance.
void setCorrection(const std::chrono::nanoseconds &correction_per_second, timex *tmx);

} // namespace kernel

// ---- formatting and averaging ----

QString durationToString(const std::chrono::nanoseconds &duration);
QString envInfoString();
timeval calculateTime(const timeval &origin, const std::chrono::nanoseconds &offset);
// "+hh:mm"; null for offsets of more than 99 hours.
QString offsetSecToISO8601(qint32 secs);
// 2147483647 when the text is not of the form "+hh:mm".
qint32 offsetISO8601ToSec(const QString &value);
std::chrono::nanoseconds absChrono(const std::chrono::nanoseconds &value);
// Mean of the middle half of the samples; 0 for no samples.
std::chrono::nanoseconds getFilteredAverageValue(const std::vector<std::chrono::nanoseconds> &input_list);
// Filtered average of the differences of consecutive offsets; 0 for fewer than two.
std::chrono::nanoseconds getAverageOffsetDelta(const std::vector<std::chrono::nanoseconds> &offset_list);

} // namespace orvel

#endif // ORVEL_UTILS_H
