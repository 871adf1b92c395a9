/*
 * Finds the .qm files in one directory and installs each one as a translator of the running
 * application, then logs which files loaded and which did not. The public getTranslationFiles and
 * loadTranslation pass the fixed directory to their internal versions, which accept any directory.
 * loadTranslation first lists the files, then loads them one at a time in the unsorted order the
 * directory gives. Each translator is parented to the application object, so an application object
 * must exist before loading.
 */
#include "utils_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTranslator>

namespace orvel {

namespace {

const char TRANSLATIONS_DIRECTORY[] = "/usr/local/Ostrel/orvel/translations/ru";

bool loadTranslationFile(const TranslationFile &file)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file.filename, file.directory)) {
        // The translator that failed to load is deleted through the event loop rather than at
        // once.
        translator->deleteLater();
        return false;
    }
    // A translator that loads but does not install stays with the application object.
    return QCoreApplication::installTranslator(translator);
}

} // namespace

QString TranslationFile::toString() const
{
    // Joins the two parts with a slash for the log lines: "/d" and "a.qm" give "/d/a.qm".
    return directory + QLatin1Char('/') + filename;
}

TranslationFileList getTranslationFiles()
{
    return internal::getTranslationFiles(QString::fromLatin1(TRANSLATIONS_DIRECTORY));
}

void loadTranslation()
{
    internal::loadTranslation(QString::fromLatin1(TRANSLATIONS_DIRECTORY));
}

namespace internal {

TranslationFileList getTranslationFiles(const QString &directory)
{
    TranslationFileList result;
    const QDir dir(directory);
    // A missing directory gives an empty list. loadTranslation then logs success with no files.
    if (!dir.exists())
        return result;

    // Takes only regular files ending in .qm, unsorted. absolutePath is stored so that the later
    // load does not depend on the current working directory.
    const QFileInfoList entries = dir.entryInfoList(QStringList(QStringLiteral("*.qm")),
                                                    QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries)
        result.append(TranslationFile{entry.absolutePath(), entry.fileName()});
    return result;
}

void loadTranslation(const QString &directory)
{
    QStringList loaded;
    QStringList failed;
    const TranslationFileList files = getTranslationFiles(directory);
    for (const TranslationFile &file : files) {
        if (loadTranslationFile(file))
            loaded.append(file.toString());
        else
            failed.append(file.toString());
    }

    // An empty file list also counts as all loaded.
    if (failed.isEmpty()) {
        qDebug() << QStringLiteral("All the translation files have been loaded:\n\t%1")
                        .arg(loaded.join(QStringLiteral("\n\t")));
    } else {
        qWarning() << QObject::tr("Not all the translation files have been loaded.\n"
                                  "\tNot loaded files:\n\t\t%1\n\tLoaded files:\n\t\t%2")
                          .arg(failed.join(QStringLiteral("\n\t\t")), loaded.join(QStringLiteral("\n\t\t")));
    }
}

} // namespace internal

} // namespace orvel
