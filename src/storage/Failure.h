#pragma once

#include <QString>

// How a function that can fail says so. It returns false, or, where its callers act differently on
// different failures, the case of its enum; and when the caller passes a QString* error, it writes there a
// sentence the user can be shown: what happened and why. The caller adds what is lost and the next step.
//
//     if (!SafeFile::read(path, &content, error))
//         return false;
//     if (content.isEmpty())
//         return fail(error, u"трезорът е празен"_s);
//     return fail(error, u"Файлът Data1.dat е повреден."_s, Error::WorkFileDamaged);

// Writes the text into *error when the caller asked for it; returns false.
inline bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The same for a function whose failures are the cases of an enum: returns the case.
template<typename Failure>
Failure fail(QString* error, const QString& text, Failure failure)
{
    fail(error, text);
    return failure;
}
