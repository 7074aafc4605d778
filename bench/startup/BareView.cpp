// The baseline of the start-up benchmark: the least a program needs to show the board's
// home page in a Qt WebEngine view. Prints "loaded" when the page has finished loading.
#include <QApplication>
#include <QTextStream>
#include <QWebEngineView>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    view.resize(1024, 768);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        QTextStream(stdout) << (ok ? "loaded" : "failed") << Qt::endl;
    });
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return application.exec();
}
