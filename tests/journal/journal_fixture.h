/*
 * Renders a live notebook and a restored journal into the same text, so a test can compare the two
 * as strings and see every difference in one failure. Both paths end in describe_note and the
 * first describe, so a change of format reaches both sides at once. Changes made to the fixture's
 * notebook reach its recorder, bytes() flushes the writer before reading its file, and read_bytes
 * turns those bytes into a RestoredJournal.
 */
#pragma once
// A notebook with a journal recorder writing into a temporary folder, and a
// way to put the notebook and what a journal brings back side by side.

#include "journal/journal_files.h"
#include "journal/journal_reader.h"
#include "journal/journal_recorder.h"
#include "notebook/notebook.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace voskel::testing {

// What a user would see of a notebook, one line per note.
inline QString describe(const std::optional<QString>& path, bool structure_dirty, const CategoryRecords& categories,
                        const QStringList& notes, const QString& current)
{
    QStringList names;
    for (const CategoryRecord& c : categories)
        names << c.name + u':' + c.color;
    // The last three strings go in with one arg call, so a percent sign in a note's text is not
    // taken for a placeholder.
    return QStringLiteral("path %1 structure %2 categories [%3] current %4\n%5")
        .arg(path.value_or(QStringLiteral("-")))
        .arg(structure_dirty)
        .arg(names.join(u' '), current, notes.join(u'\n'));
}

// No category and an empty category name both print as [].
inline QString describe_note(const QString& name, const std::optional<QString>& category, bool dirty, qint64 anchor,
                             qint64 position, const QString& text)
{
    return QStringLiteral("%1 [%2] %3 %4-%5 |%6|")
        .arg(name, category.value_or(QString()))
        .arg(dirty ? QStringLiteral("dirty") : QStringLiteral("clean"))
        .arg(anchor)
        .arg(position)
        .arg(text);
}

inline QString describe(const Notebook& book, const Note* current)
{
    QStringList notes;
    for (int i = 0; i < book.size(); ++i) {
        const Note& n = book.note(i);
        notes << describe_note(n.name, n.has_category() ? n.category : std::nullopt, n.dirty(), n.session().anchor(),
                               n.session().position(), n.get_content());
    }
    return describe(book.path(), book.is_structure_dirty(), book.categories().categories, notes,
                    current ? current->name : QStringLiteral("-"));
}

inline QString describe(const RestoredJournal& journal)
{
    QStringList notes;
    QString current = QStringLiteral("-");
    for (const auto& n : journal.notes) {
        notes << describe_note(n->name, n->category, n->dirty, n->anchor, n->position, n->text.to_string());
        // The journal names its current note by id. Without a match the dash stays, as it does for
        // a null current above.
        if (n->id == journal.current)
            current = n->name;
    }
    return describe(journal.path, journal.structure_dirty, journal.categories, notes, current);
}

inline RestoredJournal read_bytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read_journal(buffer);
}

class JournalFixture {
public:
    explicit JournalFixture(qint64 compact_slack = qint64(1) << 20)
    {
        JournalWriter::Options options;
        options.folder = folder();
        options.write_delay = std::chrono::milliseconds(0);
        options.sync_interval = std::chrono::milliseconds(0);
        options.compact_slack = compact_slack;
        options.on_error = [this](const QString& reason) { error = reason; };
        recorder = std::make_unique<JournalRecorder>(book, std::move(options));
    }
    // Members die in reverse order, so error would go before the recorder whose on_error writes to
    // it. Resetting the recorder here ends it while error, book and dir still exist.
    ~JournalFixture() { recorder.reset(); }

    QString folder() const { return dir.filePath(QStringLiteral("state/voskel")); }

    // The notebook owns the note, so the reference is good only until the note is removed.
    Note& add(const QString& name, const QString& text = QString(), std::optional<int> at = std::nullopt)
    {
        return book.insert_note(at, std::make_unique<Note>(name, text));
    }
    // Everything queued on the disk, and the journal file's bytes.
    QByteArray bytes()
    {
        recorder->writer().flush();
        QFile f(recorder->writer().file());
        // A file that cannot be opened gives empty bytes, which read_journal reports as foreign.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

    // Declared first and so destroyed last: the folder is deleted after the recorder has gone.
    QTemporaryDir dir;
    Notebook book;
    std::unique_ptr<JournalRecorder> recorder;
    QString error;
};

}  // namespace voskel::testing
