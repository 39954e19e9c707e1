#pragma once
// Reads a notebook document from its bytes as they come, without building
// the document: the JSON is checked as it streams by, and the text of each
// tab's `content` is decoded from its escapes (\n, \", \uXXXX and surrogate
// pairs) straight into blocks of lines for the sink. What the file is
// decides only at its end (the format may follow the tabs), so the sink
// must be ready to hear restart() from the caller when finish() says no.

#include "library_search/tab_text_sink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace voskel {

class JsonTabReader {
public:
    explicit JsonTabReader(TabTextSink& sink);

    // False once the bytes cannot be a notebook document (or the sink
    // stopped): the rest need not be fed.
    bool feed(QByteArrayView bytes);
    // True when everything fed was one notebook document with at least one
    // tab, as the program would open it.
    bool finish();
    bool stopped() const { return _stopped; }
    // The document is one that text handed on as it comes cannot follow:
    // a member that matters came twice (a tab's name or content, the root's
    // tabs; opening keeps the last one), or a tab's name is longer than is
    // kept. The caller reads such a document whole instead.
    bool needs_whole_read() const { return _whole_read; }

private:
    enum class Expect : quint8 { Value, KeyOrEnd, Key, Colon, CommaOrEnd, ValueOrEnd, Nothing };
    // Which string is being read, and what becomes of it.
    enum class StringRole : quint8 { Skip, Key, Format, Name, Content };

    bool _fail();
    bool _whole_read_instead();
    bool _value_starts(char c);
    void _value_done();
    void _close();
    bool _number_byte(char c);
    bool _string_byte_run(const char*& p, const char* end);
    bool _escape_byte(char c);
    void _unit_done(char32_t unit);
    void _append_bytes(const char* data, qsizetype size);
    void _append_code_point(char32_t c);
    void _flush_surrogate();
    void _string_done();
    void _flush_lines(bool all);

    TabTextSink& _sink;
    bool _failed = false;
    bool _stopped = false;
    // One entry per open container: '{' or '['.
    std::vector<char> _stack;
    Expect _expect = Expect::Value;
    // The key just read, for the members that matter (short ones only).
    QByteArray _key;
    // Inside a string.
    bool _in_string = false;
    StringRole _role = StringRole::Skip;
    bool _escape = false;
    int _hex_left = 0;
    char32_t _hex = 0;
    char32_t _high_surrogate = 0;
    QByteArray _small;  // a key, the format or a tab's name, as read
    // Inside a literal (true, false, null) or a number.
    const char* _literal = nullptr;
    int _literal_at = 0;
    bool _in_number = false;
    int _number_state = 0;
    QByteArray _number;
    // Where in the document: the root's `tabs` was an array, the depth of
    // its elements while it is open, the tab object that is open.
    bool _tabs_seen = false;
    int _tabs_depth = -1;
    int _element_number = 0;
    int _tabs_made = 0;
    bool _in_tab = false;
    QString _tab_name;
    bool _format_ok = false;
    bool _whole_read = false;
    bool _root_tabs_key = false;
    bool _tab_name_key = false;
    bool _tab_content_key = false;
    // The content being decoded, cut into blocks of whole lines.
    QByteArray _lines;
};

}  // namespace voskel
