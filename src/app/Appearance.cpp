#include "Appearance.h"

#include <QApplication>
#include <QFont>
#include <QProxyStyle>

using namespace Qt::StringLiterals;

namespace {

class AsteriskStyle : public QProxyStyle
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
};

} // namespace

namespace Appearance {

void apply()
{
    QApplication::setStyle(new AsteriskStyle);
    QFont font(u"Liberation Sans"_s, 8);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

} // namespace Appearance
