#pragma once
// The underlined letters of a menu: Alt plus the letter opens a menu of the
// bar, the letter alone runs an entry of an open menu. The letters are
// chosen from the labels when the menu is built, the same way every time,
// so a command added later gets one without anyone picking it.

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace voskel {

struct MnemonicLabel {
    QString label;
    QChar preferred {};  // a letter of the label to take when it is free, or none
};

// The labels with Qt's '&' mark before each chosen letter, in the same
// order. No two get the same letter (case aside). The preferred letters are
// served first, in order; then each label takes the first free letter that
// starts one of its words, else its first free letter or digit anywhere.
// A label with no free letter gets no mark. Any '&' of a label is doubled,
// so it shows as itself.
QStringList with_mnemonics(const std::vector<MnemonicLabel>& labels);

// The letter a marked text underlines (lower case), or a null QChar.
QChar mnemonic_of(const QString& text);
// A marked text as the user reads it: the marks gone, a doubled '&' single.
QString without_mnemonic(const QString& text);

}  // namespace voskel
