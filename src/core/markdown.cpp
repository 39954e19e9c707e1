/*
 * Turns tabs into one Markdown text and back, and cuts Markdown into tabs by its headings. Writing
 * streams the tabs' parts to the output, with marker lines that carry name and category. Both
 * readers gather lines into a body and store it when the next marker or heading comes, so each
 * needs one more storing call after its loop.
 */
#include "core/markdown.h"

#include "core/text.h"

namespace voskel {
namespace {

// Takes off line feeds only, so the spaces that indent a first line stay.
QString strip_lf(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u'\n')
        ++b;
    while (e > b && s[e - 1] == u'\n')
        --e;
    return s.mid(b, e - b);
}

bool has_ink(const QStringList& lines)
{
    for (const QString& line : lines)
        for (QChar ch : line)
            if (!is_white(ch.unicode()))
                return true;
    return false;
}

bool is_fence(const QString& line)
{
    return lstrip(line).startsWith(QStringLiteral("```"));
}

// Level of a heading line (1 to 6), or 0.
int heading_level(const QString& line)
{
    int hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return 0;
    // The hashes must end the line or be followed by a space: "## Plan" gives 2, "#tag" gives 0.
    return (hashes == line.size() || line[hashes] == u' ') ? hashes : 0;
}

}  // namespace

void write_markdown(ChunkedOutput& out, const TabsToWrite& tabs)
{
    const auto text = [&out](QStringView part) { out.text(part); };
    if (tabs.size() == 1 && (!tabs[0].category || tabs[0].category->isEmpty())) {
        tabs[0].text(text);
        out.end_text();
        return;
    }
    bool first = true;
    for (const TabToWrite& tab : tabs) {
        if (!first)
            out << "\n";
        first = false;
        QString marker = MD_MARKER_OPEN + tab.name;
        if (tab.category && !tab.category->isEmpty())
            marker += MD_CATEGORY_SEPARATOR + *tab.category;
        text(marker + MD_MARKER_CLOSE + QStringLiteral("\n\n"));
        // Line feeds at the end are left out (one follows): held back until
        // something else comes after them.
        qsizetype feeds = 0;
        // The count outlives each call because a text may be cut between its line feeds: "a\n"
        // writes "a" and holds one feed, then "\nb" writes that feed and "\nb".
        tab.text([&](QStringView part) {
            qsizetype end = part.size();
            while (end > 0 && part[end - 1] == u'\n')
                --end;
            if (end == 0) {
                feeds += part.size();
                return;
            }
            for (; feeds > 0; --feeds)
                out.text(u"\n");
            out.text(part.first(end));
            feeds = part.size() - end;
        });
        // Must come before the bytes below, as the output may still hold a surrogate that ended
        // the last part.
        out.end_text();
        out << "\n";
    }
}

QString markdown_from_tabs(const TabRecords& tabs)
{
    const TabsToWrite to_write = TabToWrite::all(tabs);
    return QString::fromUtf8(collect_output([&](ChunkedOutput& out) { write_markdown(out, to_write); }));
}

bool is_marker(QStringView line)
{
    const QString trimmed = rstrip(line);
    return trimmed.startsWith(MD_MARKER_OPEN) && trimmed.endsWith(MD_MARKER_CLOSE);
}

QString marker_name(QStringView line)
{
    const QString trimmed = rstrip(line);
    const qsizetype from = MD_MARKER_OPEN.size();
    const qsizetype to = trimmed.size() - MD_MARKER_CLOSE.size();
    // The opening and the closing can share a space: "<!-- voskel:tab -->" has 19 characters, so
    // `from` is 16 and `to` 15, and the name is empty.
    if (to <= from)
        return QString();
    return strip(QStringView(trimmed).mid(from, to - from));
}

std::optional<TabRecords> tabs_from_markdown(const QString& text)
{
    // Cheap refusal for the common case of a file without any marker: a
    // search for its first character runs at memory speed, where a search
    // for the whole marker is several times slower over a big text.
    const QStringView view(text);
    bool marked = false;
    for (qsizetype at = view.indexOf(u'<'); at >= 0 && !marked; at = view.indexOf(u'<', at + 1))
        marked = view.sliced(at).startsWith(MD_MARKER_OPEN);
    if (!marked)
        return std::nullopt;
    const QStringList lines = split_lines(text);
    // The search above also stops at an opening in the middle of a line; only a line that is
    // wholly a marker counts.
    bool any = false;
    for (const QString& line : lines)
        if (is_marker(line)) {
            any = true;
            break;
        }
    if (!any)
        return std::nullopt;

    TabRecords tabs;
    bool named = false;
    QString name;
    std::optional<QString> category;
    QStringList body;

    // Lines before the first marker become a tab only if they hold more than white space, while a
    // marked section is kept even when empty.
    auto close_section = [&] {
        if (!named) {
            if (has_ink(body))
                tabs.push_back({QStringLiteral("Intro"), strip_lf(body.join(u'\n')), std::nullopt, std::nullopt});
            return;
        }
        tabs.push_back({name, strip_lf(body.join(u'\n')), std::nullopt, category});
    };

    for (const QString& line : lines) {
        if (!is_marker(line)) {
            body.append(line);
            continue;
        }
        close_section();
        const QString label = marker_name(line);
        // The first separator decides: "a | b | c" gives the name "a" and the category "b | c".
        const qsizetype sep = label.indexOf(MD_CATEGORY_SEPARATOR);
        category.reset();
        if (sep >= 0) {
            name = strip(QStringView(label).left(sep));
            const QString cat = strip(QStringView(label).mid(sep + MD_CATEGORY_SEPARATOR.size()));
            if (!cat.isEmpty())
                category = cat;
        } else {
            name = label;
        }
        // The section before is already stored, so an Intro counts too: a nameless first marker
        // after one becomes Note2.
        if (name.isEmpty())
            name = QStringLiteral("Note%1").arg(tabs.size() + 1);
        named = true;
        body.clear();
    }
    close_section();
    if (tabs.empty())
        return std::nullopt;
    return tabs;
}

TabRecords split_markdown_by_headings(const QString& text, const QString& fallback)
{
    const QStringList lines = split_lines(text);
    // The fewest hashes of any heading outside code fences: "## A" and "### B" give 2, so "### B"
    // stays in the body of A.
    int target = 0;
    bool fenced = false;
    for (const QString& line : lines) {
        if (is_fence(line)) {
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        const int level = heading_level(line);
        if (level > 0 && (target == 0 || level < target))
            target = level;
    }
    if (target == 0)
        return {{fallback, text, std::nullopt, std::nullopt}};

    const QString hashes(target, u'#');
    TabRecords records;
    bool has_heading = false;
    QString heading;
    QStringList body;
    // Text before the first heading goes under the fallback name, unless it is blank; a heading
    // with nothing below it still gives a record.
    auto keep = [&] {
        if (!has_heading && !has_ink(body))
            return;
        records.push_back(
            {heading.isEmpty() ? fallback : heading, strip_lf(body.join(u'\n')), std::nullopt, std::nullopt});
    };
    // The first pass ends with this set when a fence is never closed.
    fenced = false;
    for (const QString& line : lines) {
        if (is_fence(line))
            fenced = !fenced;
        // The space right after the hashes rules out deeper headings, which have another hash
        // there.
        const bool split = !fenced && line.startsWith(hashes) && line.size() > target && line[target] == u' ';
        if (!split) {
            body.append(line);
            continue;
        }
        keep();
        has_heading = true;
        heading = strip(QStringView(line).mid(target + 1));
        body.clear();
    }
    keep();
    if (records.empty())
        return {{fallback, text, std::nullopt, std::nullopt}};
    return records;
}

}  // namespace voskel
