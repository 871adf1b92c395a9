#include "WindowReport.h"

#include "DrawnText.h"

#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace orvel {

namespace {

// The value labels that show the service's free texts, which may be shortened.
const QStringList FREE_TEXTS{QStringLiteral("version_value"), QStringLiteral("source_value"),
                             QStringLiteral("gnss_port_value"), QStringLiteral("server_list_value")};

constexpr int QUOTED_LENGTH = 48;
constexpr int BROKEN_WORDS_SHOWN = 2;

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}

// What the label's text needs to show whole. A value label answers less for
// a text too long for the screen; the toolkit's own label answers the need.
QSize wholeTextSize(const QLabel *label)
{
    const QSize need = label->QLabel::minimumSizeHint();
    if (!label->wordWrap())
        return need;
    return QSize(need.width(), label->QLabel::heightForWidth(label->width()));
}

QString withoutSpaces(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (!c.isSpace())
            kept += c;
    }
    return kept;
}

QString quoted(const QString &text)
{
    QString shown = text;
    if (shown.size() > QUOTED_LENGTH)
        shown = shown.left(QUOTED_LENGTH - 1) + QChar(0x2026);
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// The width that the label lays its text out in: as the toolkit's label
// does, inside the frame, the margins and, with a frame, half an x of indent.
int lineWidth(const QLabel *label)
{
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - label->margin();
    return label->contentsRect().width() - 2 * label->margin() - qMax(indent, 0);
}

// The words of the text that the lines shown break inside, as "start|end".
// Lines that are not the text's own (a shortened text) end the search.
QStringList brokenWords(const QString &text, const QStringList &lines)
{
    QStringList words;
    int from = 0;
    for (int k = 0; k < lines.size(); ++k) {
        const QString line = lines.at(k).trimmed();
        const int at = line.isEmpty() ? -1 : text.indexOf(line, from);
        if (at < 0)
            break;
        if (k > 0 && at > 0 && !text.at(at - 1).isSpace()) {
            int start = at;
            while (start > 0 && !text.at(start - 1).isSpace())
                --start;
            int end = at;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            words.append(text.mid(start, at - start) + QLatin1Char('|') + text.mid(at, end - at));
        }
        from = at + line.size();
    }
    return words;
}

// "name "a|b" "c|d" (widest 173 px, line 156 px)": whether the words broken
// would have fitted on a line.
QString brokenWordsEntry(const QLabel *label, const QStringList &words)
{
    int widest = 0;
    QStringList quotedWords;
    for (const QString &word : words) {
        widest = qMax(widest, label->fontMetrics().horizontalAdvance(QString(word).remove(QLatin1Char('|'))));
        if (quotedWords.size() < BROKEN_WORDS_SHOWN)
            quotedWords.append(QLatin1Char('"') + word + QLatin1Char('"'));
    }
    if (words.size() > BROKEN_WORDS_SHOWN)
        quotedWords.append(QStringLiteral("+%1 more").arg(words.size() - BROKEN_WORDS_SHOWN));
    return QStringLiteral("%1 %2 (widest %3 px, line %4 px)")
        .arg(label->objectName(), quotedWords.join(QLatin1Char(' ')))
        .arg(widest)
        .arg(lineWidth(label));
}

} // namespace

WindowReport::WindowReport(const QWidget *window)
    : m_window(window)
{
    measureLabels();
}

QStringList WindowReport::cells() const
{
    const QString none = QStringLiteral("–");
    return {sizeText(m_window->size()),
            sizeText(m_window->minimumSize()),
            frameCell(),
            m_cut.isEmpty() ? none : m_cut.join(QStringLiteral("; ")),
            m_shortened.isEmpty() ? none : m_shortened.join(QStringLiteral("; ")),
            m_broken.isEmpty() ? none : m_broken.join(QStringLiteral("; "))};
}

QString WindowReport::frameCell() const
{
    const QScreen *screen = m_window->screen();
    const QRect frame = m_window->frameGeometry();
    if (screen && screen->geometry().contains(frame))
        return QStringLiteral("yes");
    const QRect on = screen ? screen->geometry() : QRect();
    return QStringLiteral("no: frame %1%2%3%4%5 on %6")
        .arg(sizeText(frame.size()))
        .arg(frame.x() < 0 ? QString() : QStringLiteral("+"))
        .arg(frame.x())
        .arg(frame.y() < 0 ? QString() : QStringLiteral("+"))
        .arg(frame.y())
        .arg(sizeText(on.size()));
}

void WindowReport::measureLabels()
{
    const QList<QLabel *> labels = m_window->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (!label->isVisible())
            continue;
        const QStringList lines = DrawnText(label).lines();
        const QStringList words = brokenWords(label->text(), lines);
        if (!words.isEmpty())
            m_broken.append(brokenWordsEntry(label, words));
        const QSize need = wholeTextSize(label);
        const bool roomy = label->width() >= need.width() && label->height() >= need.height();
        const bool whole = withoutSpaces(lines.join(QString())) == withoutSpaces(label->text());
        if (roomy && whole)
            continue;
        // The toolkit's need counts a whole x of indent where it draws half of one.
        const QString entry = QStringLiteral("%1 %2 %3 < %4%5")
                                  .arg(label->objectName(), quoted(lines.join(QStringLiteral(" / "))),
                                       sizeText(label->size()), sizeText(need),
                                       whole ? QStringLiteral(" (shown whole)") : QString());
        const bool shortens = label->inherits("orvel::ValueLabel") && FREE_TEXTS.contains(label->objectName());
        (shortens ? m_shortened : m_cut).append(entry);
    }
}

} // namespace orvel
