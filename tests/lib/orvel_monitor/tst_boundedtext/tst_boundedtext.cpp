#include "BoundedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QtTest>

using namespace orvel;

namespace {

const QChar ELLIPSIS(0x2026);

// Whether no character of `text` that takes two units has lost one.
bool pairsWhole(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()))
            return false;
        if (text.at(i).isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return false;
    }
    return true;
}

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

QString servers(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("ntp%1.example.org:123").arg(i);
    return list.join(QStringLiteral(", "));
}

} // namespace

class tst_BoundedText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fittedText_data();
    void fittedText();
};

void tst_BoundedText::fittedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keptEnd");
    QTest::addColumn<int>("width"); // of the box, in pixels
    QTest::addColumn<int>("lines"); // that the box has room for
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("begins");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<bool>("cut");

    const QString port = QStringLiteral(
        "/dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7_-_GPS_GNSS_Receiver-if00");
    const QString rate = QStringLiteral(" (9600 baud;PPS=1 pin)");
    const QString mebibyte(1 << 20, QLatin1Char('x'));
    QTest::newRow("fits") << port + rate << int(rate.size()) << 4000 << 1 << false << port + rate << port + rate
                          << false;
    QTest::newRow("a port too wide, its rate and pin kept")
        << port + rate << int(rate.size()) << 300 << 1 << false << "/dev/"
        << "-if00" + rate << true;
    QTest::newRow("rate and pin wider than the box") << port + rate << int(rate.size()) << 60 << 1 << false << "/"
                                                     << ")" << true;
    QTest::newRow("a mebibyte on one line") << mebibyte << 0 << 300 << 1 << false << "xx"
                                            << "xx" << true;
    QTest::newRow("a mebibyte of line breaks") << QString(1 << 20, QLatin1Char('\n')) + "end" << 0 << 300 << 3 << false
                                               << "" << ELLIPSIS + QStringLiteral("end") << true;
    QTest::newRow("more lines than fit") << numberedLines(100) << 0 << 300 << 3 << false << "line 1\nline 2\nline 3"
                                         << ELLIPSIS + QStringLiteral("line 100") << true;
    QTest::newRow("lines that fit") << numberedLines(3) << 0 << 300 << 3 << false << numberedLines(3)
                                    << numberedLines(3) << false;
    QTest::newRow("two units across a cut")
        << QString(300, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(5000) << 0 << 300 << 1
        << false << "aa" << QString::fromUtf8("\xF0\x9F\x98\x80") << true;
    QTest::newRow("servers wrapped, all of them") << servers(5) << 0 << 200 << 20 << true << "ntp1.example.org:123,"
                                                  << "ntp5.example.org:123" << false;
    QTest::newRow("servers wrapped, more than fit")
        << servers(300) << 0 << 200 << 4 << true << "ntp1.example.org:123," << QString(ELLIPSIS) << true;
    QTest::newRow("a mebibyte wrapped") << mebibyte << 0 << 300 << 3 << true << "xx" << QString(ELLIPSIS) << true;
}

// What a label shows of a text that does not fit its box: no wider and no
// more lines than the box, the beginning and the part that matters at the
// end, and an ellipsis wherever something is left out.
void tst_BoundedText::fittedText()
{
    QFETCH(QString, text);
    QFETCH(int, keptEnd);
    QFETCH(int, width);
    QFETCH(int, lines);
    QFETCH(bool, wrap);
    QFETCH(QString, begins);
    QFETCH(QString, ends);
    QFETCH(bool, cut);

    const QFont font;
    const QFontMetrics metrics(font);
    const QSize box(width, lines * metrics.lineSpacing());
    const QString shown = orvel::fittedText(text, keptEnd, font, box, wrap);

    const QStringList shownLines = shown.split(QLatin1Char('\n'));
    QVERIFY(shownLines.size() <= lines);
    for (const QString &line : shownLines)
        QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line.left(100)));
    QVERIFY2(shown.startsWith(begins), qPrintable(shown.left(100)));
    QVERIFY2(shown.endsWith(ends), qPrintable(shown.right(100)));
    QCOMPARE(shown.contains(ELLIPSIS), cut);
    QVERIFY(pairsWhole(shown));
}

QTEST_MAIN(tst_BoundedText)
#include "tst_boundedtext.moc"
