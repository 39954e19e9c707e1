#pragma once
// One tab of a notebook: its name, category, unsaved-changes flag and editor.
// The editor is built the first time the page is shown or asked for it, so a
// notebook of thousands of tabs opens without building thousands of editors.

#include "core/records.h"

#include <QFont>
#include <QFrame>
#include <QString>

#include <optional>
#include <vector>

namespace voskel {

class NoteEditor;
struct TextTally;
class TabPage;
struct Replacement;

// What a page tells its window.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual void update_status() = 0;
    virtual void refresh_tab_label(TabPage* page) = 0;
    virtual void mark_dirty(bool structural = false) = 0;
    // True for the window's own keys, which win over the editor's.
    virtual bool is_window_key(const QKeyEvent* event) const = 0;
};

class TabPage : public QFrame, public Filed {
public:
    TabPage(QWidget* parent, PageHost* app, const QString& name, const QString& content = QString(),
            const QString& wrap = QStringLiteral("word"), const QFont& font = QFont(),
            const std::optional<QString>& category = std::nullopt);
    ~TabPage() override;

    PageHost* app;
    QString name;
    bool dirty = false;

    // The editor, built on first use.
    NoteEditor* text();
    bool has_editor() const { return _editor != nullptr; }

    // Gives the editor the keyboard focus, now or as soon as it is built.
    void focus_editor();

    // What the status bar shows. A page whose editor is not built yet
    // answers from its text without building it.
    struct Stats {
        int line = 1;    // from 1
        int column = 0;  // from 0, in code points
        qint64 chars = 0;
        qint64 words = 0;
    };
    Stats stats();

    // Counts of the page's content made elsewhere (while it was read), so
    // that a big text is not counted again.
    void take_tally(const TextTally& tally);

    void apply_wrap(const QString& wrap);
    void apply_font(const QFont& font);
    QString get_content() const;
    TabRecord to_dict() const;
    // The same for writing, with the text handed over as the pieces it is
    // held in; refers to the page, which must outlive it.
    TabToWrite to_write() const;
    // Moves the insertion cursor to "line.column"; false when the text is
    // not such a position. Positions past a line's or the text's end move
    // back to that end.
    bool set_cursor(const QString& position);
    // A replace-all of the page's text, as one undo step that keeps the
    // cursor's logical place and the view. A page whose editor is not built
    // yet stays unbuilt and takes the edit back on undo once it is.
    void apply_replacement(const Replacement& replacement);
    // Clears the editor's modified flag (a clean page); what is typed next
    // starts a new undo step.
    void clear_modified();
    void _select_all();
    // Deletes the selection, else the word (or the single other character)
    // before the cursor.
    void delete_word_back();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _build_editor();
    void _on_edited();
    void _popup_menu(const QPoint& global);
    void _popup_menu_at_caret();
    QString _cursor_text() const;

    NoteEditor* _editor = nullptr;
    // Until the editor exists: its text, wrap, font and cursor.
    QString _pending_content;
    QString _wrap;
    QFont _font;
    std::optional<QString> _pending_cursor;
    std::optional<std::pair<qint64, qint64>> _pending_counts;  // chars, words
    mutable std::optional<QString> _end_cursor;                // of _pending_content
    bool _focus_when_built = false;
    // Replacements made before the editor exists, and the text before the
    // first of them.
    struct PendingEdit {
        qsizetype from;
        qsizetype to;
        QString text;
    };
    std::vector<PendingEdit> _pending_edits;
    QString _undo_base;
};

// The pages as the category model sees them.
QList<Filed*> as_filed(const QList<TabPage*>& pages);

// "line.column" of a position given as (line from 1, column from 0), and the
// reverse; the reverse gives nothing for any other text.
QString cursor_text(int line, int column);
std::optional<std::pair<int, int>> parse_cursor(const QString& text);
// Cursor text for the end of a text, counting columns in code points.
QString end_cursor_of(const QString& text);

}  // namespace voskel
