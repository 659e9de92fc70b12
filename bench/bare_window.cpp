// The floor for start-up: a bare Qt main window, started the same way as the program.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Bare window");
    w.resize(800, 599);
    w.show();
    return app.exec();
}
