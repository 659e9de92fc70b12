/*
 * Tests ParseBDD, the reader that fills the main window's parallel per-record arrays from a
 * catalogue file. The fixture starts the program in French and clears messages; load writes the
 * XML to Base/test.xml and parses it, using helpers from CatalogueXml.h to build records. Cases
 * cover reading fields by position in file order, the date entry, text-to-number and text-to-flag
 * conversions, an unread twelfth field, blanks, and faulty files. After every load expectOneLength
 * checks that all arrays and the list still have one entry per name.
 */
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueXml.h"
#include "catalogue/Mainwin.h"

namespace {

class Catalogue : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        writeSettings({.launchCheck = "update", .language = "French"});
        startProgram();
        m_messages.clear();
    }

    class Mainwin* load(const std::string& xml)
    {
        // Every load overwrites the same file, so each call replaces the previous catalogue rather
        // than adding to it.
        const std::string path = resourcesPath() + "/Base/test.xml";
        writeFile(path, xml);
        Mainwin()->ParseBDD(fw::FolderItem(path));
        return Mainwin();
    }

    // A parse that stopped halfway could leave arrays of different lengths; every array must match
    // Names, and the list must show exactly that many rows.
    static void expectOneLength(class Mainwin* w)
    {
        const std::size_t n = w->Names.size();
        for (std::size_t size : {w->Binar.size(), w->Cat.size(), w->DownLink.size(), w->EnglishDesc.size(),
                                 w->FrenchDesc.size(), w->Icon.size(), w->LangAll.size(), w->LangEn.size(),
                                 w->LangFr.size(), w->LangIt.size(), w->Mark.size(), w->OS.size(), w->Remarque.size(),
                                 w->ScreenLink.size(), w->Size.size(), w->Version.size(), w->WebLink.size()})
            EXPECT_EQ(size, n);
        EXPECT_EQ(w->ListBox1->ListCount(), static_cast<int>(n)) << "no row the model lacks";
    }
};

} // namespace

TEST_F(Catalogue, RecordsAreReadByPositionInFileOrder)
{
    // Only names are given, so the other expected field texts are the defaults recordXml fills in;
    // Zeta stays before Alpha, showing that records are not sorted.
    class Mainwin* w = load(catalogueXml(dateXml("date", "2026-11-02") + recordXml({"Zeta"}) + recordXml({"Alpha"})));
    ASSERT_EQ(w->Names, (std::vector<std::string>{"Zeta", "Alpha"}));
    EXPECT_EQ(w->date, "2026-11-02");
    EXPECT_EQ(w->StaticText6->Text(), "2026-11-02");
    EXPECT_EQ(w->Binar[0], "Universal");
    EXPECT_EQ(w->Cat[0], "Jeux");
    EXPECT_EQ(w->DownLink[1], "https://example.org/Alpha.dmg");
    EXPECT_EQ(w->OS[0], "Mac OS X 10.5");
    EXPECT_EQ(w->Size[0], "1,2 Mo");
    EXPECT_EQ(w->WebLink[0], "https://example.org/");
    EXPECT_EQ(w->ListBox1->List(0), "Zeta");
    EXPECT_EQ(w->freewarecount->Text(), "2 gratuiciels référencés");
    EXPECT_TRUE(m_messages.empty());
    expectOneLength(w);
}

TEST_F(Catalogue, DateEntries)
{
    struct Case {
        const char* what;
        std::string body;
        std::string date;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"date only", dateXml("date", "2026-12-01"), "2026-12-01", {}},
        {"any case, last wins", dateXml("Date", "a") + recordXml({"X"}) + dateXml("DATE", "b"), "b", {"X"}},
        // the date's value is a text; a record's value holds elements, whatever its key
        {"a record named Date is a record", recordXml({"Date"}), "", {"Date"}},
        {"a record named DATE beside the date", dateXml("date", "c") + recordXml({"DATE"}), "c", {"DATE"}},
        {"no date entry", recordXml({"X"}), "", {"X"}},
        {"padded key is a record", recordXml({" date"}), "", {" date"}},
    };
    // All cases reuse one window, so each load must also clear what the previous case left.
    for (const Case& c : cases) {
        class Mainwin* w = load(catalogueXml(c.body));
        EXPECT_EQ(w->date, c.date) << c.what;
        EXPECT_EQ(w->Names, c.names) << c.what;
        expectOneLength(w);
    }
    // A file with only a date is a valid catalogue of zero records, unlike the empty top list
    // among the faulty files.
    load(catalogueXml(dateXml("date", "2026-12-01")));
    EXPECT_EQ(Mainwin()->freewarecount->Text(), "0 gratuiciels référencés");
}

TEST_F(Catalogue, FieldConversions)
{
    struct Case {
        std::string mark;
        int32_t expected;
    };
    // The leading integer is taken: 4/5 and 4.7 both give 4, text with no digits gives 0, and a
    // value too large for int32_t is clamped to 2147483647.
    const Case marks[] = {
        {"4", 4}, {"4/5", 4}, {"4.7", 4}, {"quatre", 0}, {"-1", -1}, {"5", 5}, {"99999999999999999999", 2147483647}};
    for (const Case& c : marks) {
        RecordXml r{"X"};
        r.mark = c.mark;
        EXPECT_EQ(load(catalogueXml(recordXml(r)))->Mark.at(0), c.expected) << c.mark;
    }
    struct Flag {
        const char* text;
        bool yes;
    };
    // Only oui in any letter case counts as true; yes, 1 and oui with a trailing space are false.
    const Flag flags[] = {{"oui", true}, {"OUI", true}, {"Oui", true}, {"yes", false}, {"1", false}, {"oui ", false}};
    for (const Flag& f : flags) {
        RecordXml r{"X"};
        r.langAll = r.langEn = r.langFr = r.langIt = f.text;
        class Mainwin* w = load(catalogueXml(recordXml(r)));
        EXPECT_EQ(w->LangAll.at(0), f.yes) << f.text;
        EXPECT_EQ(w->LangIt.at(0), f.yes) << f.text;
    }
}

// The twelfth field is carried by the file and never read: whatever it holds, the record and
// every later one load, without a message.
TEST_F(Catalogue, TheTwelfthFieldMayHoldAnything)
{
    for (const char* twelfth : {"<string/>", "<!-- none -->", "<dict><key>k</key></dict>", "<string></string>"}) {
        m_messages.clear();
        std::string odd = recordXml({"Odd"});
        // 32 is the length of the replaced element: 8 for the opening tag, 15 of text, 9 for the
        // closing tag.
        odd.replace(odd.find("<string>anything at all</string>"), 32, twelfth);
        class Mainwin* w = load(catalogueXml(dateXml("date", "d") + odd + recordXml({"After"})));
        EXPECT_TRUE(m_messages.empty()) << twelfth;
        EXPECT_EQ(w->Names, (std::vector<std::string>{"Odd", "After"})) << twelfth;
        ASSERT_EQ(w->OS.size(), 2u);
        EXPECT_EQ(w->OS[0], "Mac OS X 10.5") << twelfth;
        expectOneLength(w);
    }
}

TEST_F(Catalogue, DuplicatesAndEnglishCount)
{
    Mainwin()->checklangage->setText("ENGLISH");
    class Mainwin* w = load(catalogueXml(recordXml({"Twin"}) + recordXml({"Twin"}) + recordXml({"Other"})));
    EXPECT_EQ(w->ListBox1->ListCount(), 3);
    EXPECT_EQ(w->freewarecount->Text(), "3 freewares references");
}

TEST_F(Catalogue, ACommentInsideARecordShiftsItsFields)
{
    RecordXml r{"Shifted"};
    r.extraInside = "<!-- c -->";
    class Mainwin* w = load(catalogueXml(recordXml(r)));
    // positions count the comment: field 1 now reads the first field key's text
    ASSERT_EQ(w->Names.size(), 1u);
    // The comment takes a child position, so field 1 reads the first field key's text instead of
    // the binary type.
    EXPECT_EQ(w->Binar[0], "f0");
}

TEST_F(Catalogue, FaultyFilesKeepTheModelWholeAndSaySo)
{
    struct Case {
        const char* what;
        std::string xml;
        std::vector<std::string> names;
    };
    std::string emptyFirstField = recordXml({"B"});
    // 26 covers the opening tag, Universal and the closing tag, giving a first field with no text.
    emptyFirstField.replace(emptyFirstField.find("<string>Universal</string>"), 26, "<string/>");
    RecordXml shortRecord{"Short"};
    shortRecord.dropFields = 1;
    // Each case must give exactly one error message; records read before the fault are kept and
    // nothing after it, as with A kept and Short and C dropped.
    const Case cases[] = {
        {"empty file", "", {}},
        {"not well-formed", "<plist><dict><key>A</key>", {}},
        {"truncated", catalogueXml(recordXml({"A"})).substr(0, 200), {}},
        {"no document element child", "<plist/>", {}},
        {"key without value", catalogueXml(recordXml({"A"}) + "<key>B</key>"), {"A"}},
        {"record with too few children",
         catalogueXml(recordXml({"A"}) + recordXml(shortRecord) + recordXml({"C"})),
         {"A"}},
        {"empty key", catalogueXml(recordXml({"A"}) + "<key/><dict/>"), {"A"}},
        {"value element without text", catalogueXml(recordXml({"A"}) + emptyFirstField), {"A"}},
        // nothing at all to read is no catalogue either
        {"empty top list", "<plist><dict/></plist>", {}},
        {"top element begins with a comment", "<plist><!-- c --><dict>" + recordXml({"A"}) + "</dict></plist>", {}},
        {"an HTML page", "<html><body><p>Maintenance</p></body></html>", {}},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        class Mainwin* w = load(c.xml);
        EXPECT_EQ(w->Names, c.names) << c.what;
        EXPECT_EQ(m_messages, std::vector<std::string>{"Erreur lors de l'ouverture de la BDD"}) << c.what;
        expectOneLength(w);
    }
    m_messages.clear();
    // A missing file gives the same single message and leaves the model empty.
    Mainwin()->ParseBDD(fw::FolderItem(resourcesPath() + "/Base/missing.xml"));
    EXPECT_EQ(m_messages, std::vector<std::string>{"Erreur lors de l'ouverture de la BDD"});
    EXPECT_TRUE(Mainwin()->Names.empty());
    expectOneLength(Mainwin());
}

TEST_F(Catalogue, AReloadReplacesEveryArray)
{
    load(catalogueXml(recordXml({"A"}) + recordXml({"B"}) + recordXml({"C"})));
    // A second load with fewer records must shrink every array to the new count, not append to the
    // old.
    class Mainwin* w = load(catalogueXml(dateXml("date", "x") + recordXml({"D"})));
    EXPECT_EQ(w->Names, std::vector<std::string>{"D"});
    expectOneLength(w);
}

// Blanks are a text like any other: the record after them still loads.
TEST_F(Catalogue, BlankTextsAreTexts)
{
    std::string blankRemark = recordXml({"Blank"});
    blankRemark.replace(blankRemark.find("<string>Aucune</string>"), 23, "<string> </string>");
    std::string blankName = recordXml({"X"});
    // The first 12 characters are the record's key element for the one-letter name X, replaced by
    // a key holding two spaces.
    blankName.replace(0, 12, "<key>  </key>");
    class Mainwin* w = load(catalogueXml(dateXml("date", " ") + blankRemark + blankName + recordXml({"After"})));
    EXPECT_TRUE(m_messages.empty());
    ASSERT_EQ(w->Names, (std::vector<std::string>{"Blank", "  ", "After"}));
    EXPECT_EQ(w->Remarque[0], " ");
    EXPECT_EQ(w->date, " ");
    expectOneLength(w);
}
