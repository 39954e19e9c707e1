#include "core/notebook_format.h"

#include "core/categories.h"
#include "core/constants.h"
#include "core/markdown.h"
#include "core/system_error.h"
#include "core/text.h"
#include "platform/posix_file.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>

namespace voskel {

bool is_format_id(const QString& id)
{
    return id == FORMAT_ID || LEGACY_FORMAT_IDS.contains(id);
}

namespace {

bool is_notebook_document(const Json& doc)
{
    if (!doc.is_object())
        return false;
    const auto format = doc.find("format");
    if (format == doc.end() || !format->is_string())
        return false;
    if (!is_format_id(from_std(format->get_ref<const std::string&>())))
        return false;
    const auto tabs = doc.find("tabs");
    return tabs != doc.end() && tabs->is_array();
}

bool has_tab(const Json& doc)
{
    const Json& tabs = doc["tabs"];
    return std::any_of(tabs.begin(), tabs.end(), [](const Json& element) { return element.is_object(); });
}

// The tabs' texts are taken out of the tree as they are converted, so that a
// big notebook is never held as its whole parse and its whole text at once.
TabRecords take_tabs(Json& doc)
{
    TabRecords records;
    Json& tabs = doc["tabs"];
    records.reserve(tabs.size());
    int number = 0;
    for (Json& element : tabs) {
        ++number;
        if (!element.is_object())
            continue;
        TabRecord r;
        r.name = nonempty_string(element, "name").value_or(QStringLiteral("Note%1").arg(number));
        r.content = nonempty_string(element, "content").value_or(QString());
        if (const auto c = element.find("content"); c != element.end() && c->is_string())
            std::string().swap(c->get_ref<std::string&>());
        // Only a textual cursor can name a position; anything else is as
        // good as absent, since opening ignores positions it cannot read.
        if (const auto c = element.find("cursor"); c != element.end() && c->is_string())
            r.cursor = from_std(c->get_ref<const std::string&>());
        r.category = nonempty_string(element, "category");
        records.push_back(std::move(r));
    }
    return records;
}

bool is_notebook_with_tabs(const std::optional<Json>& doc)
{
    return doc && is_notebook_document(*doc) && has_tab(*doc);
}

// A document that is_notebook_with_tabs, emptied of its tabs' texts.
ParsedNotebook take_notebook(Json& doc)
{
    TabRecords tabs = take_tabs(doc);
    CategoryRecords categories = parse_categories(doc, tabs);
    return ParsedNotebook {std::move(tabs), std::move(categories), {}};
}

std::optional<ParsedNotebook> from_document(std::optional<Json> doc)
{
    if (!is_notebook_with_tabs(doc))
        return std::nullopt;
    return take_notebook(*doc);
}

ParsedNotebook from_text_fallbacks(const QString& text, const QString& path)
{
    if (auto md = tabs_from_markdown(text)) {
        CategoryRecords categories = parse_categories(Json::object(), *md);
        return {std::move(*md), std::move(categories), {}};
    }
    TabRecord plain;
    const QString stem = file_stem(path);
    plain.name = stem.isEmpty() ? QStringLiteral("Note1") : stem;
    plain.content = text;
    return {{std::move(plain)}, {}, {}};
}

}  // namespace

ParsedNotebook parse_notebook(const QString& text, const QString& path)
{
    if (auto notebook = from_document(parse_json(text)))
        return std::move(*notebook);
    return from_text_fallbacks(text, path);
}

ParsedNotebook parse_notebook_bytes(QByteArray bytes, const QString& path)
{
    // Valid UTF-8 without CR decodes to exactly these bytes' text, and the
    // JSON parser rejects invalid UTF-8, so a success here is what the slow
    // path would have found.
    const bool has_cr = bytes.contains('\r');
    if (!has_cr) {
        if (std::optional<Json> doc = parse_json(bytes); is_notebook_with_tabs(doc)) {
            // Nothing falls back to the bytes now: they go before the texts
            // come.
            bytes = QByteArray();
            return take_notebook(*doc);
        }
    }
    const QString text = decode_user_text(bytes);
    if (has_cr || text.contains(QChar::ReplacementCharacter)) {
        if (auto notebook = from_document(parse_json(text)))
            return std::move(*notebook);
    }
    return from_text_fallbacks(text, path);
}

// Texts from this many units on are counted while they are read.
constexpr qsizetype BIG_TEXT = qsizetype(1) << 20;

std::optional<ParsedNotebook> read_notebook_file(const QString& path, QString* error, const ReadProgress& progress)
{
    // A notebook document is a JSON object, whose first byte after white
    // space is '{'; until a byte says which, the bytes are kept.
    enum class Kind { unknown, document, text } kind = Kind::unknown;
    QByteArray bytes;
    std::optional<TextDecoder> text;
    qint64 done = 0;
    int err = 0;
    const bool read =
        platform::read_file_chunks(platform::encode_path(path), -1, &err, [&](QByteArrayView chunk, qint64 size) {
            done += chunk.size();
            if (kind == Kind::text) {
                text->feed(chunk);
            } else if (kind == Kind::document) {
                bytes.append(chunk);
            } else {
                // White space only so far, kept in `bytes`.
                qsizetype first = 0;
                while (first < chunk.size() &&
                       (chunk[first] == ' ' || chunk[first] == '\t' || chunk[first] == '\n' || chunk[first] == '\r'))
                    ++first;
                if (first == chunk.size()) {
                    bytes.append(chunk);
                } else if (chunk[first] == '{') {
                    kind = Kind::document;
                    bytes.reserve(qsizetype(size));
                    bytes.append(chunk);
                } else {
                    kind = Kind::text;
                    text.emplace(size, size >= BIG_TEXT);
                    text->feed(bytes);
                    text->feed(chunk);
                    bytes = QByteArray();
                }
            }
            return !progress || progress(done, size);
        });
    if (!read) {
        if (error)
            *error = err == ECANCELED ? READ_CANCELLED : system_error(err, path);
        return std::nullopt;
    }
    if (kind != Kind::text)
        return parse_notebook_bytes(std::move(bytes), path);
    const QString decoded = text->finish();
    ParsedNotebook notebook = from_text_fallbacks(decoded, path);
    if (notebook.tabs.size() == 1 && notebook.tabs.front().content.size() >= BIG_TEXT) {
        const QString& content = notebook.tabs.front().content;
        const auto counted = text->tally();
        // The decoder's counts hold when the tab holds the very text decoded.
        const bool same = content.constData() == decoded.constData() && content.size() == decoded.size();
        notebook.plain_tally = counted && same ? *counted : tally_text(content, 2);
    }
    return notebook;
}

CategoryRecords parse_categories(const Json& document, const TabRecords& tabs)
{
    CategoryRecords list;
    QSet<QString> seen;
    if (document.is_object()) {
        const auto declared = document.find("categories");
        if (declared != document.end() && declared->is_array()) {
            for (const Json& element : *declared) {
                if (!element.is_object())
                    continue;
                QString name;
                if (const auto n = element.find("name"); n != element.end() && n->is_string())
                    name = strip(from_std(n->get_ref<const std::string&>()));
                if (name.isEmpty() || seen.contains(name))
                    continue;
                CategoryRecord record;
                record.name = name;
                if (const auto c = element.find("color"); c != element.end())
                    record.color = color_or_default(*c);
                if (const auto f = element.find("collapsed"); f != element.end())
                    record.collapsed = truthy(*f);
                seen.insert(name);
                list.push_back(std::move(record));
            }
        }
    }
    QStringList used;
    used.reserve(qsizetype(tabs.size()));
    for (const TabRecord& tab : tabs)
        if (tab.category)
            used.append(*tab.category);
    return complete_categories(std::move(list), used);
}

void write_notebook_document(ChunkedOutput& out, const TabsToWrite& tabs, const CategoryRecords& categories, int active)
{
    // Written directly rather than through a JSON tree: a notebook of
    // thousands of tabs, or of one tab of gigabytes, would otherwise be
    // copied twice more on every save. The layout is the library's
    // two-space pretty form, which the tests compare byte for byte.
    QByteArray head;
    auto string = [&out, &head](QStringView text) {
        append_json_string(head, text);
        out << head;
        head.truncate(0);
    };
    out << "{\n  \"format\": ";
    string(FORMAT_ID);
    out << ",\n  \"version\": " << QByteArray::number(FORMAT_VERSION);
    out << ",\n  \"active\": " << QByteArray::number(active);
    out << ",\n  \"categories\": ";
    if (categories.empty()) {
        out << "[]";
    } else {
        out << "[";
        for (std::size_t i = 0; i < categories.size(); ++i) {
            const CategoryRecord& c = categories[i];
            out << (i ? ",\n    {\n      \"name\": " : "\n    {\n      \"name\": ");
            string(c.name);
            out << ",\n      \"color\": ";
            string(c.color);
            out << (c.collapsed ? ",\n      \"collapsed\": true\n    }" : ",\n      \"collapsed\": false\n    }");
        }
        out << "\n  ]";
    }
    out << ",\n  \"tabs\": ";
    if (tabs.empty()) {
        out << "[]";
    } else {
        out << "[";
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            const TabToWrite& t = tabs[i];
            out << (i ? ",\n    {\n      \"name\": " : "\n    {\n      \"name\": ");
            string(t.name);
            out << ",\n      \"content\": \"";
            t.text([&out](QStringView part) { out.json_text(part); });
            out.end_text();
            out << "\"";
            if (t.cursor) {
                out << ",\n      \"cursor\": ";
                string(*t.cursor);
            }
            if (t.category && !t.category->isEmpty()) {
                out << ",\n      \"category\": ";
                string(*t.category);
            }
            out << "\n    }";
        }
        out << "\n  ]";
    }
    out << "\n}";
}

QByteArray notebook_document(const TabRecords& tabs, const CategoryRecords& categories, int active)
{
    const TabsToWrite to_write = TabToWrite::all(tabs);
    return collect_output([&](ChunkedOutput& out) { write_notebook_document(out, to_write, categories, active); });
}

void write_text(ChunkedOutput& out, const TabsToWrite& tabs)
{
    if (tabs.empty())
        return;
    tabs.front().text([&out](QStringView part) { out.text(part); });
    out.end_text();
}

WriteForm write_form_for(const QString& path)
{
    const QString ext = lower_ext(path);
    if (MARKDOWN_EXTS.contains(ext))
        return WriteForm::Markdown;
    if (PLAIN_EXTS.contains(ext))
        return WriteForm::PlainText;
    return WriteForm::Notebook;
}

}  // namespace voskel
