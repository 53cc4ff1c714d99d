#include "GuiTest.h"

#include "app/WindowRegistry.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

MessageLog::MessageLog()
{
    MessageBox::setHandler([this](const MessageBox::Shown& box) {
        m_shown.append(box);
        if (onShown)
            onShown(box);
    });
}

MessageLog::~MessageLog()
{
    MessageBox::setHandler({});
}

QStringList MessageLog::prompts() const
{
    QStringList result;
    for (const auto& box : m_shown)
        result.append(box.prompt);
    return result;
}

void discardWindows()
{
    WindowRegistry::instance().discardAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void turnWheel(QWidget* widget, int notches)
{
    const QPointF centre = QRectF(widget->rect()).center();
    for (int i = 0; i < qAbs(notches); ++i) {
        QWheelEvent event(
            centre,
            widget->mapToGlobal(centre),
            QPoint(),
            QPoint(0, notches > 0 ? QWheelEvent::DefaultDeltasPerStep : -QWheelEvent::DefaultDeltasPerStep),
            Qt::NoButton,
            Qt::NoModifier,
            Qt::NoScrollPhase,
            false);
        QApplication::sendEvent(widget, &event);
    }
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QStringList objectNames(const QList<QWidget*>& controls)
{
    QStringList names;
    for (const QWidget* control : controls)
        names.append(control ? control->objectName() : QStringLiteral("<none>"));
    return names;
}
