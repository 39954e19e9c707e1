/*
 * Loads a Hunspell dictionary on a worker thread and answers spelling questions from it once it is
 * ready. The constructor starts the worker, which runs load(), leaves the outcome in the shared
 * Job and posts an event to the anchor; the event handler, or wait_loaded() if it gets there
 * first, passes the outcome to _take(), which sets the state and notifies the listeners. Until
 * then is_correct() accepts every word and suggestions() gives none. Words go to Hunspell through
 * _encode() and its suggestions come back through _decode(), since a dictionary may not be in
 * UTF-8.
 */
#include "editor/speller.h"

#include "core/thread_order.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QStringDecoder>

#include <hunspell.hxx>
#include <iconv.h>

#include <algorithm>
#include <map>
#include <optional>

namespace voskel {

bool spelling_skips(QStringView word)
{
    if (word.size() > PersonalWords::MAX_WORD)
        return true;
    bool lower = false;
    bool upper = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char32_t c = word[i].unicode();
        // Joins a surrogate pair into one code point, so letters and digits beyond U+FFFF are
        // classified too.
        if (QChar::isHighSurrogate(c) && i + 1 < word.size() && word[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), word[++i].unicode());
        if (c < 0x80) {
            // Most words are ASCII: no table to look in.
            if (c == U'_' || (c >= U'0' && c <= U'9'))
                return true;
            lower = lower || (c >= U'a' && c <= U'z');
            upper = upper || (c >= U'A' && c <= U'Z');
            continue;
        }
        if (QChar::isNumber(c))
            return true;
        lower = lower || QChar::isLower(c) || QChar::isTitleCase(c);
        upper = upper || QChar::isUpper(c);
    }
    // "NATO" is skipped and "Nato" is not. A word in a script without letter case sets neither
    // flag and is still checked.
    return upper && !lower;
}

namespace {

// Between the dictionary's own encoding and UTF-8, for dictionaries that
// are not in UTF-8 (ISO8859-1, KOI8-R, ...).
class Iconv {
public:
    Iconv(const char* to, const char* from) : _cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        // A failed iconv_open gives -1, which must not be handed to iconv_close.
        if (ok())
            iconv_close(_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return _cd != iconv_t(-1); }
    // Nothing when some character has no place in the target.
    std::optional<std::string> convert(const std::string& in) const
    {
        // Room for four bytes per input byte, cut to what was written below: 5 bytes in give a
        // buffer of 28, and if 23 are left over the result is 5 long.
        std::string out(in.size() * 4 + 8, '\0');
        char* src = const_cast<char*>(in.data());
        size_t src_left = in.size();
        char* dst = out.data();
        size_t dst_left = out.size();
        // Puts the descriptor back in its initial state, as it is reused and an earlier conversion
        // may have stopped midway.
        iconv(_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(_cd, &src, &src_left, &dst, &dst_left) == size_t(-1))
            return std::nullopt;
        out.resize(out.size() - dst_left);
        return out;
    }

private:
    iconv_t _cd;
};

}  // namespace

// The outcome of load(): a null `hunspell` means failure, with `error` saying why.
struct Speller::Loaded {
    std::unique_ptr<Hunspell> hunspell;
    QString error;
    // Unset for a dictionary in UTF-8.
    std::unique_ptr<Iconv> to_dictionary;
    std::unique_ptr<Iconv> from_dictionary;
    // The scripts of the dictionary's letters (its TRY line); empty when it
    // does not say.
    QSet<int> scripts;
};

// Held by both the worker and the speller. `result` is null before loading ends and again once it
// was taken; `lock` guards it.
struct Speller::Job {
    std::mutex lock;
    std::unique_ptr<Loaded> result;
};

namespace {

std::unique_ptr<Speller::Loaded> failed(std::unique_ptr<Speller::Loaded> loaded, const QString& why)
{
    // _take() tells failure by the missing Hunspell object, so one already built has to go.
    loaded->hunspell.reset();
    loaded->error = why;
    return loaded;
}

// The word of a .dic line: up to its flags or its fields.
std::string entry_word(const QByteArray& line)
{
    // "walk/DG" gives "walk"; an empty line gives an empty word, which load() does not count as
    // known.
    qsizetype end = 0;
    while (end < line.size() && line[end] != '/' && line[end] != '\t' && line[end] != ' ' && line[end] != '\r')
        ++end;
    return line.left(end).toStdString();
}

std::unique_ptr<Speller::Loaded> load(const DictionaryFiles& files)
{
    auto loaded = std::make_unique<Speller::Loaded>();
    QFile aff(files.aff);
    QFile dic(files.dic);
    if (!aff.open(QIODevice::ReadOnly) || !dic.open(QIODevice::ReadOnly))
        return failed(std::move(loaded), QStringLiteral("cannot be read"));
    if (aff.size() > MAX_AFF_BYTES || dic.size() > MAX_DIC_BYTES)
        return failed(std::move(loaded), QStringLiteral("too large"));
    const QByteArray aff_head = aff.read(64 * 1024);
    QByteArray dic_head = dic.read(64 * 1024);
    // A byte order mark would stick to the count on the first line and make it unreadable as a
    // number.
    if (dic_head.startsWith("\xef\xbb\xbf"))
        dic_head.remove(0, 3);
    // Text files both, and the word list starts with its count: Hunspell
    // takes anything, and a damaged file would just give a dictionary that
    // knows no word.
    QList<QByteArray> lines = dic_head.split('\n');
    bool counted = false;
    if (aff_head.contains('\0') || dic_head.contains('\0') || lines.size() < 2 ||
        lines[0].trimmed().toLongLong(&counted) <= 0 || !counted)
        return failed(std::move(loaded), QStringLiteral("damaged"));
    loaded->hunspell =
        std::make_unique<Hunspell>(QFile::encodeName(files.aff).constData(), QFile::encodeName(files.dic).constData());
    // A dictionary that knows none of its first words was not understood.
    bool knows = false;
    // Starts after the count and leaves out the last element, which is either empty or possibly
    // cut short by the 64 KiB read: "2", "cat", "" tries "cat" alone.
    for (qsizetype i = 1; i < std::min<qsizetype>(lines.size() - 1, 50) && !knows; ++i) {
        const std::string word = entry_word(lines[i]);
        knows = !word.empty() && loaded->hunspell->spell(word);
    }
    if (!knows)
        return failed(std::move(loaded), QStringLiteral("damaged"));
    const std::string encoding = loaded->hunspell->get_dict_encoding();
    const bool utf8 = encoding == "UTF-8" || encoding == "utf-8";
    // Words of control characters, or bytes that are not the encoding the
    // dictionary declares, are a file that is no word list.
    const QByteArray whole_lines = dic_head.left(dic_head.lastIndexOf('\n') + 1);
    // Only lines ending in a line feed are examined, so a character split where the read stopped
    // is not taken for an error.
    bool bad_bytes = false;
    if (utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(whole_lines);
        bad_bytes = decoder.hasError();
    }
    // Without the cast, a byte such as 0xE9 would be negative where char is signed, and pass for a
    // control character.
    if (bad_bytes || std::any_of(whole_lines.begin(), whole_lines.end(), [](char c) {
            return uchar(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
        }))
        return failed(std::move(loaded), QStringLiteral("damaged"));
    if (!utf8) {
        loaded->to_dictionary = std::make_unique<Iconv>(encoding.c_str(), "UTF-8");
        loaded->from_dictionary = std::make_unique<Iconv>("UTF-8", encoding.c_str());
        if (!loaded->to_dictionary->ok() || !loaded->from_dictionary->ok())
            return failed(
                std::move(loaded),
                QStringLiteral("in an encoding this system lacks (%1)").arg(QString::fromStdString(encoding)));
    }
    for (const QByteArray& line : aff_head.split('\n')) {
        if (!line.startsWith("TRY "))
            continue;
        std::string letters = line.mid(4).trimmed().toStdString();
        // Letters that cannot be converted leave `scripts` empty, which turns off the script test
        // in is_correct().
        if (loaded->from_dictionary)
            letters = loaded->from_dictionary->convert(letters).value_or(std::string());
        for (const char32_t c : QString::fromStdString(letters).toUcs4())
            if (QChar::isLetter(c))
                loaded->scripts.insert(QChar::script(c));
        break;
    }
    return loaded;
}

QEvent::Type loaded_event()
{
    // Registered once for the process; the initialisation of a static local is thread-safe, which
    // matters as both the worker and the anchor's thread call this.
    static const int type = QEvent::registerEventType();
    return QEvent::Type(type);
}

}  // namespace

std::shared_ptr<Speller> Speller::shared(const DictionaryFiles& files)
{
    // Weak pointers, so the map keeps no speller alive; an expired slot is filled again. The map
    // has no lock, so calls must not overlap.
    static std::map<QString, std::weak_ptr<Speller>> spellers;
    PersonalWords& personal = PersonalWords::shared();
    std::weak_ptr<Speller>& slot = spellers[files.aff + u'\n' + files.dic + u'\n' + personal.path()];
    if (auto speller = slot.lock())
        return speller;
    auto speller = std::make_shared<Speller>(files, personal);
    slot = speller;
    return speller;
}

Speller::Speller(DictionaryFiles files, PersonalWords& personal)
    : _files(std::move(files)), _personal(personal), _job(std::make_shared<Job>())
{
    _personal.subscribe(&_anchor, [this] { _listeners.notify(); });
    // Set before the worker starts, as its event ends up here. The result is null when
    // wait_loaded() already took it, and then nothing happens.
    _anchor.loaded = [this] {
        std::unique_ptr<Loaded> result;
        {
            const std::lock_guard<std::mutex> hold(_job->lock);
            result = std::move(_job->result);
        }
        if (result)
            _take(std::move(result));
    };
    // The worker gets its own copies of the files and the job pointer, and touches no member of
    // the speller but the anchor.
    _worker = std::thread([job = _job, files = _files, anchor = &_anchor] {
        auto loaded = load(files);
        {
            // The result is stored before the event is posted, so the handler finds it. Once
            // posted, the event belongs to Qt's queue.
            const std::lock_guard<std::mutex> hold(job->lock);
            job->result = std::move(loaded);
        }
        // The speller waits for this thread before its anchor goes, so the
        // anchor is alive here.
        auto* done = new QEvent(loaded_event());
        handing_over_to(anchor);
        QCoreApplication::postEvent(anchor, done);
    });
}

bool Speller::Anchor::event(QEvent* event)
{
    taking_over_at(this);
    if (event->type() != loaded_event())
        return QObject::event(event);
    loaded();
    return true;
}

Speller::~Speller()
{
    // Blocks until a load still running has ended. The members are destroyed only after this body,
    // and destroying a joinable std::thread would end the program.
    if (_worker.joinable())
        _worker.join();
}

void Speller::wait_loaded()
{
    // After the join the result is in place unless it was taken before, so no event loop is
    // needed; a second call does nothing.
    if (_worker.joinable())
        _worker.join();
    std::unique_ptr<Loaded> result;
    {
        const std::lock_guard<std::mutex> hold(_job->lock);
        result = std::move(_job->result);
    }
    if (result)
        _take(std::move(result));
}

// The state is set before the listeners run, so they can ask for words at once. On failure
// `_loaded` stays null, which is why the queries test the state first.
void Speller::_take(std::unique_ptr<Loaded> loaded)
{
    if (loaded->hunspell) {
        _loaded = std::move(loaded);
        _state = State::ready;
    } else {
        _error = loaded->error;
        _state = State::failed;
    }
    _cache.clear();
    _listeners.notify();
}

// Needs `_loaded`. An empty result means the word does not fit the dictionary's encoding.
std::string Speller::_encode(QStringView word) const
{
    // The typographic apostrophe as the one the word lists use.
    std::string utf8 = word.toString().replace(u'\u2019', u'\'').toStdString();
    if (!_loaded->to_dictionary)
        return utf8;
    return _loaded->to_dictionary->convert(utf8).value_or(std::string());
}

QString Speller::_decode(const std::string& bytes) const
{
    if (!_loaded->from_dictionary)
        return QString::fromStdString(bytes);
    return QString::fromStdString(_loaded->from_dictionary->convert(bytes).value_or(std::string()));
}

bool Speller::is_correct(QStringView word)
{
    if (_state != State::ready || word.isEmpty() || spelling_skips(word))
        return true;
    const std::u16string_view key(word.utf16(), size_t(word.size()));
    // The cache holds the dictionary's answer alone; the personal words are asked each time, so a
    // change to them leaves no stale entry.
    if (const auto known = _cache.find(key); known != _cache.end())
        return known->second || _personal.accepts(word);
    // One letter of a foreign script is enough to accept the word: a Cyrillic word passes a
    // dictionary whose TRY line is all Latin. These answers are not cached.
    if (!_loaded->scripts.isEmpty()) {
        for (const char32_t c : word.toUcs4())
            if (QChar::isLetter(c) && !_loaded->scripts.contains(QChar::script(c)))
                return true;
    }
    const std::string encoded = _encode(word);
    // A word with a character the dictionary's encoding cannot hold is none
    // of its words.
    const bool right = !encoded.empty() && _loaded->hunspell->spell(encoded);
    // The whole cache is dropped at the limit, with no tracking of which entries are old.
    if (qsizetype(_cache.size()) >= MAX_CACHED)
        _cache.clear();
    _cache.emplace(key, right);
    return right || _personal.accepts(word);
}

QStringList Speller::suggestions(QStringView word, int count)
{
    QStringList out;
    // Only the length is tested here, not spelling_skips(), so a word in capitals can still get
    // suggestions.
    if (_state != State::ready || word.isEmpty() || word.size() > PersonalWords::MAX_WORD)
        return out;
    const std::string encoded = _encode(word);
    if (encoded.empty())
        return out;
    for (const std::string& s : _loaded->hunspell->suggest(encoded)) {
        const QString text = _decode(s);
        // A suggestion that cannot be decoded comes back empty and is left out, as are repeats;
        // Hunspell's order is kept.
        if (!text.isEmpty() && !out.contains(text))
            out.append(text);
        if (out.size() >= count)
            break;
    }
    return out;
}

}  // namespace voskel
