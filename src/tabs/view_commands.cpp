/*
 * Keeps the current wrap mode and font and pushes each change to the pages through DeckSync and to
 * the settings. Construction applies the stored values to the pages; after that, commands
 * registered in the table drive the changes. declare_commands must run before apply_wrap, which
 * looks up its menu entry through the stored table pointer.
 */
#include "tabs/view_commands.h"

#include "commands/command_table.h"
#include "core/window_settings.h"
#include "dialogs/window_services.h"
#include "tabs/deck_sync.h"
#include "theme/theme.h"

#include <QAction>

#include <algorithm>

namespace voskel {

ViewCommands::ViewCommands(DeckSync& sync, WindowSettings& settings, WindowServices& services)
    : _sync(sync), _settings(settings), _services(services), _wrap_mode(settings.wrap()),
      _font_family(settings.font_family()), _font_size(settings.font_size())
{
    _sync.apply_wrap(_wrap_mode);
    _sync.apply_font(hinted_font(_font_family, _font_size, QFont::TypeWriter));
}

void ViewCommands::declare_commands(CommandTable& table)
{
    using namespace view_ids;
    _table = &table;
    const auto C = Qt::ControlModifier;
    // The run handlers capture `this`, so this object must outlive any use of the commands.
    auto add = [&table](CommandSpec spec) { table.add(std::move(spec)); };
    // One entry a command; kept as a table, one or two lines an entry.
    // clang-format off
    add({.id = WRAP_WORD, .label = "Word wrap", .checkable = true,
         .run = [this] { apply_wrap(QStringLiteral("word")); }});
    add({.id = WRAP_NONE, .label = "No wrap", .checkable = true,
         .run = [this] { apply_wrap(QStringLiteral("none")); }});
    add({.id = LARGER_TEXT, .label = "Larger text", .keys = {C | Qt::Key_Plus, C | Qt::Key_Equal},
         .run = [this] { bump_font(+1); }});
    add({.id = SMALLER_TEXT, .label = "Smaller text", .keys = {C | Qt::Key_Minus}, .run = [this] { bump_font(-1); }});
    // clang-format on
}

void ViewCommands::apply_wrap(const QString& mode)
{
    // Any mode other than "none" becomes "word", so the pages, the checked entry and the settings
    // get the same value.
    _wrap_mode = mode == QLatin1String("none") ? mode : QStringLiteral("word");
    if (QAction* entry =
            _table->action(_wrap_mode == QLatin1String("none") ? view_ids::WRAP_NONE : view_ids::WRAP_WORD))
        entry->setChecked(true);
    _sync.apply_wrap(_wrap_mode);
    _settings.set_wrap(_wrap_mode);
}

void ViewCommands::bump_font(int step)
{
    // At 48 a further step up leaves 48, and the font is still applied and stored again.
    _font_size = std::clamp(_font_size + step, 6, 48);
    _sync.apply_font(hinted_font(_font_family, _font_size, QFont::TypeWriter));
    _settings.set_font(_font_family, _font_size);
    _services.refresh_status();
}

void ViewCommands::persist()
{
    // Writes the members as they stand, without reading anything back from the pages.
    _settings.persist_view(_wrap_mode, _font_family, _font_size);
}

}  // namespace voskel
