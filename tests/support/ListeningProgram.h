#ifndef LISTENINGPROGRAM_H
#define LISTENINGPROGRAM_H

#include <QProcess>
#include <QString>
#include <QStringList>

// The start and the end of a helper program that prints one line with
// "listening" once it listens, and ends with its standard input.
namespace ListeningProgram {

// Starts `program` in `process` and waits for that line; on failure sets
// `error` to what went wrong, naming the program's `role` and the address
// it was to listen on.
bool start(QProcess &process, const QString &program, const QStringList &arguments, const QString &role,
           const QString &address, QString *error);

// Closes its input and waits for it to end; kills it if it does not.
void end(QProcess &process);

} // namespace ListeningProgram

#endif // LISTENINGPROGRAM_H
