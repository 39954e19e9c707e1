#pragma once
// A Prompter for tests: records every prompt and answers from a script. A
// prompt with no scripted answer fails the test.

#include "dialogs/prompter.h"

#include <gtest/gtest.h>

#include <QString>

#include <deque>
#include <memory>
#include <variant>
#include <vector>

namespace voskel::testing {

struct Prompt {
    QString kind;  // "info", "error", "yes_no", "yes_no_cancel", "open", "save", "text", "folder"
    QString title;
    QString text;  // message, or the dialog's initial path
    QStringList filters;
    QString default_ext;
};

class ScriptedPrompter : public Prompter {
public:
    // Answers in the order the prompts come: bool for yes/no, Answer for
    // yes/no/cancel, std::optional<QString> for file and text prompts,
    // std::monostate to acknowledge a message box.
    using Reply = std::variant<std::monostate, bool, Answer, std::optional<QString>>;

    std::vector<Prompt> seen;
    std::deque<Reply> replies;

    void answer(Reply r) { replies.push_back(std::move(r)); }

    void info(QWidget*, const QString& title, const QString& text) override
    {
        take<std::monostate>({"info", title, text, {}, {}});
    }
    void error(QWidget*, const QString& title, const QString& text) override
    {
        take<std::monostate>({"error", title, text, {}, {}});
    }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override
    {
        return take<bool>({"yes_no", title, text, {}, {}}).value_or(false);
    }
    Answer ask_yes_no_cancel(QWidget*, const QString& title, const QString& text) override
    {
        return take<Answer>({"yes_no_cancel", title, text, {}, {}}).value_or(Answer::Cancel);
    }
    std::optional<QString> open_file(QWidget*, const QString& title, const QString& dir,
                                     const QStringList& filters) override
    {
        return take<std::optional<QString>>({"open", title, dir, filters, {}}).value_or(std::nullopt);
    }
    std::optional<QString> save_file(QWidget*, const QString& title, const QString& initial, const QString& ext,
                                     const QStringList& filters) override
    {
        return take<std::optional<QString>>({"save", title, initial, filters, ext}).value_or(std::nullopt);
    }
    std::optional<QString> text_input(QWidget*, const QString& title, const QString& label, const QString&) override
    {
        return take<std::optional<QString>>({"text", title, label, {}, {}}).value_or(std::nullopt);
    }
    std::optional<QString> choose_folder(QWidget*, const QString& title, const QString& dir) override
    {
        return take<std::optional<QString>>({"folder", title, dir, {}, {}}).value_or(std::nullopt);
    }

    // Kinds of the prompts seen, in order.
    QStringList kinds() const
    {
        QStringList out;
        for (const Prompt& p : seen)
            out.append(p.kind);
        return out;
    }

private:
    template <typename T>
    std::optional<T> take(Prompt prompt)
    {
        seen.push_back(prompt);
        if (replies.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << prompt.kind.toStdString() << " / " << prompt.text.toStdString();
            return std::nullopt;
        }
        Reply r = replies.front();
        replies.pop_front();
        if (!std::holds_alternative<T>(r)) {
            ADD_FAILURE() << "scripted reply of the wrong kind for prompt " << prompt.kind.toStdString();
            return std::nullopt;
        }
        return std::get<T>(r);
    }
};

// Gives `host` (a window) a scripted prompter and hands it back to script.
template <typename Host>
ScriptedPrompter* script_prompts(Host& host)
{
    auto scripted = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter* prompter = scripted.get();
    host.set_prompter(std::move(scripted));
    return prompter;
}

}  // namespace voskel::testing
