#pragma once
// Bringing back, at start, the unsaved work of windows whose process ended
// without saving or asking (killed, crashed, the power gone).

#include <QList>
#include <QString>

class QWidget;

namespace voskel {

class NotebookWindow;

struct RestoredWork {
    QList<NotebookWindow*> windows;
    // What the first window of the start says when none was restored.
    QString notice;
};

// A window for each journal left behind, as its window was, each saying on
// its status bar what it brought back. Journals of another format are set
// aside, with a word; nothing here stops the program from starting.
RestoredWork restore_unsaved_work(QWidget* root);

}  // namespace voskel
