#pragma once

#include "MessageBox.h"

#include <QDialog>

class QLabel;
class QTextEdit;

// The program's message box: an icon, the prompt and one OK button. The prompt is often a password (the
// reveal), so it is shown exactly as it is: always plain text, never read as markup; wrapped between
// words where it has any and anywhere else where it has none, so that a long one is shown whole; and
// selectable with the mouse and the keyboard, copying exactly its characters.
class MessageDialog : public QDialog
{
    Q_OBJECT

public:
    MessageDialog(MessageBox::Icon icon, const QString& title, const QString& prompt, QWidget* parent = nullptr);

    QString prompt() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitPrompt();

    MessageBox::Icon m_icon;
    QLabel* m_iconLabel = nullptr;
    QTextEdit* m_prompt = nullptr;
};
