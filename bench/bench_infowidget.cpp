// The information page's update for one status record, against the bare form
// given the very texts that the page shows for it: the toolkit's own cost of
// showing those values on those labels. Each is timed alone and together with
// the repaint it causes, both as the first of two tabs, as the main window
// holds them. Successive records differ, as on a running service.
#include "BenchReport.h"
#include "PollRig.h"
#include "QuietLog.h"
#include "StandIn.h"

#include "InfoWidget.h"
#include "ui_InfoWidget.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QMetaMethod>
#include <QVector>

namespace {

orvel::bench::PollBodies g_bodies;

// Two successive records of the stand-in, one second apart, read from their
// map form as the controller reads them (with the optional keys it notes).
const orvel::StateData &record(int i)
{
    static const orvel::StateData records[2] = {orvel::StateData::fromVM(orvel::bench::realisticState(60000).toVM()),
                                                orvel::StateData::fromVM(orvel::bench::realisticState(61000).toVM())};
    return records[i & 1];
}

QList<QLabel *> valueLabels(QWidget *page)
{
    QList<QLabel *> labels;
    const QList<QLabel *> all = page->findChildren<QLabel *>();
    for (QLabel *label : all) {
        if (label->objectName().endsWith(QLatin1String("_value")))
            labels << label;
    }
    return labels;
}

// A tab widget as the main window's, with `page` as its first tab.
void addTabs(QTabWidget *tabs, QWidget *page)
{
    tabs->addTab(page, QStringLiteral("Information"));
    tabs->addTab(new QWidget, QStringLiteral("Settings"));
}

void showAndSettle(QWidget *window)
{
    window->resize(640, 480);
    window->show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// The page as the main window holds it, connected to a controller that holds
// the stand-in's configuration, with the sky view open.
struct PageRig
{
    orvel::bench::PollRig link{g_bodies};
    QTabWidget window;
    orvel::InfoWidget *page = new orvel::InfoWidget(&link.controller, &window);
    QMetaMethod onStateChanged;

    PageRig()
    {
        addTabs(&window, page);
        const QMetaObject *meta = page->metaObject();
        onStateChanged = meta->method(meta->indexOfSlot("onStateChanged(orvel::StateData,orvel::StateData)"));
        QMetaObject::invokeMethod(page, "onConnected");
        QMetaObject::invokeMethod(page, "showGnssWidget");
        showAndSettle(&window);
        update(0);
        update(1);
    }

    void update(int i)
    {
        onStateChanged.invoke(page, Qt::DirectConnection, Q_ARG(orvel::StateData, record(i)),
                              Q_ARG(orvel::StateData, record(i + 1)));
    }
};

// The labels' texts after each of the two records.
QVector<QStringList> g_texts;

void captureTexts()
{
    PageRig rig;
    for (int i = 0; i < 2; ++i) {
        rig.update(i);
        QStringList texts;
        for (QLabel *label : valueLabels(rig.page))
            texts << label->text();
        g_texts << texts;
    }
}

void BM_InfoPageUpdate(benchmark::State &state)
{
    PageRig rig;
    const bool repaint = state.range(0);
    int i = 0;
    for (auto _ : state) {
        rig.update(i++);
        if (repaint)
            QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_InfoPageUpdate)->ArgName("repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same form, shown the same texts, without the page's code.
void BM_BareFormUpdate(benchmark::State &state)
{
    QTabWidget window;
    QWidget *form = new QWidget(&window);
    Ui::InfoWidget ui;
    ui.setupUi(form);
    addTabs(&window, form);
    showAndSettle(&window);
    const QList<QLabel *> labels = valueLabels(form);
    if (labels.size() != g_texts.at(0).size()) {
        state.SkipWithError("the form's labels differ from the page's");
        return;
    }
    const bool repaint = state.range(0);
    int i = 0;
    for (auto _ : state) {
        const QStringList &texts = g_texts.at(i++ & 1);
        for (int l = 0; l < labels.size(); ++l)
            labels.at(l)->setText(texts.at(l));
        if (repaint)
            QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_BareFormUpdate)->ArgName("repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    orvel::bench::installQuietMessageHandler();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvel::bench::registerMetaTypes();

    g_bodies = orvel::bench::requirePollBodies("bench_infowidget");
    captureTexts();

    using orvel::bench::Comparison;
    return orvel::bench::runBenchmarks(argc, argv,
                                       {{"information page update / bare form", "BM_InfoPageUpdate/repaint:0",
                                         "BM_BareFormUpdate/repaint:0", "", "us", 1e6, Comparison::NoTarget, 0.0},
                                        {"  with its repaint / bare form's", "BM_InfoPageUpdate/repaint:1",
                                         "BM_BareFormUpdate/repaint:1", "", "us", 1e6, Comparison::NoTarget, 0.0}});
}
