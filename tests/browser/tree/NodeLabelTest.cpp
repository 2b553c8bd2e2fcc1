/*
 * Tests the text the tree shows for a node: dates, ages, sizes, orientations, tags and the root,
 * and how a long label is shortened to make room for its count. Most tests insert a node under the
 * root, give it bounds or a tag, and compare what FormatNodeLabel writes with the expected text.
 * Date labels are checked against the system's date command. How a date node reads depends on
 * state held by the tree, its date grouping and the chosen person, so a test sets these before
 * asking for the label.
 */
#include "Main/browser/tree/NodeLabel.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "tests/browser/tree/FakeTexts.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace library_fixture;

const std::map<unsigned, std::string> kTexts = {
    {12129, "All"},         {12130, "Unnamed"},   {12032, "B%d"},     {12049, "A%d"},  {12051, "Before"},
    {12052, "-%dd"},        {12053, "Born"},      {12054, "+%dd"},    {12055, "M%d"},  {12056, "H%d"},
    {12064, "Landscape"},   {12065, "Portrait"},  {12106, "May"},     {12122, "June"},
};

// The date as `date` prints it for the FILETIME (UTC, as the label uses it).
std::string DateCommand(const FILETIME& time, const char* format)
{
    // FILETIME counts 100-nanosecond ticks from 1601; the subtraction moves the start to 1970 and
    // the division gives seconds. Midnight UTC on 7 May 2004 becomes 1083888000.
    const long long seconds = static_cast<long long>((Ticks(time) - 116444736000000000ULL) / 10000000ULL);
    const std::string command = "date -u -d @" + std::to_string(seconds) + " +" + format;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[64];
        if (std::fgets(line, sizeof line, pipe))
            out = line;
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class NodeLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        tree = library->GetMediaTree();
    }
    CMediaTreeNode* DateNode(FILETIME date)
    {
        CMediaTreeNode* node = tree->InsertNode(tree->GetRoot(), nullptr, kPropertyTaken, 0);
        // Equal bounds make the node stand for a single moment.
        node->lower = NodeBound::FromFileTime(date);
        node->upper = node->lower;
        return node;
    }
    std::string Label(const CMediaTreeNode& node)
    {
        std::string out;
        FormatNodeLabel(out, *tree, node, 0);
        return out;
    }

    CFakeTexts texts{kTexts};
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    CMediaTree* tree = nullptr;
};

TEST_F(NodeLabelTest, DatesFollowTheLocaleAndAgreeWithTheDateCommand)
{
    const struct
    {
        const char* lang;
        int grouping;
        const char* dateFormat; // for `date`; empty: the month's name
    } cases[] = {
        {"en_US.UTF-8", 0, "%m/%d/%Y"},
        {"zh_CN.UTF-8", 0, "%Y-%m-%d"},
        {"en_US.UTF-8", 1, "%Y-%m"},
        {"zh_CN.UTF-8", 1, "%Y-%m"},
    };
    // The hour and day are chosen at the edges: 23:00 on 31 December would slip into the next
    // year, and midnight on 29 February back to the 28th, if the label were shifted to a local
    // time zone.
    for (const FILETIME date : {Date(2004, 5, 7), Date(1999, 12, 31, 23), Date(2024, 2, 29, 0)})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.lang) + " grouping " + std::to_string(c.grouping));
            CScopedEnv all("LC_ALL", c.lang);
            tree->SetDateGrouping(c.grouping);
            EXPECT_EQ(Label(*DateNode(date)), DateCommand(date, c.dateFormat));
        }
    // Below a year level the month is named.
    std::string named;
    FormatDateLabel(Date(2004, 6, 3), named, 1, 0);
    EXPECT_EQ(named, "June 03");
    named.clear();
    FormatDateLabel(Date(2004, 5, 3), named, 0, 0);
    EXPECT_EQ(named, "May");
}

TEST_F(NodeLabelTest, AgesAroundBirthdays)
{
    CAgeEntry person;
    person.birthDate = SYSTEMTIME{};
    person.birthDate.wYear = 2003;
    person.birthDate.wMonth = 5;
    person.birthDate.wDay = 7;
    tree->SetDateGrouping(2);
    tree->SetAgePerson(&person, 0);
    // Birth is on 7 May 2003. On 20 April 2004 eleven full months have passed, so M11. A birthday
    // itself gives B, the day after it A. From half a year past the birthday it is H: 6 May 2006,
    // one day before the third birthday, is still H2. On 1 August 2010 less than half a year has
    // passed since the seventh, so A7.
    const struct
    {
        FILETIME date;
        const char* label;
    } cases[] = {
        {Date(2003, 3, 1), "Before"},  {Date(2003, 5, 7), "Born"},   {Date(2003, 5, 20), "+13d"},
        {Date(2004, 4, 20), "M11"},    {Date(2004, 5, 7), "B1"},     {Date(2004, 5, 8), "A1"},
        {Date(2004, 11, 8), "H1"},     {Date(2006, 5, 6), "H2"},     {Date(2006, 5, 7), "B3"},
        {Date(2010, 8, 1), "A7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Label(*DateNode(c.date)), c.label);
    }
    // No person chosen: an age node has no label.
    tree->SetAgePerson(nullptr, -1);
    EXPECT_EQ(Label(*DateNode(Date(2004, 5, 7))), "");
}

TEST_F(NodeLabelTest, SizesOrientationsRootAndUnnamedTags)
{
    CMediaTreeNode* size = tree->InsertNode(tree->GetRoot(), nullptr, kPropertyDimensions, 0);
    // The label prints the second value of the bound first.
    size->lower = NodeBound{1200, 1600};
    EXPECT_EQ(Label(*size), "1600 x 1200");
    CMediaTreeNode* portrait = tree->InsertNode(tree->GetRoot(), nullptr, kPropertyOrientation, 0);
    portrait->lower = NodeBound{1, 0};
    EXPECT_EQ(Label(*portrait), "Portrait");
    EXPECT_EQ(Label(*tree->GetRoot()), "All");
    const int field = 5;
    const int tag = library->AddTag(field, 0xFFFF, -1, "Beach");
    EXPECT_EQ(Label(*tree->InsertNode(tree->GetRoot(), nullptr, field, tag)), "Beach");
    // 0xFFFF in place of a tag stands for media without one in this field.
    EXPECT_EQ(Label(*tree->InsertNode(tree->GetRoot(), nullptr, field, 0xFFFF)), "Unnamed");
}

TEST_F(NodeLabelTest, LongTagWithSuffixIsCutWithinTheItemText)
{
    CScopedEnv all("LC_ALL", "en_US.UTF-8");
    // 127 two-byte letters and one more byte: a full 255-byte name.
    std::string name;
    for (int i = 0; i < 127; ++i)
        name += "\xC3\xA9";
    name += "a";
    const int field = 5;
    const int tag = library->AddTag(field, 0xFFFF, -1, name.c_str());
    // The record's date is what the label's suffix will show, so the node needs this media in it.
    const MediaId id = AddRecord(*library, folders.root.Path("a.jpg"), 0, 1000, Date(2004, 5, 7));
    SetValue(*library, id, field, tag);
    RebuildTreeFlat(*library);
    tree->GroupNode(0, library->GetTagTable(), field, 0);
    CMediaTreeNode* node = tree->FindNode(field, tag);
    ASSERT_NE(node, nullptr);
    // This variant adds the date after the tag name, making 255 + 1 + 10 = 266 bytes.
    node->labelVariant = 1;
    const std::string label = Label(*node);
    EXPECT_EQ(label, name + " 05/07/2004");
    const std::string item = NodeItemText(label, 123456);
    EXPECT_LE(item.size(), 259u);
    EXPECT_EQ(item.substr(item.size() - 8), "(123456)");
    // Cut between characters: the byte before the count is no lead byte of a cut letter.
    EXPECT_EQ(item.substr(0, item.size() - 8), CutUtf8(label, 259 - 8));
    EXPECT_NE(static_cast<unsigned char>(item[item.size() - 9]), 0xC3);
}

} // namespace
