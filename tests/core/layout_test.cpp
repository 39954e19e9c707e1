// The files the program writes, compared byte for byte with what Python's
// json module (and a literal Python rendering of the marker rules) gives for
// the same data.

#include "core/markdown.h"
#include "core/notebook_format.h"
#include "core/settings.h"

#include "core_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace voskel;
using voskel::test::py_str;
using voskel::test::run_python;

namespace {

// Holds for code points above 0xFFFF, which need two UTF-16 units: 0x1f600 becomes 0xd83d and
// 0xde00.
QString astral(char32_t c)
{
    const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
    return QString(pair, 2);
}

// Every control character, DEL, and the separators JSON leaves alone.
QString awkward_text()
{
    QString s = QStringLiteral("quote \" backslash \\ slash / ");
    // The loop starts at 0, so the text contains a NUL. It is added by QChar because a C string
    // would end there.
    for (char16_t c = 0; c < 0x20; ++c)
        s += QChar(c);
    s += QChar(0x7f);
    s += QChar(0x85);
    s += QChar(0x2028);
    s += QChar(0x2029);
    s += QChar(0xfeff);
    s += QStringLiteral(" Ärger ÿ € ");
    s += astral(0x1f600) + astral(0x1d11e) + astral(0x10ffff);
    return s;
}

// The order matters: tests pick tabs by index, such as 3 for the empty category and 0 for a tab
// without one. Between them the tabs have the cursor and the category present, absent and, for the
// category, empty.
TabRecords sample_tabs()
{
    return {
        {QStringLiteral("Plain"), QStringLiteral("line 1\nline 2\n"), QStringLiteral("2.3"), std::nullopt},
        {QStringLiteral("Ünïcødé ") + astral(0x1f600), awkward_text(), QStringLiteral("1.0"), QStringLiteral("Wörk")},
        {QStringLiteral("\"quoted\" \\ name"), QString(), std::nullopt, QStringLiteral("C:\\dir\\")},
        {QStringLiteral("Empty category"), QStringLiteral("x"), QStringLiteral("1.1"), QString()},
        // A byte-order mark at the start of a value is an ordinary character.
        {QString(QChar(0xfeff)) + QChar(0xfeff) + "bom", QString(QChar(0xfeff)) + "text", QStringLiteral("1.0"),
         QString(QChar(0xfeff))},
    };
}

// Keys are added in the order name, content, cursor, category, since a Python dict keeps that
// order and json.dumps writes it. An absent cursor, and an absent or empty category, get no key at
// all rather than None.
QString py_tabs(const TabRecords& tabs)
{
    QStringList items;
    for (const TabRecord& t : tabs) {
        QString item = QStringLiteral("{'name': %1, 'content': %2").arg(py_str(t.name), py_str(t.content));
        if (t.cursor)
            item += QStringLiteral(", 'cursor': %1").arg(py_str(*t.cursor));
        if (t.category && !t.category->isEmpty())
            item += QStringLiteral(", 'category': %1").arg(py_str(*t.category));
        items << item + u'}';
    }
    return u'[' + items.join(QStringLiteral(", ")) + u']';
}

// The reference for notebook_document: the same records, passed as Python expressions and laid out
// by json.dumps with an indent of 2 and non-ASCII characters left as they are.
QByteArray python_notebook(const TabRecords& tabs, const CategoryRecords& cats, int active)
{
    QStringList cat_items;
    for (const CategoryRecord& c : cats)
        cat_items << QStringLiteral("{'name': %1, 'color': %2, 'collapsed': %3}")
                         .arg(py_str(c.name), py_str(c.color), c.collapsed ? "True" : "False");
    // The first arg() fills %1 with the number, and the second fills %2 and %3 in a single pass,
    // so a percent sign in an inserted text could not be taken for a place marker.
    return run_python(
        QStringLiteral("import json,sys\n"
                       "doc = {'format': 'Voskel', 'version': 2, 'active': %1, 'categories': [%2], 'tabs': %3}\n"
                       "sys.stdout.buffer.write(json.dumps(doc, indent=2, ensure_ascii=False).encode('utf-8'))")
            .arg(active)
            .arg(cat_items.join(QStringLiteral(", ")), py_tabs(tabs)));
}

// A Python expression for a JSON value, with texts passed as UTF-8 bytes
// and numbers in full precision, so no JSON writer of ours is involved.
QString py_value(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::null: return QStringLiteral("None");
    case Json::value_t::boolean: return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case Json::value_t::number_integer: return QString::number(v.get<std::int64_t>());
    // Unsigned numbers are read as such because 12345678901234567890, used in the settings test,
    // does not fit into a signed 64-bit integer.
    case Json::value_t::number_unsigned: return QString::number(v.get<std::uint64_t>());
    case Json::value_t::number_float: {
        char buf[64];
        // Seventeen significant digits bring back the same double: 0.1 is passed as
        // 0.10000000000000001, which Python reads as the same value and writes as 0.1. The float()
        // call keeps a whole number a float.
        std::snprintf(buf, sizeof buf, "float('%.17g')", v.get<double>());
        return QString::fromLatin1(buf);
    }
    case Json::value_t::string: return py_str(from_std(v.get<std::string>()));
    case Json::value_t::array: {
        QStringList items;
        for (const Json& e : v)
            items << py_value(e);
        return u'[' + items.join(u',') + u']';
    }
    case Json::value_t::object: {
        QStringList items;
        // Items are passed in the order the object yields them, and Python keeps it, so the order
        // of keys is part of the comparison.
        for (const auto& [k, e] : v.items())
            items << py_str(from_std(k)) + u':' + py_value(e);
        return u'{' + items.join(u',') + u'}';
    }
    default: return QStringLiteral("None");
    }
}

}  // namespace

TEST(WrittenLayout, NotebookDocumentMatchesPythonJsonDumps)
{
    const CategoryRecords cats = {{QStringLiteral("Wörk"), QStringLiteral("coral"), true},
                                  {QStringLiteral("C:\\dir\\"), QStringLiteral("teal"), false},
                                  {QStringLiteral("\"") + astral(0x1f4a9), QStringLiteral("grey"), false}};
    const TabRecords tabs = sample_tabs();
    // The bytes are compared, so indentation, key order, escapes and separators all have to agree.
    EXPECT_EQ(notebook_document(tabs, cats, 3), python_notebook(tabs, cats, 3));

    const QByteArray bare = notebook_document({{"Only", "", std::nullopt, std::nullopt}}, {}, 0);
    EXPECT_EQ(bare, python_notebook({{"Only", "", std::nullopt, std::nullopt}}, {}, 0));
    // json.dumps keeps an empty list on one line even with an indent, and puts no line feed after
    // the document.
    EXPECT_TRUE(bare.contains("\"categories\": [],")) << bare.toStdString();
    EXPECT_FALSE(bare.endsWith('\n'));

    EXPECT_EQ(notebook_document({}, {}, 0), python_notebook({}, {}, 0));
}

TEST(WrittenLayout, NotebookDocumentReadsBackAsWritten)
{
    const TabRecords tabs = sample_tabs();
    const CategoryRecords cats = {{QStringLiteral("Wörk"), QStringLiteral("coral"), true},
                                  {QStringLiteral("C:\\dir\\"), QStringLiteral("teal"), false}};
    // The path is only a name for the parser here; the bytes come straight from the writer.
    const ParsedNotebook back = parse_notebook_bytes(notebook_document(tabs, cats, 1), "/x/n.vsk");
    TabRecords expected = tabs;
    expected[3].category.reset();  // an empty category is not written
    EXPECT_EQ(back.tabs, expected);
    CategoryRecords expected_cats = cats;
    // The last sample tab uses a category, a lone U+FEFF, that is not in `cats`. Reading adds it
    // after the listed ones, in purple and not collapsed.
    expected_cats.push_back({QString(QChar(0xfeff)), QStringLiteral("purple"), false});
    EXPECT_EQ(back.categories, expected_cats);
}

TEST(WrittenLayout, MarkdownMatchesTheMarkerRulesRenderedInPython)
{
    // The backslashes are doubled so that Python, not C++, reads the \n escapes. A single tab
    // without a category is returned untouched; otherwise rstrip drops the feeds at the end of
    // each content and one is put back.
    const QString reference = QStringLiteral(
        "import sys\n"
        "def md(tabs):\n"
        "    if len(tabs) == 1 and not tabs[0].get('category'):\n"
        "        return tabs[0]['content']\n"
        "    chunks = []\n"
        "    for t in tabs:\n"
        "        label = t['name'] + (' | ' + t['category'] if t.get('category') else '')\n"
        "        chunks.append('<!-- voskel:tab ' + label + ' -->\\n\\n' + t['content'].rstrip('\\n') + '\\n')\n"
        "    return '\\n'.join(chunks)\n"
        "sys.stdout.buffer.write(md(%1).encode('utf-8'))");
    TabRecords tabs = sample_tabs();
    // Feeds on both sides show that those at the start stay and those at the end are cut to one.
    tabs.push_back({QStringLiteral("Trailing"), QStringLiteral("\n\nlead\n\n\n"), std::nullopt, std::nullopt});
    // tabs[0] alone has no category and gives its bare text, while tabs[1] alone has one and gets
    // a marker. The tab "One" has an empty category, which counts as none, so its two final feeds
    // stay.
    const std::vector<TabRecords> cases = {
        tabs,
        {tabs[0]},
        {tabs[1]},
        {{QStringLiteral("One"), QStringLiteral("text\n\n"), std::nullopt, QString()}},
        {tabs[2], tabs[2]},
    };
    for (const TabRecords& c : cases)
        EXPECT_EQ(markdown_from_tabs(c).toUtf8(), run_python(reference.arg(py_tabs(c))));
    EXPECT_EQ(markdown_from_tabs({}), QString());
}

TEST(WrittenLayout, SettingsFileMatchesPythonJsonDumpsWithAsciiEscapes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Set before the first settings call, so that the file lands in the temporary directory. Being
    // declared after `dir`, it is undone before the directory is removed.
    voskel::test::ScopedEnv appdata("APPDATA", dir.path());

    Settings s = Settings::object();
    s["recent"] = Json::array({to_std("/home/jürgen/Notizen/Ärger.vsk"), to_std("/tmp/" + astral(0x1f600) + ".md"),
                               "C:\\Users\\x\\\"q\".vsk"});
    s["wrap"] = "none";
    s["font_family"] = to_std(QStringLiteral("DejaVu Sans Mono ") + QChar(0x2028) + QChar(0x7f));
    s["font_size"] = 14;
    s["check_for_updates"] = false;
    s["last_update_check"] = 1712345678;
    s["latest_release"] = {{"version", "2.1.0"},
                           {"download_url", "https://example.org/a b"},
                           {"page_url", ""},
                           {"notes", "line\nnext\t\"tab\"\r\x01 ünï"}};
    s["cabinets"] = Json::array();
    s["open_folders"] = Json::array({"/z"});
    s["folders_hidden"] = true;
    s["welcomed"] = true;
    // The key itself needs escaping too. The numbers cover the spots where writers differ: Python
    // gives 1e-7 as 1e-07, and the large integer needs the unsigned type.
    s[to_std(QStringLiteral("ünknown ") + astral(0x1d11e))] = {
        {"nested",
         Json::array({1, -2, 2.5, 0.1, 1e-7, 1712345678.25, 12345678901234567890ull, nullptr, Json::object()})}};
    save_settings(s);

    QFile f(settings_path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    const QByteArray expected = run_python(
        QStringLiteral("import json,sys\n"
                       "sys.stdout.buffer.write(json.dumps(%1, indent=2, ensure_ascii=True).encode('ascii'))")
            .arg(py_value(s)));
    EXPECT_EQ(written, expected);
    // The cast matters: where char is signed, a byte of 0x80 or more would be negative and pass
    // the comparison.
    for (char c : written)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << "non-ASCII byte in the settings file";
    EXPECT_EQ(load_settings(), s);
}

TEST(WrittenLayout, FormFollowsTheTargetsExtensionInAnyCase)
{
    // Only the last extension of the file name decides, so a.md.vsk is a notebook. The dot in
    // /x/.txt starts the name and the one in /x.md/notes belongs to a directory, so neither gives
    // an extension; no extension or an unlisted one means notebook.
    const std::vector<std::pair<QString, WriteForm>> rows = {
        {"/x/a.md", WriteForm::Markdown},       {"/x/a.MD", WriteForm::Markdown},
        {"/x/a.Markdown", WriteForm::Markdown}, {"/x/a.txt.md", WriteForm::Markdown},
        {"/x/a.txt", WriteForm::PlainText},     {"/x/a.LOG", WriteForm::PlainText},
        {"/x/a.text", WriteForm::PlainText},    {"/x/a.vsk", WriteForm::Notebook},
        {"/x/a.qlm", WriteForm::Notebook},      {"/x/a.md.vsk", WriteForm::Notebook},
        {"/x/notes", WriteForm::Notebook},      {"/x/.txt", WriteForm::Notebook},
        {"/x/a.json", WriteForm::Notebook},     {"/x.md/notes", WriteForm::Notebook},
    };
    for (const auto& [path, form] : rows)
        EXPECT_EQ(write_form_for(path), form) << path.toStdString();
}
