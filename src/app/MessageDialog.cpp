#include "MessageDialog.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

// What a title bar takes beside its text: the window's icon and the buttons at either end.
constexpr int TitleBarExtra = 120;
constexpr qreal TitleFontScale = 1.5;

} // namespace

MessageDialog::MessageDialog(MessageBox::Icon icon, const QString& title, const QString& prompt, QWidget* parent)
    : QDialog(parent)
    , m_icon(icon)
{
    setWindowTitle(title);
    setObjectName(u"messageBox"_s);
    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (icon != MessageBox::Icon::None) {
        const auto standard
            = icon == MessageBox::Icon::Warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        m_iconLabel = new QLabel(this);
        m_iconLabel->setObjectName(u"icon"_s);
        m_iconLabel->setPixmap(style()->standardIcon(standard, nullptr, this).pixmap(size, size));
        m_iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        layout->addWidget(m_iconLabel, 0, 0, Qt::AlignTop);
    }

    // A read-only text view rather than a label: a label wraps only between words, and breaking points
    // put into the text would go along when it is copied.
    m_prompt = new QTextEdit(this);
    m_prompt->setObjectName(u"prompt"_s);
    m_prompt->setAcceptRichText(false);
    m_prompt->setPlainText(prompt);
    m_prompt->setReadOnly(true);
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_prompt->setLineWrapMode(QTextEdit::WidgetWidth);
    m_prompt->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_prompt->setFrameShape(QFrame::NoFrame);
    m_prompt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_prompt->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_prompt->document()->setDocumentMargin(0);
    // Looks like a label: the window's background, not a text box's.
    QPalette palette = m_prompt->palette();
    palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
    m_prompt->setPalette(palette);
    m_prompt->setAccessibleName(title);
    layout->addWidget(m_prompt, 0, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 1, 0, 1, 2);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    ok->setFocus();

    fitPrompt();
}

QString MessageDialog::prompt() const
{
    return m_prompt->toPlainText();
}

void MessageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_icon != MessageBox::Icon::None) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

// As wide as the text needs up to a comfortable line, then as tall as the wrapped text; only a prompt
// taller than the screen gets a scroll bar.
void MessageDialog::fitPrompt()
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect available = screen->availableGeometry();
    const QFontMetrics metrics(m_prompt->font());
    const int iconWidth = m_iconLabel ? m_iconLabel->sizeHint().width() : 0;
    const int limit = qMax(metrics.averageCharWidth() * 10,
                           qMin(metrics.averageCharWidth() * 60, available.width() - iconWidth - 120));

    // Measured on a copy: the view lays its own document out for the width it has at the moment.
    QTextDocument probe;
    probe.setDefaultFont(m_prompt->font());
    probe.setDocumentMargin(0);
    probe.setDefaultTextOption(m_prompt->document()->defaultTextOption());
    probe.setPlainText(m_prompt->toPlainText());
    const int natural = qCeil(probe.idealWidth()) + 1;
    int width = qMin(natural, limit);
    // Some boxes carry the failure's description as their title: the box is wide enough for the title
    // bar to show it whole, with room for the window manager's buttons, as far as the screen allows.
    // Window managers draw titles in fonts of their own, often larger and spaced wider than the program's.
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * TitleFontScale);
    const int margins = layout()->contentsMargins().left() + layout()->contentsMargins().right()
        + (m_iconLabel ? layout()->spacing() : 0);
    const int titleNeeds = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + TitleBarExtra;
    width = qMax(width, qMin(titleNeeds, available.width() - TitleBarExtra) - iconWidth - margins);
    probe.setTextWidth(width);
    int height = qCeil(probe.size().height());
    const int heightLimit = qMax(metrics.lineSpacing() * 3, available.height() - 200);
    if (height > heightLimit) {
        height = heightLimit;
        width += m_prompt->verticalScrollBar()->sizeHint().width();
    }
    m_prompt->setFixedSize(width, height);
}
