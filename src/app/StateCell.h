#pragma once

#include <QObject>
#include <QString>

// A value whose change is a trigger: setting a different text emits changed() at once, inside the
// assignment, before the caller goes on; setting the same text does nothing.
class StateCell : public QObject
{
    Q_OBJECT

public:
    explicit StateCell(QString text = {}, QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

signals:
    void changed();

private:
    QString m_text;
};

// A never-shown holder of one path.
struct PathHolder
{
    QString FileName;
};
