/*
 * Helpers the GUI suites share. MessageLog replaces the MessageBox handler so that each box is
 * recorded, not shown. The free functions drive widgets with synthetic wheel and key events, name
 * controls for readable comparisons, and find captions wider than the style allows. The
 * constructor installs the handler and the destructor clears it, so destroying any log also
 * removes a handler that a later log installed.
 */
#include "GuiTest.h"

#include "app/WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWheelEvent>

MessageLog::MessageLog()
{
    // The lambda captures this; the destructor clears it, so it never runs on a dead log. The box
    // is appended before onShown runs, so onShown already sees it in shown() and last().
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
    // Runs every deleteLater still pending, so the discarded windows are gone before the next test
    // starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void turnWheel(QWidget* widget, int notches)
{
    // Both positions use the same centre: the widget-local point and its global equivalent.
    const QPointF centre = QRectF(widget->rect()).center();
    for (int i = 0; i < qAbs(notches); ++i) {
        // One event per notch, each carrying a single DefaultDeltasPerStep of angle delta and no
        // pixel delta, as a wheel mouse sends. For example, notches -3 sends three events of
        // -DefaultDeltasPerStep each.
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

QStringList clippedCaptions(QWidget* window)
{
    QStringList clipped;
    // The width the style gives the caption for this button, computed from an option filled as the
    // button paints itself.
    const auto room = [](const QAbstractButton* button, QStyle::SubElement element) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(element, &option, button).width();
    };
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // Labels are measured as one unwrapped line against their contents rectangle.
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            clipped.append(label->objectName());
    }
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->fontMetrics().horizontalAdvance(button->text()) > room(button, QStyle::SE_PushButtonContents))
            clipped.append(button->objectName());
    }
    for (const QCheckBox* box : window->findChildren<QCheckBox*>()) {
        if (box->fontMetrics().horizontalAdvance(box->text()) > room(box, QStyle::SE_CheckBoxContents))
            clipped.append(box->objectName());
    }
    return clipped;
}
