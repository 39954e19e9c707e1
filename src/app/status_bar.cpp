#include "app/status_bar.h"

#include "core/text.h"
#include "tabs/tab_page.h"
#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace voskel {

StatusBar::StatusBar(QWidget* parent, const Theme& theme)
    : QFrame(parent), _left(new QLabel(this)), _right(new QLabel(this)), _update(new QLabel(this))
{
    theme.style_frame(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(0);
    for (QLabel* label : {_left, _right, _update})
        theme.style_muted(label);
    _update->setCursor(Qt::ArrowCursor);
    row->addWidget(_left);
    row->addStretch(1);
    row->addWidget(_right);
    row->addSpacing(12);
    row->addWidget(_update);
}

void StatusBar::show_page(TabPage* page)
{
    if (!page) {
        _left->setText(QStringLiteral("No tabs in this category"));
        return;
    }
    const TabPage::Stats stats = page->stats();
    _left->setText(QStringLiteral("Ln %1, Col %2    %3 chars, %4 words")
                       .arg(stats.line)
                       .arg(stats.column + 1)
                       .arg(stats.chars)
                       .arg(stats.words));
}

void StatusBar::show_notebook(int tab_count, const std::optional<QString>& path)
{
    _right->setText(QStringLiteral("%1 tab%2    %3")
                        .arg(tab_count)
                        .arg(tab_count == 1 ? QString() : QStringLiteral("s"))
                        .arg(path ? file_name(*path) : QStringLiteral("not saved yet")));
}

}  // namespace voskel
