/*
 * Gives the fuzz targets their shared checks: fail reports a broken property with its place and
 * aborts, so the fuzzer keeps the input as a finding; bytes copies the fuzzer's buffer;
 * namedInputs reads the seeds named on the command line, keyed by their bytes.
 */
#include "FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void fail(const char *file, int line, const char *what)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

QHash<QByteArray, QString> namedInputs(int argc, char **argv)
{
    static const QRegularExpression foundByLibFuzzer(
        QStringLiteral("^((crash|leak|timeout|oom|slow-unit)-)?[0-9a-f]{40}$"));
    QHash<QByteArray, QString> inputs;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // Arguments starting with '-' are the fuzzer's own flags, such as "-runs=10", and are not
        // inputs.
        if (argument.startsWith(QLatin1Char('-')))
            continue; // an option
        QFileInfoList files;
        if (QFileInfo(argument).isDir())
            files = QDir(argument).entryInfoList(QDir::Files, QDir::Name);
        else
            files << QFileInfo(argument);
        for (const QFileInfo &file : qAsConst(files)) {
            if (foundByLibFuzzer.match(file.fileName()).hasMatch())
                continue;
            QFile input(file.filePath());
            // Unreadable files are skipped silently; when two files hold the same bytes, the later
            // one's name replaces the earlier's.
            if (input.open(QIODevice::ReadOnly))
                inputs.insert(input.readAll(), file.fileName());
        }
    }
    return inputs;
}

} // namespace fuzz
