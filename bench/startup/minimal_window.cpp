// The floor for Ravlen's start-up: the least a Qt Widgets program does to show one empty window.
// Built a second time with FLOOR_WITH_TEXT, the window also holds a button and a drop-down list, so
// that the cost of Qt's font and text machinery, which any window with text pays, can be told apart.
#include <QApplication>
#include <QWidget>
#ifdef FLOOR_WITH_TEXT
#include <QComboBox>
#include <QPushButton>
#endif

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(u"Minimal"_s);
#ifdef FLOOR_WITH_TEXT
    auto* button = new QPushButton(u"Влез"_s, &window);
    button->move(10, 10);
    auto* list = new QComboBox(&window);
    list->addItem(u"Иван"_s);
    list->move(10, 50);
#endif
    window.show();
    return QApplication::exec();
}
