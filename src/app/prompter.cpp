/*
 * Puts notices and questions to the user through Qt's stock modal dialogs and turns each outcome
 * into a plain value. Every call blocks in a nested event loop until its dialog closes, and
 * nothing is remembered between calls. A dismissed file or text dialog gives nullopt, so a caller
 * can tell it from an answer.
 */
#include "app/prompter.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace voskel {

void QtPrompter::info(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void QtPrompter::error(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

bool QtPrompter::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    // Enter picks Yes, the default button; Escape or closing the box counts as No.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

Answer QtPrompter::ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text)
{
    const auto button = QMessageBox::question(parent, title, text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                              QMessageBox::Yes);
    if (button == QMessageBox::Yes)
        return Answer::Yes;
    if (button == QMessageBox::No)
        return Answer::No;
    // Escape and closing the box end here too, as Cancel.
    return Answer::Cancel;
}

std::optional<QString> QtPrompter::open_file(QWidget* parent, const QString& title, const QString& directory,
                                             const QStringList& filters)
{
    const QString path = QFileDialog::getOpenFileName(parent, title, directory, filters.join(QStringLiteral(";;")));
    // A cancelled dialog comes back as a null string.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtPrompter::save_file(QWidget* parent, const QString& title, const QString& initial_path,
                                             const QString& default_ext, const QStringList& filters)
{
    // Built by hand because the static getSaveFileName takes no default suffix.
    QFileDialog dialog(parent, title, initial_path, filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Both ".txt" and "txt" become "txt", which the dialog appends to a name typed without an
    // extension.
    dialog.setDefaultSuffix(default_ext.startsWith(u'.') ? default_ext.mid(1) : default_ext);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPrompter::text_input(QWidget* parent, const QString& title, const QString& label,
                                              const QString& initial)
{
    bool ok = false;
    const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    // Only `ok` tells a cancel from an accepted empty text, which is returned as it is.
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace voskel
