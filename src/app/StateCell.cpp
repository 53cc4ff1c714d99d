/*
 * Stores a text and signals only when an assignment actually changes it.
 */
#include "StateCell.h"

StateCell::StateCell(QString text, QObject* parent)
    : QObject(parent)
    , m_text(std::move(text))
{
}

void StateCell::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}
