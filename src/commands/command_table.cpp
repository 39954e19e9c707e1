/*
 * Keeps the window's commands in the order they were added and builds the menus, the toolbar and
 * the shortcuts from them. Layouts are lists of command ids mixed with marks such as "-" for a
 * separator. Menu actions, buttons and shortcuts hold just an id and come back through run, so a
 * command behaves the same however it is started. Commands must be added before a layout names
 * them or keys are bound, and the table must outlive the widgets, whose handlers point to it.
 */
#include "commands/command_table.h"

#include "commands/mnemonics.h"
#include "theme/tooltip.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace voskel {

void CommandTable::add(CommandSpec spec)
{
    Q_ASSERT(!_index.contains(spec.id));
    // The size before the push is the new command's position, so the first one gets 0. The id has
    // to be read here, before the spec is moved away.
    _index.insert(spec.id, _specs.size());
    _specs.push_back(std::move(spec));
}

const CommandSpec& CommandTable::get(const QString& id) const
{
    // The id must have been added; this assertion is the check for it.
    Q_ASSERT(_index.contains(id));
    return _specs[_index.value(id)];
}

void CommandTable::run(const QString& id) const
{
    // A command without a body, such as one that just opens a submenu, does nothing. Whether the
    // command is enabled is not asked here.
    if (const CommandSpec& spec = get(id); spec.run)
        spec.run();
}

QStringList CommandTable::ids() const
{
    QStringList out;
    out.reserve(qsizetype(_specs.size()));
    for (const CommandSpec& spec : _specs)
        out.append(spec.id);
    return out;
}

bool CommandTable::is_enabled(const QString& id) const
{
    const CommandSpec& spec = get(id);
    // A command without a condition counts as enabled.
    return !spec.enabled || spec.enabled();
}

QString CommandTable::key_text(const QString& id) const
{
    const CommandSpec& spec = get(id);
    // Shows the first key alone, though bind_keys binds the others too. The portable form gives
    // text such as "Ctrl+S" whatever the language of the system.
    return spec.keys.isEmpty() ? QString() : QKeySequence(spec.keys.constFirst()).toString(QKeySequence::PortableText);
}

void CommandTable::build_menu_bar(QMenuBar* bar, const std::vector<MenuLayout>& menus)
{
    std::vector<MnemonicLabel> titles;
    for (const MenuLayout& layout : menus)
        titles.push_back({layout.title});
    const QStringList marked = with_mnemonics(titles);
    for (std::size_t i = 0; i < menus.size(); ++i)
        _fill_menu(bar->addMenu(marked[qsizetype(i)]), menus[i].entries);
}

QStringList CommandTable::_marked_labels(const QStringList& entries) const
{
    std::vector<MnemonicLabel> labels;
    for (const QString& entry : entries) {
        if (entry == QLatin1String("-")) {
            // A separator keeps an empty place, so that the marked labels have the same indexes as
            // the entries. _fill_menu relies on this when it reads both lists with one counter.
            labels.push_back({});
            continue;
        }
        const CommandSpec& spec = get(entry.startsWith(u'@') ? entry.mid(1) : entry);
        labels.push_back({spec.label, spec.mnemonic});
    }
    return with_mnemonics(labels);
}

void CommandTable::_fill_menu(QMenu* menu, const QStringList& entries)
{
    // Neighbouring checkable entries of a menu form one choice; a checkable
    // entry with no such neighbour is a toggle of its own, which an
    // exclusive group of one would never let the user switch off.
    QActionGroup* group = nullptr;
    QAction* previous_checkable = nullptr;
    const QStringList marked = _marked_labels(entries);
    for (qsizetype n = 0; n < entries.size(); ++n) {
        const QString& entry = entries[n];
        if (entry == QLatin1String("-")) {
            menu->addSeparator();
            group = nullptr;
            previous_checkable = nullptr;
            continue;
        }
        if (entry.startsWith(u'@')) {
            // The entry "@archive" stands for the submenu of the command "archive".
            const CommandSpec& spec = get(entry.mid(1));
            QMenu* sub = menu->addMenu(marked[n]);
            _submenus.insert(spec.id, sub);
            // The group variables belong to one call, so a choice never spans a menu and its
            // submenu. A submenu must not contain itself, directly or through another, or this
            // would not end.
            _fill_menu(sub, spec.submenu);
            group = nullptr;
            previous_checkable = nullptr;
            continue;
        }
        const CommandSpec& spec = get(entry);
        const QString key = key_text(entry);
        // The key is shown after a tab; the binding itself is the shortcut
        // of bind_keys (or the editor's own), never the action's.
        QAction* action = menu->addAction(key.isEmpty() ? marked[n] : marked[n] + u'\t' + key);
        // Copied for the handler, which runs after this loop has ended and looks the command up
        // anew on each trigger.
        const QString id = spec.id;
        QObject::connect(action, &QAction::triggered, menu, [this, id] { run(id); });
        if (!spec.checkable) {
            group = nullptr;
            previous_checkable = nullptr;
        } else {
            action->setCheckable(true);
            // The group is made when the second neighbour turns up, and the first is added to it
            // then. For entries A, B, C, all checkable, A stays alone at first, B creates the
            // group with A and B, and C joins it. A separator, a submenu or a plain entry ends the
            // run.
            if (!group && previous_checkable) {
                group = new QActionGroup(menu);
                group->addAction(previous_checkable);
            }
            if (group)
                group->addAction(action);
            previous_checkable = action;
        }
        _actions.insert(id, action);
    }
}

QFrame* CommandTable::build_toolbar(QWidget* parent, const Theme& theme, const ToolbarLayout& layout)
{
    auto* frame = new QFrame(parent);
    theme.style_frame(frame);
    auto* row = new QHBoxLayout(frame);
    // Each button has 3 pixels of room on either side; a separator 8.
    row->setContentsMargins(10 + 3, 8, 10 + 3, 8);
    row->setSpacing(6);
    bool right_end = false;
    for (const QString& entry : layout) {
        if (entry == QLatin1String(">")) {
            row->addStretch(1);
            right_end = true;
            continue;
        }
        if (entry == QLatin1String("-")) {
            auto* holder = new QWidget(frame);
            auto* column = new QVBoxLayout(holder);
            // The row's spacing of 6 is 3 for each neighbour. The separator's own 3 and this
            // margin of 5 make up its 8 pixels.
            column->setContentsMargins(8 - 3, 3, 8 - 3, 3);
            column->addWidget(theme.make_rule(Qt::Vertical, holder));
            row->addWidget(holder);
            continue;
        }
        if (entry == QLatin1String("#position")) {
            _position = new QLabel(QStringLiteral("1 / 1"), frame);
            _position->setAlignment(Qt::AlignCenter);
            // Room for seven digits, about the length of "12 / 34", keeps the buttons beside it
            // from shifting as the numbers change. It is a minimum, so a longer text can still
            // widen the label.
            _position->setMinimumWidth(_position->fontMetrics().horizontalAdvance(u'0') * 7);
            theme.style_muted(_position);
            row->addWidget(_position);
            continue;
        }
        const CommandSpec& spec = get(entry);
        auto* button = new QPushButton(spec.tool_text, frame);
        // A click leaves the keyboard focus where it was, so typing can go on there.
        button->setFocusPolicy(Qt::NoFocus);
        theme.style_button(button, spec.tool_kind);
        const QString key = key_text(entry);
        Tooltip::attach(button, key.isEmpty() ? spec.hint : spec.hint + QStringLiteral(" (") + key + u')');
        if (spec.tool_kind == ButtonKind::Glyph) {
            // The arrows are two characters of their font wide, plus the inner spacing.
            button->setFixedWidth(QFontMetrics(theme.glyph_font).horizontalAdvance(u'0') * 2 + 2 * 12);
        }
        const QString id = spec.id;
        QObject::connect(button, &QPushButton::clicked, frame, [this, id] { run(id); });
        _buttons.insert(id, button);
        row->addWidget(button);
    }
    // Without a ">" in the layout the spare width goes to the end, which keeps the buttons at the
    // left.
    if (!right_end)
        row->addStretch(1);
    return frame;
}

// Goes over the commands known at this moment; one added later gets no shortcut. Each key of a
// command has a shortcut of its own, and those of editor scope are left out.
void CommandTable::bind_keys(QWidget* window, const std::function<bool(const QWidget*)>& takes_text)
{
    for (const CommandSpec& spec : _specs) {
        if (spec.scope == KeyScope::Editor)
            continue;
        for (const QKeyCombination& key : spec.keys) {
            auto* shortcut = new QShortcut(QKeySequence(key), window);
            shortcut->setContext(Qt::WindowShortcut);
            const QString id = spec.id;
            const bool idle_only = spec.scope == KeyScope::Idle;
            QObject::connect(shortcut, &QShortcut::activated, window, [this, id, idle_only, takes_text] {
                // Focus is looked up when the key is pressed, not when it is bound. It may be
                // null, so takes_text has to accept that, as is_text_field does.
                if (idle_only && takes_text(QApplication::focusWidget()))
                    return;
                run(id);
            });
        }
    }
}

bool CommandTable::is_window_key(const QKeyEvent* event) const
{
    const QKeyCombination key = normalized_key(event->key(), event->modifiers());
    // The pressed key is normalized but the declared ones are compared as they stand, so a window
    // command must declare its keys in normalized form: Shift+Tab, not Backtab.
    for (const CommandSpec& spec : _specs)
        if (spec.scope == KeyScope::Window && spec.keys.contains(key))
            return true;
    return false;
}

QKeyCombination normalized_key(int key, Qt::KeyboardModifiers modifiers)
{
    // Drops flags such as the keypad one, so that a keypad key compares equal to its twin on the
    // main block.
    modifiers &= (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    // Many keyboards need Shift to type a plus, so Ctrl+Shift+Plus is taken as Ctrl+Plus.
    if (key == Qt::Key_Plus)
        modifiers &= ~Qt::ShiftModifier;
    return QKeyCombination(modifiers, Qt::Key(key));
}

bool is_text_field(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    // A combo box takes typed text just when it is editable; otherwise it is a plain list.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

}  // namespace voskel
