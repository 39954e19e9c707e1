#pragma once
// The progress window of an installer download: the bytes so far, a bar and
// Cancel. It owns the cancel flag that the download worker reads.

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace voskel {

class Theme;

class DownloadProgress : public QDialog {
public:
    // Shown at once, modal over `window`.
    DownloadProgress(QWidget* window, const Theme& theme, const QString& version);

    // Bytes so far and the total (0 when the server gave no usable length).
    void set_progress(qint64 done, qint64 total);
    // Cancel and the close button: the worker stops before its next read.
    void cancel();
    bool cancelled() const { return _cancel->load(); }
    // The flag for the worker, which may outlive this window.
    std::shared_ptr<std::atomic<bool>> cancel_flag() const { return _cancel; }

    QLabel* label() const { return _label; }
    QProgressBar* bar() const { return _bar; }
    QPushButton* cancel_button() const { return _cancel_button; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QString _version;
    QLabel* _label;
    QProgressBar* _bar;
    QPushButton* _cancel_button;
    std::shared_ptr<std::atomic<bool>> _cancel = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace voskel
