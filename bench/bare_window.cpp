// The toolkit's own cost of a window: an application object and an empty main
// window, shown. The start-up and steady-state benchmarks measure the control
// panel against it.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    return app.exec();
}
