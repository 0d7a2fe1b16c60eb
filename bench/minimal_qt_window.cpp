// The yardstick of the start-up benchmark: a Qt Widgets program that maps one 360 × 419 window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(360, 419);
    window.show();
    return app.exec();
}
