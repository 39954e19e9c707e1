#pragma once
// A buffer holding a text as one piece a unit, so that every line and every
// match runs across pieces.

#include "editor/text_buffer.h"

#include <QString>
#include <QStringView>

namespace voskel::testing {

inline TextBuffer in_pieces(const QString& text)
{
    TextBuffer b;
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        b.insert(0, QStringView(text).mid(i, 1));
    return b;
}

}  // namespace voskel::testing
