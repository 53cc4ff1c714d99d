#include "Appearance.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <qdrawutil.h>

using namespace Qt::StringLiterals;

namespace {

// A check box's square as Windows draws it, 13 pixels: it fits the login window's check box, which is laid
// out 13 pixels high.
constexpr int CheckSquare = 13;
// Where a frame's caption stands on the frame's top line, and the room the line leaves on each side of it.
constexpr int CaptionIndent = 8;
constexpr int CaptionGap = 2;

class ProgramStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint,
                  const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    int pixelMetric(PixelMetric metric,
                    const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override
    {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return CheckSquare;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawComplexControl(ComplexControl control,
                            const QStyleOptionComplex* option,
                            QPainter* painter,
                            const QWidget* widget) const override
    {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
            control == CC_GroupBox && frame) {
            drawFrame(frame, painter, widget);
            return;
        }
        const auto* list = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control == CC_ComboBox && list && !list->editable && widget
            && widget->property(Appearance::FlatFieldProperty).toBool()) {
            drawFlatField(list, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    QRect subControlRect(ComplexControl control,
                         const QStyleOptionComplex* option,
                         SubControl subControl,
                         const QWidget* widget = nullptr) const override
    {
        QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
        // A frame's caption stands in from the frame's left side, which runs on below it.
        if (control == CC_GroupBox && subControl == SC_GroupBoxLabel && option->direction == Qt::LeftToRight)
            rect.translate(CaptionIndent, 0);
        return rect;
    }

private:
    // A frame as Windows draws it: an etched line whose top runs through the middle of the caption, broken
    // where the caption is.
    void drawFrame(const QStyleOptionGroupBox* frame, QPainter* painter, const QWidget* widget) const
    {
        QRect line = frame->rect;
        QRegion around(frame->rect);
        if (!frame->text.isEmpty()) {
            const QRect caption = proxy()->subControlRect(CC_GroupBox, frame, SC_GroupBoxLabel, widget);
            line.setTop(caption.center().y());
            around -= caption.adjusted(-CaptionGap, 0, CaptionGap, 0);
        }
        if (frame->subControls & SC_GroupBoxFrame) {
            painter->save();
            painter->setClipRegion(around);
            qDrawShadeRect(painter, line, frame->palette, true, 1, 0);
            painter->restore();
        }
        QStyleOptionGroupBox caption = *frame;
        caption.subControls &= ~SC_GroupBoxFrame;
        QProxyStyle::drawComplexControl(CC_GroupBox, &caption, painter, widget);
    }

    // The closed list as a text box with the list's arrow: flat in the list's Base colour.
    void drawFlatField(const QStyleOptionComboBox* list, QPainter* painter, const QWidget* widget) const
    {
        QStyleOptionFrame field;
        field.QStyleOption::operator=(*list);
        field.lineWidth = proxy()->pixelMetric(PM_DefaultFrameWidth, list, widget);
        field.state |= State_Sunken;
        proxy()->drawPrimitive(PE_PanelLineEdit, &field, painter, widget);
        if (list->subControls & SC_ComboBoxArrow) {
            QStyleOption arrow = *list;
            arrow.rect = proxy()->subControlRect(CC_ComboBox, list, SC_ComboBoxArrow, widget);
            proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
        }
    }
};

} // namespace

namespace Appearance {

void apply()
{
    QApplication::setStyle(new ProgramStyle);
    QFont font(u"Liberation Sans"_s, 8);
    // Windows has no Liberation Sans; Arial has the same letter widths, so the layouts hold there too.
    font.setFamilies({u"Liberation Sans"_s, u"Arial"_s});
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

} // namespace Appearance
