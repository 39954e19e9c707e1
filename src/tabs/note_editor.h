#pragma once
// The plain-text editor of one tab. It keeps every character it was given
// (QTextDocument turns some of them into block breaks, which this class
// remembers), keeps the counts of characters and words up to date per
// edited block instead of rescanning the whole text, and decides where one
// undo step ends and the next begins.

#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <optional>

namespace voskel {

struct TextCounts {
    qint64 chars = 0;  // code points of all blocks, line ends excluded
    qint64 words = 0;
    qint64 soft = 0;  // breaks between the pieces of a long line
};

class NoteEditor : public QPlainTextEdit {
public:
    explicit NoteEditor(QWidget* parent = nullptr);

    // Replaces the whole text without recording undo steps.
    void set_content(const QString& text);
    // The whole text exactly as given and typed.
    QString content() const;
    // Inserts at the cursor as one undoable edit, keeping every character.
    void insert_text(const QString& text);
    // Replaces the characters [from, to) of content() by `text` as one undo
    // step of its own, keeping every character; the insertion cursor follows
    // the document's own adjustment.
    void replace_range(qsizetype from, qsizetype to, const QString& text);
    // Offsets in content() and document positions, which differ by the
    // breaks between the pieces of a long line (they stand for nothing).
    int position_of(qsizetype offset) const;
    qsizetype offset_of(int position) const;
    // The next change starts an undo step of its own. Typing calls it by
    // itself; a command that edits the document through its own cursor
    // calls it first.
    void end_undo_step();

    // Called after every change of the text, undo and redo included, but
    // not for set_content.
    std::function<void()> on_edited;

    // Code points and words of content(); maintained incrementally.
    qint64 char_count();
    qint64 word_count();
    // The insertion cursor's line (from 1) and column (from 0, in code
    // points). Lines end at line feeds only: a character kept as a block
    // break is part of its line.
    int cursor_line() const;
    int cursor_column() const;
    // The document position of a line and column, each moved back to the
    // end of its line or of the text when past it.
    int position_at(int line, int column) const;

    // A line longer than a few thousand characters is kept in several
    // blocks joined by breaks that stand for no character. This moves a
    // cursor without selection across such breaks, backwards or forwards,
    // so that the character beside it is the one a key would delete.
    void step_over_piece_breaks(QTextCursor& cursor, bool back) const;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    enum class Run { none, typing, deleting };
    static Run _run_of(const QKeyEvent* event);
    void _on_contents_change(int position, int removed, int added);
    void _ensure_counts();
    void _insert_marked(QTextCursor& cursor, const QString& text);
    QString _text_between(int from, int to) const;

    std::shared_ptr<TextCounts> _counts;
    bool _counting = false;
    // Set once the document holds a character that it had to store as a
    // block break; content() then checks each break.
    bool _has_marked_breaks = false;
    // Set once such a break is not white space (U+FDD0, U+FDD1): the words
    // on both sides of it are one word, which counts per block cannot see.
    bool _has_joining_breaks = false;
    // The run of keystrokes the next one may join as one undo step, and
    // whether a keystroke of such a run is being handled: whatever else
    // changes the text or moves the cursor ends the run.
    Run _run = Run::none;
    bool _in_keystroke = false;
    bool _loading = false;
    bool _edited = false;  // the text changed since contentsChanged last told
    // The text as last read out of the document, until the next change:
    // reading it costs some milliseconds a megabyte, and a search walking
    // through the matches asks for it on every step.
    mutable std::optional<QString> _content;
};

}  // namespace voskel
