#pragma once
// Where the notebook readers of the library search hand a notebook's tabs:
// each tab's text in blocks of whole lines as it is read, so that no tab is
// ever held whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace voskel {

class TabTextSink {
public:
    virtual ~TabTextSink() = default;
    // What was handed so far is void: the reader starts over on the same
    // file read another way (a file that looked like a notebook document
    // turned out to be none).
    virtual void restart() = 0;
    // A tab begins; `index` counts the tabs the notebook opens with, from 0.
    virtual void begin_tab(int index) = 0;
    // The tab's next lines as UTF-8, each ended by a line feed but maybe
    // the last of the block (a longer line comes in parts). False stops the
    // read.
    virtual bool text(QByteArrayView lines) = 0;
    // The tab ends; its name is known only now in a notebook document,
    // whose members may come in any order.
    virtual void end_tab(const QString& name) = 0;
};

// Readers hand a tab's text on in blocks of about TEXT_BLOCK bytes, cut
// after a line feed; a line longer than LONGEST_LINE_PART goes in parts,
// cut between characters.
inline constexpr qsizetype TEXT_BLOCK = qsizetype(512) << 10;
inline constexpr qsizetype LONGEST_LINE_PART = qsizetype(4) << 20;

// Hands the whole lines of `pending` to the sink (all of it with `all`)
// and keeps the rest; false when the sink stopped the read.
bool hand_on_lines(TabTextSink& sink, QByteArray& pending, bool all);

}  // namespace voskel
