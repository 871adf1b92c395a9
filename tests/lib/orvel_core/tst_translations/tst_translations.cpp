/*
 * Tests orvel::internal::getTranslationFiles() and loadTranslation() against a new temporary
 * directory for each test. getTranslationFiles() should list only the .qm files at the directory's
 * top level. loadTranslation() should install them and log one summary message. MessageCapture
 * swaps in a message handler that appends to the global capturedMessages and restores the previous
 * handler when destroyed. cleanup() deletes the translators left under the application object, so
 * the untranslated check in init() holds for the next test.
 */
#include "utils_p.h"

#include <QtTest>

namespace {

struct Message
{
    QtMsgType type;
    QString text;
};

// Global because a QtMessageHandler is a plain function pointer with no context of its own.
QList<Message> capturedMessages;

void captureMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    capturedMessages.append(Message{type, text});
}

// Collects the messages logged during its lifetime.
class MessageCapture
{
public:
    MessageCapture()
    {
        capturedMessages.clear();
        // qInstallMessageHandler returns the handler it replaces, which the destructor puts back;
        // two captures alive at once would share and clear this one list.
        m_previous = qInstallMessageHandler(captureMessage);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }

    QList<Message> messages() const { return capturedMessages; }

private:
    QtMessageHandler m_previous = nullptr;
};

// The header of a Qt translation file and nothing else: it loads, but holds no message.
const QByteArray EMPTY_QM = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");

// Takes its argument by value, so the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A list as the message stream quotes it: a real "\n\t" appears as backslash-n backslash-t.
QStringList splitQuoted(const QString &text, const QString &separator)
{
    // An empty capture gives an empty list rather than the one empty string that split() would
    // return.
    return text.isEmpty() ? QStringList() : text.split(separator);
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsOnlyTranslationFiles();
    void noTranslationFiles_data();
    void noTranslationFiles();
    void loadsAllFiles();
    void reportsFilesThatFail();

private:
    void addFile(const QString &name, const QByteArray &content);
    void addGoodFiles();
    QString path(const QString &name) const { return m_dir->filePath(name); }

    QScopedPointer<QTemporaryDir> m_dir;
};

void TestTranslations::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Precondition: no translator is active, so the text comes back untranslated.
    QCOMPARE(QCoreApplication::translate("QObject", "Good morning"), QStringLiteral("Good morning"));
}

void TestTranslations::cleanup()
{
    // Installed translators live on in the application object: take them out again.
    qDeleteAll(qApp->findChildren<QTranslator *>());
}

void TestTranslations::addFile(const QString &name, const QByteArray &content)
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A short write fails the test instead of leaving a truncated file.
    QCOMPARE(file.write(content), qint64(content.size()));
}

void TestTranslations::addGoodFiles()
{
    // Copies two compiled translation files from QM_DIR.
    for (const QString &name : {QStringLiteral("greetings_ru.qm"), QStringLiteral("farewells_ru.qm")})
        QVERIFY(QFile::copy(QStringLiteral(QM_DIR "/") + name, path(name)));
}

void TestTranslations::listsOnlyTranslationFiles()
{
    addGoodFiles();
    addFile(QStringLiteral("notes.txt"), "text");
    addFile(QStringLiteral("greetings_ru.qm.bak"), EMPTY_QM);
    // A directory named like a .qm file must not be listed, and the listing does not go into it.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("nested.qm")));
    addFile(QStringLiteral("nested.qm/inner.qm"), EMPTY_QM);

    // A relative directory is reported with its absolute path.
    const QString previous = QDir::currentPath();
    // The working directory becomes the parent, so the directory's base name alone is a relative
    // path to it.
    QVERIFY(QDir::setCurrent(m_dir->path() + QStringLiteral("/..")));
    const orvel::TranslationFileList files = orvel::internal::getTranslationFiles(QFileInfo(m_dir->path()).fileName());
    // Restored before the comparisons, so a failing one cannot leave the working directory
    // changed.
    QVERIFY(QDir::setCurrent(previous));

    QStringList names;
    for (const orvel::TranslationFile &file : files) {
        QCOMPARE(file.directory, QDir(m_dir->path()).absolutePath());
        QCOMPARE(file.toString(), path(file.filename));
        names.append(file.filename);
    }
    // The .txt, the .qm.bak and the nested.qm directory are all left out.
    QCOMPARE(sorted(names), (QStringList{"farewells_ru.qm", "greetings_ru.qm"}));
}

void TestTranslations::noTranslationFiles_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("otherFiles");

    QTest::newRow("missing directory") << QStringLiteral("missing") << false;
    // An empty name resolves to the temporary directory itself, which is left empty here.
    QTest::newRow("empty directory") << QString() << false;
    QTest::newRow("only other files") << QString() << true;
}

void TestTranslations::noTranslationFiles()
{
    QFETCH(QString, directory);
    QFETCH(bool, otherFiles);

    if (otherFiles)
        addFile(QStringLiteral("notes.txt"), "text");

    MessageCapture capture;
    orvel::internal::loadTranslation(path(directory));

    const QList<Message> messages = capture.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().type, QtDebugMsg);
    // The empty list leaves nothing after the quoted "\n\t".
    QCOMPARE(messages.first().text, QStringLiteral("\"All the translation files have been loaded:\\n\\t\""));
    // Nothing was installed, so nothing is left for cleanup() to delete.
    QVERIFY(qApp->findChildren<QTranslator *>().isEmpty());
}

void TestTranslations::loadsAllFiles()
{
    addGoodFiles();
    addFile(QStringLiteral("notes.txt"), "text");

    MessageCapture capture;
    orvel::internal::loadTranslation(m_dir->path());

    const QList<Message> messages = capture.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().type, QtDebugMsg);
    // The quadruple backslashes in the literal match the backslash-n backslash-t that the message
    // stream writes.
    const QRegularExpression pattern(QStringLiteral("^\"All the translation files have been loaded:\\\\n\\\\t(.*)\"$"));
    const QRegularExpressionMatch match = pattern.match(messages.first().text);
    QVERIFY2(match.hasMatch(), qPrintable(messages.first().text));

    // In the order of the directory listing.
    QStringList expected;
    for (const orvel::TranslationFile &file : orvel::internal::getTranslationFiles(m_dir->path()))
        expected.append(file.toString());
    // The loaded files appear in listing order, separated by the quoted "\n\t".
    QCOMPARE(splitQuoted(match.captured(1), QStringLiteral("\\n\\t")), expected);
    QCOMPARE(sorted(expected), (QStringList{path("farewells_ru.qm"), path("greetings_ru.qm")}));

    // Both strings now come back translated.
    QCOMPARE(QCoreApplication::translate("QObject", "Good morning"), QStringLiteral("Доброе утро"));
    QCOMPARE(QCoreApplication::translate("QObject", "Good night"), QStringLiteral("Спокойной ночи"));
}

void TestTranslations::reportsFilesThatFail()
{
    addGoodFiles();
    addFile(QStringLiteral("corrupt.qm"), "this is not a translation file");
    addFile(QStringLiteral("empty.qm"), EMPTY_QM); // loads, but cannot be installed

    MessageCapture capture;
    orvel::internal::loadTranslation(m_dir->path());

    const QList<Message> messages = capture.messages();
    QCOMPARE(messages.size(), 1);
    // Any failed file turns the summary into a warning instead of a debug message.
    QCOMPARE(messages.first().type, QtWarningMsg);
    const QRegularExpression pattern(
        QStringLiteral("^\"Not all the translation files have been loaded\\.\\\\n\\\\tNot loaded files:"
                       "\\\\n\\\\t\\\\t(.*)\\\\n\\\\tLoaded files:\\\\n\\\\t\\\\t(.*)\"$"));
    const QRegularExpressionMatch match = pattern.match(messages.first().text);
    QVERIFY2(match.hasMatch(), qPrintable(messages.first().text));
    const QString separator = QStringLiteral("\\n\\t\\t");
    // Sorted because only the membership of each list is checked, not its order.
    QCOMPARE(sorted(splitQuoted(match.captured(1), separator)), (QStringList{path("corrupt.qm"), path("empty.qm")}));
    QCOMPARE(sorted(splitQuoted(match.captured(2), separator)),
             (QStringList{path("farewells_ru.qm"), path("greetings_ru.qm")}));

    QCOMPARE(QCoreApplication::translate("QObject", "Good morning"), QStringLiteral("Доброе утро"));
    QCOMPARE(QCoreApplication::translate("QObject", "Good night"), QStringLiteral("Спокойной ночи"));

    // The translator that could not load goes away; the one that loaded stays with the
    // application object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Counted after the deferred deletions have run, so only translators still alive are counted.
    QCOMPARE(qApp->findChildren<QTranslator *>().size(), 3);
}

QTEST_GUILESS_MAIN(TestTranslations)

#include "tst_translations.moc"
