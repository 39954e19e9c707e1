/*
 * Shows each question as a dialog that blocks the caller until the user answers, and turns the
 * outcome into a plain value. Qt events go on being handled meanwhile, so other code of the
 * program can run before a call returns. A cancelled file, folder or text prompt becomes nullopt,
 * and closing a question box never counts as Yes.
 */
#include "dialogs/prompter.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

namespace voskel {

namespace {

// Names in messages are the user's own text: "<b>x</b>" must show as typed,
// never as bold x, so every box and prompt shows plain text.
QMessageBox::StandardButton run_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // Enter presses this button, so the caller's choice decides what a quick key press means.
    box.setDefaultButton(default_button);
    box.exec();
    return box.standardButton(box.clickedButton());
}

}  // namespace

void QtPrompter::info(QWidget* parent, const QString& title, const QString& text)
{
    run_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtPrompter::error(QWidget* parent, const QString& title, const QString& text)
{
    run_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtPrompter::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    // Yes alone gives true; Escape and the close button count as No.
    return run_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
        QMessageBox::Yes;
}

Answer QtPrompter::ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text)
{
    const auto button = run_box(parent, QMessageBox::Question, title, text,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (button == QMessageBox::Yes)
        return Answer::Yes;
    if (button == QMessageBox::No)
        return Answer::No;
    // Also the result when the box is closed without a choice, so callers can treat it as a
    // request to stop.
    return Answer::Cancel;
}

std::optional<QString> QtPrompter::open_file(QWidget* parent, const QString& title, const QString& directory,
                                             const QStringList& filters)
{
    // Qt takes the filters as one string: "Markdown (*.md)" and "Text (*.txt)" become "Markdown
    // (*.md);;Text (*.txt)".
    const QString path = QFileDialog::getOpenFileName(parent, title, directory, filters.join(QStringLiteral(";;")));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtPrompter::save_file(QWidget* parent, const QString& title, const QString& initial_path,
                                             const QString& default_ext, const QStringList& filters)
{
    QFileDialog dialog(parent, title, initial_path, filters.join(QStringLiteral(";;")));
    // Save mode makes the dialog ask before an existing file is chosen, and AnyFile below accepts
    // a name that does not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // ".md" is passed as "md". A typed "notes" then comes back as "notes.md", while "notes.txt"
    // keeps its own extension.
    dialog.setDefaultSuffix(default_ext.startsWith(u'.') ? default_ext.mid(1) : default_ext);
    // An accepted dialog with no selection counts as cancelled, which keeps constFirst() below
    // from reading an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPrompter::text_input(QWidget* parent, const QString& title, const QString& label,
                                              const QString& initial)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    dialog.setInputMode(QInputDialog::TextInput);
    // QInputDialog has no text format of its own, so its labels are set directly. The loop must
    // follow setLabelText(), since it finds only labels that already exist.
    for (QLabel* shown : dialog.findChildren<QLabel*>())
        shown->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // May be empty: accepting an empty field gives an empty string, which callers can tell from
    // the nullopt of a cancel.
    return dialog.textValue();
}

std::optional<QString> QtPrompter::choose_folder(QWidget* parent, const QString& title, const QString& directory)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, directory, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

}  // namespace voskel
