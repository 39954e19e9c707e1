/*
 * Decides whether a word counts as the user's own by looking it up in two sets, one filled from a
 * text file and one kept only in memory. Whichever of the lookup, the adding or the note comes
 * first reads the file, and _loaded keeps it from being read again. Adding and ignoring change
 * their set before they tell the listeners, so a listener that looks a word up again gets the new
 * answer.
 */
#include "editor/personal_words.h"

#include "core/constants.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <memory>

namespace voskel {

PersonalWords& PersonalWords::shared()
{
    // One a folder: the folder is the same for the whole run but in tests,
    // which give each case one of its own.
    static std::map<QString, std::unique_ptr<PersonalWords>> lists;
    const QString path = default_path();
    std::unique_ptr<PersonalWords>& words = lists[path];
    if (!words)
        words = std::make_unique<PersonalWords>(path);
    return *words;
}

QString PersonalWords::default_path()
{
    return platform::app_data_dir() + u'/' + APP_NAME + QStringLiteral("/personal_words.txt");
}

PersonalWords::PersonalWords(QString path) : _path(std::move(path))
{}

void PersonalWords::_load()
{
    // Set before the file is opened, so a missing or unreadable list counts as empty and later
    // lookups don't go back to the disk.
    _loaded = true;
    if (_path.isEmpty())
        return;
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    qint64 read = 0;
    qsizetype bad = 0;
    bool cut = false;
    while (!file.atEnd()) {
        if (_words.size() >= MAX_WORDS || read >= MAX_READ_BYTES) {
            cut = true;
            break;
        }
        const QByteArray line = file.readLine(4096);
        read += line.size();
        // A line that is not UTF-8 matches no word the editor shows.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString word = QString(utf8(line)).trimmed();
        if (utf8.hasError() || word.size() > MAX_WORD) {
            ++bad;
            continue;
        }
        if (!word.isEmpty())
            _words.insert(word);
    }
    if (cut)
        _note = QStringLiteral("Personal word list: only the first %1 words are used").arg(_words.size());
    else if (bad > 0)
        _note = QStringLiteral("Personal word list: %1 lines that are not words were left out").arg(bad);
}

QString PersonalWords::note()
{
    if (!_loaded)
        _load();
    return _note;
}

bool PersonalWords::accepts(QStringView word)
{
    if (!_loaded)
        _load();
    // With nothing to compare against, this answers before the view is copied into a string for
    // the sets.
    if (_words.isEmpty() && _ignored.isEmpty())
        return false;
    const QString text = word.toString();
    if (_words.contains(text) || _ignored.contains(text))
        return true;
    if (text.isEmpty() || !text.front().isUpper())
        return false;
    const QString lower = text.toLower();
    // Only the first letter may differ: with "hello" listed, "Hello" passes, but "HELLO" fails as
    // "ello" is not "ELLO".
    return lower.mid(1) == text.mid(1) && (_words.contains(lower) || _ignored.contains(lower));
}

bool PersonalWords::add(const QString& word)
{
    if (!_loaded)
        _load();
    _words.insert(word);
    bool written = false;
    if (QDir().mkpath(QFileInfo(_path).absolutePath())) {
        QFile file(_path);
        if (file.open(QIODevice::ReadWrite)) {
            // A list whose last line has no line end gets one first, so that
            // the word is a line of its own.
            QByteArray line = word.toUtf8() + '\n';
            // Adding "bar" to a file that ends in "foo" writes "\nbar\n"; after "foo\n" or in an
            // empty file it writes "bar\n".
            if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
                line.prepend('\n');
            // The flush hands the buffered bytes to the system, so that a failure there also makes
            // the result false.
            written = file.seek(file.size()) && file.write(line) == line.size() && file.flush();
        }
    }
    _listeners.notify();
    return written;
}

void PersonalWords::ignore(const QString& word)
{
    _ignored.insert(word);
    _listeners.notify();
}

}  // namespace voskel
