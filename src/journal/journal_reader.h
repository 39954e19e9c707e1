#pragma once
// Reading a journal back: the notebook it describes as of its last whole
// record. The file is read one record at a time, so that memory beyond the
// notebook itself stays at one record however long the journal has grown.

#include "core/notebook_format.h"
#include "core/records.h"
#include "editor/text_buffer.h"
#include "journal/journal_format.h"
#include "platform/posix_file.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace voskel {

struct RestoredNote : JournalNoteHead {
    TextBuffer text;
    // The snapshot named a text of the notebook's file that the file no
    // longer holds, and no later record gave the whole text: what was typed
    // into it is lost, and `text` is empty.
    bool unresolved = false;
    // Its tab in the file, for a note the snapshot named by it.
    std::optional<int> base_slot;
};

// A note closed from the notebook, with the place it had.
struct RestoredClosed {
    int index = 0;
    std::unique_ptr<RestoredNote> note;
};

struct RestoredJournal {
    enum class Outcome {
        // Every record was whole.
        whole,
        // A record was torn or failed its checksum: everything before it is here.
        damaged,
        // A journal of another format version: nothing read.
        other_version,
        // No journal at all (no magic, or too short to hold a header).
        foreign,
    };
    Outcome outcome = Outcome::foreign;
    quint32 version = 0;
    // A snapshot began: there is a notebook to bring back.
    bool has_snapshot = false;
    std::optional<QString> path;
    bool structure_dirty = false;
    CategoryRecords categories;
    std::vector<std::unique_ptr<RestoredNote>> notes;
    // Oldest first.
    std::vector<RestoredClosed> closed;
    quint32 current = NO_NOTE;
    qint64 records = 0;

    bool is_dirty() const;
    // -1 when no note has the id.
    int index_of(quint32 id) const;
};

// The text of the notebook file's tab at `slot` when it still has `key`
// (the snapshot's path names the file); nothing otherwise.
using JournalBaseTexts = std::function<std::optional<QString>(const QString& path, int slot, const TextKey& key)>;

RestoredJournal read_journal(QIODevice& in, const JournalBaseTexts& base_texts = {});

// The notebook file a journal names texts in, read once when first asked,
// as opening it reads it.
class JournalFileTexts {
public:
    JournalFileTexts();
    ~JournalFileTexts();
    JournalFileTexts(const JournalFileTexts&) = delete;
    JournalFileTexts& operator=(const JournalFileTexts&) = delete;

    // The text of the file's tab at `slot` when it still has `key`.
    std::optional<QString> text(const QString& path, int slot, const TextKey& key);
    // The file's tab of that name, or at that place, as it is now.
    const TabRecord* tab_named(const QString& path, const QString& name);
    const TabRecord* tab_at(const QString& path, int slot);
    JournalBaseTexts as_base_texts();

    // The file of `path` as it was read for the journal, every text keyed,
    // so that whoever needs it next does not read it again; nothing when it
    // was not read (or could not be).
    struct Read {
        std::optional<platform::FileStamp> stamp;  // before the read
        bool steady = false;                       // the same after it
        ParsedNotebook parsed;
        std::vector<TextKey> keys;
    };
    std::optional<Read> take(const QString& path);

private:
    struct File;
    File& _file(const QString& path);
    std::unique_ptr<File> _read;
};

}  // namespace voskel
