#pragma once
// Every message box, question and file dialog of a window goes through its
// Prompter. The program uses QtPrompter; tests install a scripted one.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace voskel {

enum class Answer { Yes, No, Cancel };

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) = 0;
    // A file to open, or nothing when cancelled. `filters` are Qt name
    // filters such as "Markdown (*.md *.markdown)".
    virtual std::optional<QString> open_file(QWidget* parent, const QString& title, const QString& directory,
                                             const QStringList& filters) = 0;
    // A file to write; `default_ext` (with its dot) is added to a name typed
    // without an extension.
    virtual std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& initial_path,
                                             const QString& default_ext, const QStringList& filters) = 0;
    virtual std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                              const QString& initial) = 0;
    // An existing folder, or nothing when cancelled.
    virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title, const QString& directory) = 0;
};

class QtPrompter : public Prompter {
public:
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> open_file(QWidget* parent, const QString& title, const QString& directory,
                                     const QStringList& filters) override;
    std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& initial_path,
                                     const QString& default_ext, const QStringList& filters) override;
    std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) override;
    std::optional<QString> choose_folder(QWidget* parent, const QString& title, const QString& directory) override;
};

}  // namespace voskel
