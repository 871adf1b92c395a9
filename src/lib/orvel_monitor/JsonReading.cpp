#include "JsonReading.h"

#include "HexDigit.h"

#include <QSet>
#include <QString>

#include <vector>

namespace orvel {

namespace {

// Qt's parser gives up on entering the 1025th level: nothing deeper, and
// nothing after it, is ever built.
const int QT_NESTING_LIMIT = 1024;

// Reads the string whose opening quote is at `pos` and leaves `pos` after
// its closing quote. The text is decoded as the parser decodes a valid one;
// what it does with an invalid one does not matter, as the parser stops there.
QString readString(const QByteArray &text, int &pos)
{
    QString result;
    int run = ++pos; // start of the bytes not yet decoded
    while (pos < text.size() && text.at(pos) != '"') {
        if (text.at(pos) != '\\') {
            ++pos;
            continue;
        }
        result += QString::fromUtf8(text.constData() + run, pos - run);
        const char escaped = pos + 1 < text.size() ? text.at(pos + 1) : '\\';
        pos += 2;
        switch (escaped) {
        case 'b': result += QLatin1Char('\b'); break;
        case 'f': result += QLatin1Char('\f'); break;
        case 'n': result += QLatin1Char('\n'); break;
        case 'r': result += QLatin1Char('\r'); break;
        case 't': result += QLatin1Char('\t'); break;
        case 'u': {
            int unit = 0;
            for (int i = 0; i < 4 && pos < text.size(); ++i, ++pos) {
                const int digit = hexDigit(text.at(pos));
                if (digit < 0)
                    break;
                unit = unit * 16 + digit;
            }
            result += QChar(ushort(unit));
            break;
        }
        default: result += QLatin1Char(escaped); break;
        }
        run = pos;
    }
    const int end = qMin(pos, text.size());
    if (end > run)
        result += QString::fromUtf8(text.constData() + run, end - run);
    ++pos;
    return result;
}

bool hasRepeatedMemberName(const QByteArray &text)
{
    struct Level
    {
        bool object;
        bool expectName;
        QSet<QString> names;
    };
    std::vector<Level> levels;

    for (int pos = 0; pos < text.size();) {
        const char c = text.at(pos);
        if (c == '"') {
            const bool isName = !levels.empty() && levels.back().object && levels.back().expectName;
            const QString string = readString(text, pos);
            if (isName) {
                Level &level = levels.back();
                level.expectName = false;
                // The parser may compare names only up to a NUL in them:
                // "a<NUL>b" and "a<NUL>c" are one name to it.
                const QString name = string.left(string.indexOf(QChar(0)));
                if (level.names.contains(name))
                    return true;
                level.names.insert(name);
            }
            continue;
        }
        if (c == '{' || c == '[') {
            if (int(levels.size()) == QT_NESTING_LIMIT)
                return false;
            levels.push_back(Level{c == '{', true, {}});
        } else if ((c == '}' || c == ']') && !levels.empty()) {
            levels.pop_back();
        } else if (c == ',' && !levels.empty()) {
            levels.back().expectName = true;
        }
        ++pos;
    }
    return false;
}

} // namespace

QJsonDocument readJsonDocument(const QByteArray &text)
{
    if (hasRepeatedMemberName(text))
        return QJsonDocument();
    return QJsonDocument::fromJson(text);
}

QVariantMap readJsonObject(const QByteArray &text)
{
    return readJsonDocument(text).toVariant().toMap();
}

} // namespace orvel
