// The category list, filing tabs, and the filter's references.
#include "notebook/category_model.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <deque>

namespace voskel {
namespace {

// Exercises the category model on plain Filed records, with no tab widgets. A test seeds
// model.categories directly, makes records with page(), and passes the list of their pointers to
// the model calls that look at tabs or refile them. The model writes through those pointers, so a
// test can keep what page() returned and check its category afterwards. names() shows the stored
// list, and changes counts the reports of a changed structure; seeding by hand is not reported.
class Categories : public ::testing::Test {
protected:
    Categories()
    {
        model.on_structure_changed = [this] { ++changes; };
    }

    // A tab as the model sees it: no widget needed. Names only label the rows.
    Filed* page(const QString&, const std::optional<QString>& category = std::nullopt)
    {
        owned.push_back(Filed {category_ref(category)});
        pages.append(&owned.back());
        return &owned.back();
    }
    // Reads the stored list without asking the model to complete it, so a category found on a tab
    // shows here once a model call has appended it.
    QStringList names() const
    {
        QStringList out;
        for (const CategoryRecord& c : model.categories)
            out.append(c.name + u'/' + c.color);
        return out;
    }

    CategoryModel model;
    // A deque, because push_back leaves references to its elements valid; in a vector, growth
    // could move the records and leave the pointers in pages dangling.
    std::deque<Filed> owned;
    QList<Filed*> pages;
    int changes = 0;
};

TEST_F(Categories, CompletionAppendsNamesOfTabsColouredByPosition)
{
    model.categories = {{"Empty", "pink", true}, {"A", "amber", false}, {"B", "grey", false}};
    page("1", QStringLiteral("C"));
    page("2", QStringLiteral("A"));
    page("3", QStringLiteral("C"));
    page("4", QStringLiteral(""));
    page("5", QStringLiteral("D"));
    // C is appended once, at position 3, and D at position 4, which gives them blue and coral; the
    // empty name adds nothing. The call also stores the completed list, so names() has to be read
    // after it.
    EXPECT_EQ(model.category_names(pages), (QStringList {"Empty", "A", "B", "C", "D"}));
    EXPECT_EQ(names(), (QStringList {"Empty/pink", "A/amber", "B/grey", "C/blue", "D/coral"}));
    EXPECT_TRUE(model.categories[0].collapsed);  // carried through

    model.categories.clear();
    pages.clear();
    // Eight entries fill positions 0 to 7, so Ninth lands on position 8, where the colours start
    // over at teal.
    for (int i = 0; i < 8; ++i)
        model.categories.push_back({QString::number(i), "amber", false});
    page("9", QStringLiteral("Ninth"));
    EXPECT_EQ(model.used_categories(pages).back().color, QStringLiteral("teal"));
    EXPECT_EQ(changes, 0);
}

TEST_F(Categories, AddTrimsRefusesTakenNamesAndUnknownColours)
{
    // The filter starts empty, so Work being selected below comes from adding it.
    model.set_all(false, pages);
    const auto work = model.add_category(QStringLiteral("  Work \t"));
    ASSERT_TRUE(work);
    EXPECT_EQ(work->name, QStringLiteral("Work"));
    EXPECT_EQ(work->color, QStringLiteral("teal"));
    EXPECT_FALSE(work->collapsed);
    EXPECT_TRUE(model.is_selected(QStringLiteral("Work")));
    EXPECT_EQ(changes, 1);

    EXPECT_FALSE(model.add_category(QStringLiteral("Work")));
    EXPECT_FALSE(model.add_category(QStringLiteral(" Work ")));
    EXPECT_FALSE(model.add_category(QStringLiteral("   ")));
    EXPECT_FALSE(model.add_category(QString()));
    EXPECT_EQ(changes, 1);

    // Names differ by case, so work is free. An unknown colour becomes teal, not the amber of
    // position 1.
    EXPECT_EQ(model.add_category(QStringLiteral("work"), QStringLiteral("magenta"))->color, QStringLiteral("teal"));
    EXPECT_EQ(model.add_category(QStringLiteral("Home"), QStringLiteral("purple"))->color, QStringLiteral("purple"));
    EXPECT_EQ(names(), (QStringList {"Work/teal", "work/teal", "Home/purple"}));
}

TEST_F(Categories, RenameMovesTabsAndRefusesTakenOrEmptyNames)
{
    model.categories = {{"Work", "amber", false}, {"Home", "blue", false}};
    Filed* a = page("a", QStringLiteral("Work"));
    Filed* b = page("b", QStringLiteral("Home"));
    model.set_all(true, pages);

    // A category's own name counts as taken too, and blanks are trimmed before the comparison.
    for (const char* refused : {"Home", "Work", " Home ", "  "})
        EXPECT_FALSE(model.rename_category(QStringLiteral("Work"), QLatin1String(refused), pages)) << refused;
    EXPECT_FALSE(model.rename_category(QStringLiteral("Missing"), QStringLiteral("New"), pages));
    EXPECT_EQ(changes, 0);

    EXPECT_TRUE(model.rename_category(QStringLiteral("Work"), QStringLiteral(" Job "), pages));
    EXPECT_EQ(names(), (QStringList {"Job/amber", "Home/blue"}));
    EXPECT_EQ(a->category, QStringLiteral("Job"));
    EXPECT_EQ(b->category, QStringLiteral("Home"));
    EXPECT_TRUE(model.passes(a));  // its place in the filter follows the name
    EXPECT_EQ(changes, 1);
}

TEST_F(Categories, RemoveMakesTabsLooseAndKeepsTheOthersInOrder)
{
    model.categories = {{"A", "amber", false}, {"B", "blue", false}, {"C", "grey", false}};
    Filed* a = page("a", QStringLiteral("B"));
    Filed* c = page("c", QStringLiteral("C"));
    model.remove_category(QStringLiteral("B"), pages);
    EXPECT_EQ(names(), (QStringList {"A/amber", "C/grey"}));
    EXPECT_FALSE(a->category.has_value());
    EXPECT_EQ(c->category, QStringLiteral("C"));
    EXPECT_EQ(changes, 1);
}

TEST_F(Categories, FilingCompletesTheListButLeavesTheFilterAlone)
{
    model.categories = {{"A", "amber", false}};
    Filed* p = page("p");
    model.set_all(true, pages);
    // New is appended at position 1, hence amber, but set_all ran before it existed, so the filter
    // hides the tab just filed there.
    model.set_category(p, QStringLiteral("New"), pages);
    EXPECT_EQ(names(), (QStringList {"A/amber", "New/amber"}));
    EXPECT_FALSE(model.is_selected(QStringLiteral("New")));
    EXPECT_FALSE(model.passes(p));
    // An empty name makes the tab loose, and set_all had selected the loose bucket, so the tab
    // passes again.
    model.set_category(p, QStringLiteral(""), pages);
    EXPECT_FALSE(p->category.has_value());
    EXPECT_TRUE(model.passes(p));
    EXPECT_EQ(changes, 2);
}

TEST_F(Categories, RecolourFindsTheFirstEntryWithoutCompleting)
{
    model.categories = {{"A", "amber", false}, {"A", "blue", false}};
    page("p", QStringLiteral("Only on a tab"));
    EXPECT_TRUE(model.set_category_color(QStringLiteral("A"), QStringLiteral("green")));
    // Colours are matched by case: Green is unknown, yet the call succeeds and stores teal.
    EXPECT_TRUE(model.set_category_color(QStringLiteral("A"), QStringLiteral("Green")) &&
                model.categories[0].color == "teal");
    EXPECT_FALSE(model.set_category_color(QStringLiteral("Only on a tab"), QStringLiteral("pink")));
    EXPECT_EQ(names(), (QStringList {"A/teal", "A/blue"}));
    EXPECT_EQ(changes, 2);
}

TEST_F(Categories, AllCategoriesOnNeedsTheLooseBucketToo)
{
    model.categories = {{"A", "amber", false}};
    page("p", QStringLiteral("B"));
    // Stored categories come first, then names found on tabs, and the loose bucket last.
    EXPECT_EQ(model.all_category_refs(pages),
              (QList<CategoryRef> {QStringLiteral("A"), QStringLiteral("B"), std::nullopt}));
    model.set_all(true, pages);
    EXPECT_TRUE(model._all_categories_on(pages));
    model.deselect(std::nullopt);
    EXPECT_FALSE(model._all_categories_on(pages));
    model.select(QStringLiteral(""));  // an empty name is the loose bucket
    EXPECT_TRUE(model._all_categories_on(pages));
    model.set_all(false, pages);
    EXPECT_EQ(model.selected_count(), 0);
}

TEST_F(Categories, LandingCategory)
{
    model.categories = {{"Work", "amber", false}, {"Home", "blue", false}};
    Filed* home = page("h", QStringLiteral("Home"));
    Filed* loose = page("l");
    model.set_all(false, pages);
    model.select(QStringLiteral("Work"));
    // A single named category in the filter wins over the tab's own.
    EXPECT_EQ(model.landing_category(home), QStringLiteral("Work"));
    model.select(std::nullopt);
    // With Work and the loose bucket both selected there is no single target, so the tab's own
    // category is used; no tab at all means loose.
    EXPECT_EQ(model.landing_category(home), QStringLiteral("Home"));
    EXPECT_EQ(model.landing_category(loose), std::nullopt);
    EXPECT_EQ(model.landing_category(nullptr), std::nullopt);
    model.set_all(false, pages);
    model.select(std::nullopt);
    // The loose bucket selected alone does not win as a named category does: the tab keeps Home.
    EXPECT_EQ(model.landing_category(home), QStringLiteral("Home"));
}

}  // namespace
}  // namespace voskel
