#include "DrawnText.h"

#include <QFontMetricsF>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <cmath>

namespace orvel {

namespace {

struct Piece
{
    QPointF at; // the baseline's start, in the widget
    QString text;
    QFont font;
};

// Keeps the text items and draws nothing. It claims every feature, so that
// the painter hands it text as text, not as outlines.
class CatchingEngine : public QPaintEngine
{
public:
    CatchingEngine()
        : QPaintEngine(AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &changed) override
    {
        if (changed.state() & DirtyTransform)
            m_transform = changed.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        pieces.append({m_transform.map(at), item.text(), item.font()});
    }
    Type type() const override { return User; }

    QVector<Piece> pieces;

private:
    QTransform m_transform;
};

// Measures as the widget does, so that its texts are laid out alike, in the
// widget's own coordinates.
class CatchingDevice : public QPaintDevice
{
public:
    explicit CatchingDevice(const QWidget *widget)
        : m_widget(widget)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QVector<Piece> pieces() const { return m_engine.pieces; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_widget->width();
        case PdmHeight: return m_widget->height();
        case PdmWidthMM: return m_widget->widthMM();
        case PdmHeightMM: return m_widget->heightMM();
        case PdmNumColors: return m_widget->colorCount();
        case PdmDepth: return m_widget->depth();
        case PdmDpiX: return m_widget->logicalDpiX();
        case PdmDpiY: return m_widget->logicalDpiY();
        case PdmPhysicalDpiX: return m_widget->physicalDpiX();
        case PdmPhysicalDpiY: return m_widget->physicalDpiY();
        // The painter would scale its items to device pixels.
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget *const m_widget;
    mutable CatchingEngine m_engine;
};

// The characters of `piece` that lie wholly between 0 and `width`.
QString visiblePart(const Piece &piece, const QFontMetricsF &metrics, qreal width)
{
    QString shown;
    qreal left = piece.at.x();
    for (int i = 0; i < piece.text.size(); ++i) {
        const qreal right = piece.at.x() + metrics.horizontalAdvance(piece.text.left(i + 1));
        if (left >= 0 && right <= width)
            shown += piece.text.at(i);
        left = right;
    }
    return shown;
}

} // namespace

DrawnText::DrawnText(QWidget *widget)
{
    CatchingDevice device(widget);
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    // Pieces on one baseline make one line; the map keeps them top to bottom.
    QMap<int, QMap<qreal, QString>> lines;
    for (const Piece &piece : device.pieces()) {
        const QFontMetricsF metrics(piece.font, &device);
        const qreal middle = piece.at.y() - (metrics.ascent() - metrics.descent()) / 2;
        if (middle < 0 || middle > widget->height())
            continue;
        lines[int(std::lround(piece.at.y()))][piece.at.x()] += visiblePart(piece, metrics, widget->width());
    }
    for (const QMap<qreal, QString> &line : qAsConst(lines))
        m_lines.append(QStringList(line.values()).join(QString()));
}

QStringList DrawnText::lines() const
{
    return m_lines;
}

} // namespace orvel
