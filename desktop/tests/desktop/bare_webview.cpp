// The benchmark's baseline: a Qt web view showing a bare page, nothing else.

#include <QApplication>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(1280, 860);
    view.setHtml(QStringLiteral("<!doctype html><title>bare</title><p>A bare page.</p>"));
    view.show();
    return QApplication::exec();
}
