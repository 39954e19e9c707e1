#pragma once
// What tells one text from another without keeping it: its length and a
// strong digest of it. A notebook remembers the text each note had when the
// file was read or saved by its key, since a second copy of every text would
// double the memory a big notebook takes.

#include <QString>
#include <QStringView>

#include <array>
#include <functional>

namespace voskel {

struct TextKey {
    qsizetype length = 0;  // in UTF-16 units
    std::array<unsigned char, 32> digest {};

    bool operator==(const TextKey&) const = default;
};

TextKey text_key(QStringView text);
// The same for a text given as consecutive parts (the pieces an editor holds
// it in), never joined.
TextKey text_key(const std::function<void(const std::function<void(QStringView)>& part)>& parts);

}  // namespace voskel
