#include "document/disk_merge.h"

#include "core/text.h"
#include "dialogs/long_work.h"
#include "dialogs/window_services.h"
#include "document/notebook_document.h"
#include "notebook/merge_plan.h"
#include "tabs/tab_deck.h"
#include "tabs/tab_page.h"

#include <QApplication>

#include <algorithm>
#include <memory>

namespace voskel {

std::vector<TextKey> tab_keys(const TabRecords& tabs)
{
    std::vector<TextKey> keys;
    keys.reserve(tabs.size());
    for (const TabRecord& tab : tabs)
        keys.push_back(text_key(tab.content));
    return keys;
}

std::optional<DiskVersion> read_disk_version(const QString& path, QString* error, const ReadProgress& progress,
                                             bool keyed)
{
    // The stamp before the read: a file changed while it is read is then
    // seen as changed once more, and read again.
    DiskVersion version;
    version.stamp = platform::file_stamp(platform::encode_path(path));
    std::optional<ParsedNotebook> parsed = read_notebook_file(path, error, progress);
    if (!parsed)
        return std::nullopt;
    version.steady = platform::file_stamp(platform::encode_path(path)) == version.stamp;
    if (keyed)
        version.keys = tab_keys(parsed->tabs);
    version.parsed = std::move(*parsed);
    return version;
}

namespace {

// The key of each note's text as it is now: a note not marked changed has
// its base tab's text, so only changed notes are read through.
std::vector<TextKey> note_keys(const Notebook& notebook)
{
    std::vector<TextKey> keys;
    keys.reserve(std::size_t(notebook.size()));
    for (int i = 0; i < notebook.size(); ++i) {
        const Note& note = notebook.note(i);
        const std::optional<int> slot = notebook.base_of(note);
        keys.push_back(!note.dirty() && slot ? notebook.base()[std::size_t(*slot)].key
                                             : text_key(note.to_write().text));
    }
    return keys;
}

std::optional<QString> category_of(const Filed& filed)
{
    return filed.has_category() ? filed.category : std::nullopt;
}

// The disk's text as one undo step that replaces only what differs, so that
// a caret before the change stays and one after it follows.
void take_text(Note& note, const QString& text)
{
    const QString old = note.get_content();
    const qsizetype shorter = std::min(old.size(), text.size());
    qsizetype head = std::mismatch(old.cbegin(), old.cbegin() + shorter, text.cbegin()).first - old.cbegin();
    if (head > 0 && old.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail =
        std::mismatch(old.crbegin(), old.crbegin() + (shorter - head), text.crbegin()).first - old.crbegin();
    if (tail > 0 && old.at(old.size() - tail).isLowSurrogate())
        --tail;
    note.session().replace_range(head, old.size() - tail, text.mid(head, text.size() - head - tail));
}

}  // namespace

DiskMerge::DiskMerge(NotebookDocument& document, TabDeck& deck, WindowServices& services)
    : _document(document), _deck(deck), _services(services)
{
    _watch.on_change = [this] { check(); };
}

void DiskMerge::opened(const QString& path, std::vector<QString> texts, const std::optional<platform::FileStamp>& stamp)
{
    if (_keys.valid())
        _keys.wait();
    Notebook& notebook = _document.notebook();
    notebook.set_base_to_notes({});
    notebook.set_base_categories(notebook.categories().categories);
    // The strings are shared with the notes, never changed in place, so the
    // thread reads them while the notes are edited.
    _keys = std::async(std::launch::async, [texts = std::move(texts)]() mutable {
        std::vector<TextKey> keys;
        keys.reserve(texts.size());
        for (const QString& text : texts)
            keys.push_back(text_key(text));
        // Let go of the texts at once, not when the keys are taken.
        texts.clear();
        texts.shrink_to_fit();
        return keys;
    });
    _watch.watch(path, stamp);
}

void DiskMerge::_take_keys()
{
    if (!_keys.valid())
        return;
    _document.notebook().set_base_keys(_keys.get());
}

void DiskMerge::take_keys_if_known()
{
    if (_keys.valid() && _keys.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        _take_keys();
}

void DiskMerge::saved(const QString& path, bool exact)
{
    _take_keys();
    Notebook& notebook = _document.notebook();
    // Markdown and plain text do not keep every text as it was (line ends at
    // the ends, names), so the base is the file as the reader gives it back:
    // otherwise an untouched tab would pass for one changed on disk.
    if (!exact) {
        QString error;
        if (std::optional<DiskVersion> back = _read(path, QStringLiteral("Saving %1..."), &error)) {
            std::vector<TabShape> base;
            for (std::size_t j = 0; j < back->parsed.tabs.size(); ++j) {
                const TabRecord& tab = back->parsed.tabs[j];
                base.push_back(
                    {tab.name, tab.category && !tab.category->isEmpty() ? tab.category : std::nullopt, back->keys[j]});
            }
            const int count = int(base.size());
            notebook.set_base(std::move(base));
            notebook.set_base_categories(std::move(back->parsed.categories));
            for (int i = 0; i < notebook.size(); ++i)
                notebook.set_base_of(notebook.note(i), i < count ? std::optional<int>(i) : std::nullopt);
            _watch.watch(path, back->stamp);
            return;
        }
    }
    notebook.set_base_to_notes(note_keys(notebook));
    notebook.set_base_categories(notebook.categories().categories);
    _watch.watch(path, platform::file_stamp(platform::encode_path(path)));
}

void DiskMerge::restored(const QString& path, std::optional<DiskVersion> known)
{
    QString error;
    std::optional<DiskVersion> now =
        known && known->steady ? std::move(known) : _read(path, QStringLiteral("Reading %1..."), &error);
    if (!now) {
        _watch.watch(path, platform::file_stamp(platform::encode_path(path)));
        return;
    }
    Notebook& notebook = _document.notebook();
    std::vector<TabShape> base;
    for (std::size_t j = 0; j < now->parsed.tabs.size(); ++j) {
        const TabRecord& tab = now->parsed.tabs[j];
        base.push_back(
            {tab.name, tab.category && !tab.category->isEmpty() ? tab.category : std::nullopt, now->keys[j]});
    }
    std::vector<bool> taken(base.size(), false);
    std::vector<std::optional<int>> places;
    for (int i = 0; i < notebook.size(); ++i) {
        std::optional<int> match;
        for (std::size_t j = 0; j < base.size() && !match; ++j)
            if (!taken[j] && base[j].name == notebook.note(i).name) {
                taken[j] = true;
                match = int(j);
            }
        places.push_back(match);
    }
    notebook.set_base(std::move(base));
    notebook.set_base_categories(std::move(now->parsed.categories));
    for (int i = 0; i < notebook.size(); ++i) {
        Note& note = notebook.note(i);
        const std::optional<int> place = places[std::size_t(i)];
        notebook.set_base_of(note, place);
        // A note without unsaved changes is the file's: a change made on
        // disk since the journal was written is taken, not written over.
        if (!place || note.dirty())
            continue;
        // Compared as they are: a text read back from the file for the
        // journal is the same string, and a plain comparison is far cheaper
        // than keying every text again.
        const QString& on_disk = now->parsed.tabs[std::size_t(*place)].content;
        if (note.get_content() != on_disk) {
            take_text(note, on_disk);
            note.set_dirty(false);
        }
    }
    _watch.watch(path, now->stamp);
}

void DiskMerge::untracked()
{
    if (_keys.valid())
        _keys.wait();
    _keys = {};
    _document.notebook().set_base({});
    _document.notebook().set_base_categories({});
    _watch.watch(std::nullopt, std::nullopt);
}

void DiskMerge::moved(const QString& path)
{
    _watch.watch(path, platform::file_stamp(platform::encode_path(path)));
    if (on_file_changed)
        on_file_changed();
}

bool DiskMerge::_busy() const
{
    // A merge inside another piece of work's event loop, or under a dialog or
    // a menu (whose commands may name a tab), would change the notebook under
    // it.
    return _merging || _document.is_opening() || long_works_in_progress() > 0 ||
        QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
}

void DiskMerge::check()
{
    if (!_watch.path())
        return;
    if (_busy()) {
        _watch.again();
        return;
    }
    _handle(_watch.check());
}

bool DiskMerge::before_write(const QString& target)
{
    if (!_watch.path() || *_watch.path() != target)
        return true;
    if (_merging)
        return false;
    return _handle(_watch.check());
}

void DiskMerge::cancel()
{
    _cancel = true;
}

bool DiskMerge::_handle(DiskWatch::State state)
{
    if (state == DiskWatch::State::Same)
        return true;
    const bool go_on = _handle_change(state);
    if (on_file_changed)
        on_file_changed();
    return go_on;
}

bool DiskMerge::_handle_change(DiskWatch::State state)
{
    if (state == DiskWatch::State::Changed)
        return merge();
    // Nothing is written to the old place: the tabs stay, marked changed,
    // and saving asks where.
    const QString name = file_name(*_watch.path());
    _document.detach_file();
    _services.show_status_message((state == DiskWatch::State::Gone
                                       ? QStringLiteral("%1 was deleted or moved on disk; saving asks where to keep it")
                                       : QStringLiteral("%1 on disk is no longer a file; saving asks where to keep it"))
                                      .arg(name));
    return false;
}

bool DiskMerge::merge()
{
    if (!_watch.path() || _merging)
        return false;
    const QString path = *_watch.path();
    ++_reads;
    QString error;
    std::optional<DiskVersion> version;
    // A file that changed while it was read may have been caught half
    // written (a writer that does not replace it whole): it is read again.
    for (int attempt = 0; attempt < 3 && (!version || !version->steady) && !_cancel; ++attempt) {
        version = _read(path, QStringLiteral("Reading the changes made on disk to %1..."), &error);
        if (!version)
            break;
    }
    if (_document.path() != path)
        return false;  // the notebook was closed or saved elsewhere meanwhile
    if (version && !version->steady) {
        _watch.again();
        _services.show_status_message(
            QStringLiteral("%1 is still being changed on disk; it is merged once that ends").arg(file_name(path)));
        return false;
    }
    if (!version || _cancel) {
        _services.show_status_message(
            _cancel ? QStringLiteral("Changes made on disk were not merged; saving merges them first")
                    : QStringLiteral("Could not read the changes made on disk: %1").arg(error));
        return false;
    }
    _apply(*version);
    _watch.set_known(version->stamp);
    return true;
}

std::optional<DiskVersion> DiskMerge::_read(const QString& path, const QString& label, QString* error)
{
    _merging = true;
    _cancel = false;
    std::optional<DiskVersion> version;
    std::atomic<qint64> done {0}, size {0};
    LongWork how;
    how.progress_after_ms = open_limits().progress_after_ms;
    how.cancel = &_cancel;
    how.label = [&path, &label] { return label.arg(file_name(path)); };
    how.per_mille = [&done, &size] { return size > 0 ? int(std::min<qint64>(done * 1000 / size, 1000)) : 0; };
    run_long_work(_services.host_widget(), how, [&, pause = open_limits().between_chunks] {
        version = read_disk_version(path, error, [&](qint64 read, qint64 total) {
            done = read;
            size = total;
            if (pause)
                pause();
            return !_cancel.load();
        });
    });
    _merging = false;
    return _cancel ? std::nullopt : std::move(version);
}

void DiskMerge::_apply(DiskVersion& version)
{
    _take_keys();
    Notebook& notebook = _document.notebook();
    TabRecords& records = version.parsed.tabs;

    std::vector<Note*> notes;
    std::vector<OurTab> ours;
    const std::vector<TextKey> keys = note_keys(notebook);
    for (int i = 0; i < notebook.size(); ++i) {
        Note& note = notebook.note(i);
        notes.push_back(&note);
        ours.push_back({notebook.base_of(note), note.name, category_of(note), keys[std::size_t(i)], note.dirty()});
    }
    std::vector<TabShape> disk;
    disk.reserve(records.size());
    for (std::size_t j = 0; j < records.size(); ++j) {
        const std::optional<QString>& category = records[j].category;
        disk.push_back({records[j].name, category && !category->isEmpty() ? category : std::nullopt, version.keys[j]});
    }
    const MergePlan plan = plan_merge(notebook.base(), ours, disk);

    // The notes as they will stand, the kept ones brought up to date first.
    std::vector<Note*> merged;
    std::vector<std::unique_ptr<Note>> fresh(plan.tabs.size());
    std::vector<char> kept(notes.size(), 0);
    for (std::size_t p = 0; p < plan.tabs.size(); ++p) {
        const MergedTab& tab = plan.tabs[p];
        if (!tab.ours) {
            fresh[p] = std::make_unique<Note>(tab.name, records[std::size_t(*tab.text_from)].content, tab.category);
            merged.push_back(fresh[p].get());
            continue;
        }
        Note& note = *notes[std::size_t(*tab.ours)];
        kept[std::size_t(*tab.ours)] = 1;
        note.rename(tab.name);
        note.category = tab.category;
        if (tab.text_from)
            take_text(note, records[std::size_t(*tab.text_from)].content);
        if (tab.disk && !tab.differs)
            note.set_dirty(false);
        merged.push_back(&note);
    }
    // Placed in order before the notes that go are removed, so that the
    // strip never runs empty on the way.
    for (std::size_t p = 0; p < merged.size(); ++p) {
        if (fresh[p]) {
            notebook.insert_note(int(p), std::move(fresh[p]));
            if (const std::optional<QString>& cursor = records[std::size_t(*plan.tabs[p].text_from)].cursor)
                if (int(p) < _deck.pages().size())
                    _deck.pages()[int(p)]->set_cursor(*cursor);
        } else if (notebook.index_of(*merged[p]) != int(p)) {
            notebook.move_note(*merged[p], int(p));
        }
    }
    for (std::size_t k = 0; k < notes.size(); ++k)
        if (!kept[k])
            notebook.remove_note(*notes[k]);

    // The disk's categories; those added or changed here (colour, folding)
    // since the base as they are here; and any other that a kept tab uses.
    const CategoryRecords& base_categories = notebook.base_categories();
    const CategoryRecords& our_categories = notebook.categories().categories;
    CategoryRecords categories = version.parsed.categories;
    auto find = [](CategoryRecords& in, const QString& name) {
        return std::find_if(in.begin(), in.end(), [&name](const CategoryRecord& c) { return c.name == name; });
    };
    for (const CategoryRecord& mine : our_categories) {
        const auto was = std::find_if(base_categories.begin(), base_categories.end(),
                                      [&mine](const CategoryRecord& c) { return c.name == mine.name; });
        if (was != base_categories.end() && *was == mine)
            continue;
        if (const auto now = find(categories, mine.name); now != categories.end())
            *now = mine;
        else
            categories.push_back(mine);
    }
    for (const Note* note : merged)
        if (note->has_category() && find(categories, *note->category) == categories.end())
            categories.push_back(CategoryRecord {*note->category});
    const bool same_categories = categories == version.parsed.categories;
    notebook.categories().categories = std::move(categories);
    notebook.set_base_categories(std::move(version.parsed.categories));

    notebook.set_base(std::move(disk));
    for (std::size_t p = 0; p < merged.size(); ++p)
        notebook.set_base_of(*merged[p], plan.tabs[p].disk);
    if (plan.same_structure && same_categories)
        notebook.set_structure_saved();
    else
        notebook.mark_structural();
    _services.refresh_sidebar();
    _services.refresh_status();
    if (plan.changes_window() || plan.kept_removed > 0)
        _services.show_status_message(merge_summary(plan));
}

}  // namespace voskel
