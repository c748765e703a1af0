#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label("Brindle");
    label.resize(950, 599);
    label.show();
    return app.exec();
}
