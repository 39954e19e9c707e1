#pragma once
// The user's own words: the personal word list, a text file in the settings
// folder with one word a line that "Add to dictionary" appends to, and the
// words ignored for this run. One list serves every dictionary and every
// window of the process; it is read on first use. GUI thread only.

#include "editor/change_listeners.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace voskel {

class PersonalWords {
public:
    // What is read of a list, at most: a longer one is used in part.
    static constexpr qsizetype MAX_WORDS = 100'000;
    static constexpr qint64 MAX_READ_BYTES = 8LL << 20;
    // A line longer than this is no word.
    static constexpr qsizetype MAX_WORD = 80;

    // The settings folder's list.
    static PersonalWords& shared();
    static QString default_path();
    explicit PersonalWords(QString path);
    PersonalWords(const PersonalWords&) = delete;
    PersonalWords& operator=(const PersonalWords&) = delete;

    const QString& path() const { return _path; }
    // The word as written, or a word with a capital first letter whose
    // lower-case form is in the list (as Hunspell takes its own words).
    bool accepts(QStringView word);
    // Appends the word to the file (the lines already there stay as they
    // are, whatever they hold). False when it could not be written; the word
    // is taken for this run all the same.
    bool add(const QString& word);
    void ignore(const QString& word);
    // What reading left out, for the status bar; empty when nothing was.
    QString note();

    // `changed` runs after every add and ignore while `context` lives.
    void subscribe(QObject* context, std::function<void()> changed)
    {
        _listeners.subscribe(context, std::move(changed));
    }

private:
    void _load();

    QString _path;
    bool _loaded = false;
    QSet<QString> _words;
    QSet<QString> _ignored;
    QString _note;
    ChangeListeners _listeners;
};

}  // namespace voskel
