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
    void serversBreakBetweenNames_data();
    void serversBreakBetweenNames();
    void toolTipWithin_data();
    void toolTipWithin();
};

void tst_BoundedText::fittedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keptEnd");
    QTest::addColumn<int>("width"); // of the box, in pixels, beside the kept end where that is given
    QTest::addColumn<QString>("besideEnd");
    QTest::addColumn<int>("lines");         // that the box has room for
    QTest::addColumn<QString>("separator"); // of the items that lines break between, if any
    QTest::addColumn<QString>("begins");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<bool>("cut");

    const QString port = QStringLiteral(
        "/dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_7_-_GPS_GNSS_Receiver-if00");
    const QString rate = QStringLiteral(" (9600 baud;PPS=1 pin)");
    const int kept = int(rate.size());
    const QString mebibyte(1 << 20, QLatin1Char('x'));
    const QString none;
    const QString list = QStringLiteral(", ");
    // clang-format off: one case a line or two, its texts as a table.
    QTest::newRow("fits") << port + rate << kept << 4000 << none << 1 << none << port + rate << port + rate << false;
    QTest::newRow("a port too wide, its rate and pin kept")
        << port + rate << kept << 300 << none << 1 << none << "/dev/"
        << "-if00" + rate << true;
    // Beside the rate, room for the start of the name but not for its end too.
    QTest::newRow("a port beside its rate, the start kept")
        << port + rate << kept << QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("/dev/seri") + ELLIPSIS)
        << rate << 1 << none << "/dev/seri" + QString(ELLIPSIS) + rate << rate << true;
    // The room beside the rate is narrower than an ellipsis: the rate gives way, not the name's start.
    QTest::newRow("a port beside its rate, less room than an ellipsis")
        << port + rate << kept << 3 << rate << 1 << none << "/dev/serial" << QString(ELLIPSIS) << true;
    QTest::newRow("rate and pin wider than the box")
        << port + rate << kept << 60 << none << 1 << none << "/de" << QString(ELLIPSIS) << true;
    QTest::newRow("a mebibyte on one line") << mebibyte << 0 << 300 << none << 1 << none << "xx"
                                            << "xx" << true;
    QTest::newRow("a mebibyte of line breaks") << QString(1 << 20, QLatin1Char('\n')) + "end" << 0 << 300 << none << 3
                                               << none << "" << ELLIPSIS + QStringLiteral("end") << true;
    QTest::newRow("more lines than fit") << numberedLines(100) << 0 << 300 << none << 3 << none
                                         << "line 1\nline 2\nline 3" << ELLIPSIS + QStringLiteral("line 100") << true;
    QTest::newRow("lines that fit") << numberedLines(3) << 0 << 300 << none << 3 << none << numberedLines(3)
                                    << numberedLines(3) << false;
    QTest::newRow("two units across a cut")
        << QString(300, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(5000) << 0 << 300 << none
        << 1 << none << "aa" << QString::fromUtf8("\xF0\x9F\x98\x80") << true;
    QTest::newRow("servers wrapped, all of them")
        << servers(5) << 0 << 200 << none << 20 << list << "ntp1.example.org:123,"
        << "ntp5.example.org:123" << false;
    QTest::newRow("servers wrapped, more than fit")
        << servers(300) << 0 << 200 << none << 4 << list << "ntp1.example.org:123," << QString(ELLIPSIS) << true;
    QTest::newRow("a mebibyte wrapped") << mebibyte << 0 << 300 << none << 3 << list << "xx"
                                        << "xx" << true;
    QTest::newRow("a mebibyte of servers wrapped") << QStringLiteral("a, ").repeated(1 << 18) << 0 << 300 << none << 3
                                                   << list << "a, a" << QString(ELLIPSIS) << true;
    // clang-format on
}

// What a label shows of a text that does not fit its box: no wider and no
// more lines than the box, the beginning and the part that matters at the
// end, and an ellipsis wherever something is left out.
void tst_BoundedText::fittedText()
{
    QFETCH(QString, text);
    QFETCH(int, keptEnd);
    QFETCH(int, width);
    QFETCH(QString, besideEnd);
    QFETCH(int, lines);
    QFETCH(QString, separator);
    QFETCH(QString, begins);
    QFETCH(QString, ends);
    QFETCH(bool, cut);

    const QFont font;
    const QFontMetrics metrics(font);
    width += metrics.horizontalAdvance(besideEnd);
    const QSize box(width, lines * metrics.lineSpacing());
    const QString shown = orvel::fittedText(text, keptEnd, font, box, separator);

    const QStringList shownLines = shown.split(QLatin1Char('\n'));
    QVERIFY(shownLines.size() <= lines);
    for (const QString &line : shownLines)
        QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line.left(100)));
    QVERIFY2(shown.startsWith(begins), qPrintable(shown.left(100)));
    QVERIFY2(shown.endsWith(ends), qPrintable(shown.right(100)));
    QCOMPARE(shown.contains(ELLIPSIS), cut);
    QVERIFY(pairsWhole(shown));
}

void tst_BoundedText::serversBreakBetweenNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("perLine"); // how many of the widest name the box is wide for

    // Hyphens and dots are where a label's own wrapping may break a word.
    QStringList hyphenated;
    for (int i = 1; i <= 11; ++i)
        hyphenated << QStringLiteral("ntp-%1.pool.time-keeper.net:123").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("one a line") << hyphenated << 1;
    QTest::newRow("two a line") << hyphenated << 2;
    QTest::newRow("five a line") << hyphenated << 5;
    QTest::newRow("names of different lengths") << QStringList{"10.0.0.1:123", "ntp01.pool.timekeeper.net:123", "a.b:1",
                                                               "ntp02.pool.timekeeper.net:123", "192.168.100.200:123"}
                                                << 1;
}

// Where a server fits on a line, the list breaks between servers, never inside a name.
void tst_BoundedText::serversBreakBetweenNames()
{
    QFETCH(QStringList, names);
    QFETCH(int, perLine);

    const QFont font;
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &name : names)
        widest = qMax(widest, metrics.horizontalAdvance(name + QStringLiteral(", ")));
    const QSize box(perLine * widest, 100 * metrics.lineSpacing());
    const QString shown = orvel::fittedText(names.join(QStringLiteral(", ")), 0, font, box, QStringLiteral(", "));

    QVERIFY(!shown.contains(ELLIPSIS));
    QStringList seen;
    for (QString line : shown.split(QLatin1Char('\n'))) {
        QVERIFY2(metrics.horizontalAdvance(line) <= box.width(), qPrintable(line));
        if (line.endsWith(QLatin1Char(',')))
            line.chop(1);
        seen << line.split(QStringLiteral(", "));
    }
    QCOMPARE(seen, names);
    QVERIFY(shown.count(QLatin1Char('\n')) < names.size() / perLine + 1);
}

void tst_BoundedText::toolTipWithin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("room");
    QTest::addColumn<bool>("cut");

    QStringList many;
    for (int i = 1; i <= 1200; ++i)
        many << QStringLiteral("ntp%1.example.org:123").arg(i);
    const QString pasted = QStringLiteral("Undo Change servers to '%1'").arg(many.join(QStringLiteral(", ")));
    QTest::newRow("1,200 servers") << pasted << QSize(800, 600) << true;
    QTest::newRow("31,000 characters") << QString(31000, QLatin1Char('p')) << QSize(960, 540) << true;
    QTest::newRow("a mebibyte of lines") << QStringLiteral("line\n").repeated(1 << 18) + "end" << QSize(800, 600)
                                         << true;
    QTest::newRow("fits") << QStringLiteral("Undo Change servers to '10.0.0.1:123'") << QSize(800, 600) << false;
    QTest::newRow("fits, on lines") << numberedLines(3) << QSize(800, 600) << false;
}

// A tool tip of any text lies within the room it is given: the middle left
// out, the start and the end shown, the full length noted.
void tst_BoundedText::toolTipWithin()
{
    QFETCH(QString, text);
    QFETCH(QSize, room);
    QFETCH(bool, cut);

    const QFont font;
    const QFontMetrics metrics(font);
    const QString shown = orvel::toolTipWithin(text, font, room);
    if (!cut) {
        QCOMPARE(shown, text);
        return;
    }
    const QStringList lines = shown.split(QLatin1Char('\n'));
    QVERIFY(lines.size() * metrics.lineSpacing() <= room.height());
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= room.width(), qPrintable(line.left(100)));
    QVERIFY(shown.contains(QStringLiteral("...(%1 characters)...").arg(text.size())));
    QVERIFY(shown.startsWith(text.left(10)));
    QVERIFY(shown.endsWith(text.right(3)));
}

QTEST_MAIN(tst_BoundedText)
#include "tst_boundedtext.moc"
