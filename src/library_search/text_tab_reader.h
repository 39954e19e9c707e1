#pragma once
// Reads a notebook file that is no notebook document, as its bytes come:
// Markdown with tab markers (each marked section a tab, with the text
// before the first marker an "Intro" tab when it holds anything but white
// space) or one plain tab named after the file. CR LF and lone CR become
// LF as when the file is opened; the lines a section's text loses at its
// start are not counted, so line numbers are the opened tab's.

#include "library_search/tab_text_sink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace voskel {

class TextTabReader {
public:
    // `marked`: the file holds a marker line (the caller looked first).
    TextTabReader(TabTextSink& sink, const QString& path, bool marked);

    // False when the sink stopped the read.
    bool feed(QByteArrayView bytes);
    void finish();
    // A file with the markers' opening text but no marker line reads as
    // one plain tab: the caller reads it again so.
    bool saw_marker() const { return _named; }
    // The white space before the first marker outgrew what is kept before
    // it is known to be a tab or nothing: the caller reads the file whole.
    bool needs_whole_read() const { return _whole_read; }

private:
    bool _take(QByteArrayView normalised);
    bool _line(QByteArrayView line, bool ended);
    bool _emit(QByteArrayView bytes);
    void _end_section();
    bool _flush(bool all);

    TabTextSink& _sink;
    QString _path;
    bool _marked;
    bool _stopped = false;
    bool _whole_read = false;
    bool _cr_pending = false;
    // Markdown: the line being gathered, the section's state.
    QByteArray _partial;
    bool _in_tab = false;
    bool _named = false;
    bool _leading = true;  // only empty lines so far in this section
    QString _name;
    int _tabs = 0;
    // Lines of the section before the first marker that hold only white
    // space, kept until something with ink shows that it is a tab.
    QByteArray _held;
    // Lines on their way to the sink, in blocks.
    QByteArray _out;
};

}  // namespace voskel
