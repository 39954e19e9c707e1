#pragma once
// One Hunspell dictionary as the editors use it: loaded on a worker thread
// (a big one takes a good part of a second), then asked on the GUI thread
// whether a word is spelled right, with each answer kept per word, and for
// suggestions. Windows share one speller per dictionary. A word is checked
// only when it is worth it (spelling_skips), and the personal word list
// (editor/personal_words) has the last word.

#include "editor/change_listeners.h"
#include "editor/dictionaries.h"
#include "editor/personal_words.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace voskel {

// Words spelling leaves alone: those longer than PersonalWords::MAX_WORD
// units, with a digit or an underscore (a name in code), or whose letters
// are all capitals (an abbreviation).
bool spelling_skips(QStringView word);

class Speller {
public:
    enum class State { loading, ready, failed };
    // Answers kept at most; then they are forgotten and asked again.
    static constexpr qsizetype MAX_CACHED = 200'000;

    // The process's speller for these files, loading or loaded.
    static std::shared_ptr<Speller> shared(const DictionaryFiles& files);
    // Starts loading at once.
    Speller(DictionaryFiles files, PersonalWords& personal);
    ~Speller();
    Speller(const Speller&) = delete;
    Speller& operator=(const Speller&) = delete;

    const DictionaryFiles& files() const { return _files; }
    PersonalWords& personal() { return _personal; }
    State state() const { return _state; }
    // Why loading failed ("the files are damaged").
    const QString& error() const { return _error; }
    // Blocks until loading has ended (tests, benchmarks).
    void wait_loaded();

    // True but for a word the dictionary does not know; a word that is
    // skipped, or of another script than the dictionary's, and every word
    // while the dictionary is not ready, count as right.
    bool is_correct(QStringView word);
    // At most `count` spellings for a word, best first.
    QStringList suggestions(QStringView word, int count = 5);

    // `changed` runs when loading ends and when the personal words change,
    // while `context` lives.
    void subscribe(QObject* context, std::function<void()> changed)
    {
        _listeners.subscribe(context, std::move(changed));
    }

    // What loading makes, on the worker.
    struct Loaded;

private:
    struct Job;
    void _take(std::unique_ptr<Loaded> loaded);
    std::string _encode(QStringView word) const;
    QString _decode(const std::string& bytes) const;

    DictionaryFiles _files;
    PersonalWords& _personal;
    State _state = State::loading;
    QString _error;
    std::unique_ptr<Loaded> _loaded;
    // Looked up by the word's text where it stands, without a copy.
    struct WordHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view word) const { return std::hash<std::u16string_view>()(word); }
    };
    std::unordered_map<std::u16string, bool, WordHash, std::equal_to<>> _cache;
    std::shared_ptr<Job> _job;
    std::thread _worker;
    ChangeListeners _listeners;
    // Receives the worker's word that loading ended, and the personal
    // words' changes; goes with the speller, and with it anything still
    // queued for it.
    class Anchor : public QObject {
    public:
        std::function<void()> loaded;

    protected:
        bool event(QEvent* event) override;
    };
    Anchor _anchor;
};

}  // namespace voskel
