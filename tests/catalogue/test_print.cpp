/*
 * Tests printing of a record's technical sheet. Each run writes settings and a catalogue, starts
 * the program, and installs hooks in place of the page-setup and printer dialogs; the hooks count
 * their calls, keep the setup objects they receive and, on confirmation, send the output to a PDF
 * under the fixture root. A test selects a record, gives the print command, pumps events until
 * both print windows are gone, then reads the PDF back through pdftotext and pdfinfo to check
 * texts, line order, page count and word positions. Hooks are set after the base SetUp and cleared
 * before the base TearDown.
 */
#include "support/ProgramFixture.h"

#include "catalogue/Mainwin.h"
#include "catalogue/loadprint.h"
#include "catalogue/printwind.h"
#include "framework/Printing.h"
#include "framework/Timer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace {

// Both settings ask for the launch check, and start() stops the startup checks right after the
// program starts; the two differ only in language.
const std::string kFrench = bytesOf({.launchCheck = "update", .language = "French"});
const std::string kEnglish = bytesOf({.launchCheck = "update", .language = "English"});

// One catalogue record with every field its own, in the file's order of values.
struct SheetRecord {
    // Only these ten values vary per record; sheetCatalogue places them among fixed values.
    std::string name, binar, cat, englishDesc, frenchDesc, mark, os, remarque, size, version;
};

// Writes each record as a dict of 18 keys f0 to f17 in array order, so the position in values
// decides the field: kQuill's "2.7b" lands under f16 and its mark "4" under f10. Names and values
// go in unescaped, so record texts must hold no markup characters.
std::string sheetCatalogue(const std::vector<SheetRecord>& records)
{
    std::string body;
    for (const SheetRecord& r : records) {
        const std::string values[18] = {r.binar,       r.cat,        "https://example.org/get.dmg",
                                        r.englishDesc, r.frenchDesc, "none",
                                        "non",         "oui",        "oui",
                                        "non",         r.mark,       "x",
                                        r.os,          r.remarque,   "Aucun",
                                        r.size,        r.version,    "https://example.org/"};
        body += "<key>" + r.name + "</key><dict>";
        for (int i = 0; i < 18; ++i)
            body += "<key>f" + std::to_string(i) + "</key><string>" + values[i] + "</string>";
        body += "</dict>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
        "\n</dict>\n</plist>\n";
}

// The default record for start(); the first test looks for each of these texts on the printed
// page.
const SheetRecord kQuill{"Quillmate",
                         "Universal",
                         "Jeux",
                         "Writes letters with a quill.",
                         "Ecrit des lettres a la plume.",
                         "4",
                         "Mac OS X 10.4",
                         "Aucune remarque particuliere.",
                         "3,5 Mo",
                         "2.7b"};

// True while a window of exactly type T exists. Callers write "class printwind" because
// printwind() is also a function, and the elaborated name picks the type.
template <class T> bool isLive() { return fw::Window::liveInstance(typeid(T)) != nullptr; }

class SheetPrinting : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // Default output path; a test may move it before printing, since the printer hook reads
        // m_pdf when called.
        m_pdf = (m_root.path() + "/sheet.pdf").toStdString();
        // Returning false acts as a cancelled page setup.
        fw::setPageSetupDialogHook([this](fw::PrinterSetup& setup) {
            ++m_pageSetups;
            m_setups.push_back(&setup);
            return m_confirmPageSetup;
        });
        // The output is pointed at the PDF only on confirmation, so a cancelled print dialog
        // cannot create the file.
        fw::setPrinterDialogHook([this](fw::PrinterSetup& setup) {
            ++m_printDialogs;
            m_setupsSeenByPrint.push_back(&setup);
            if (m_confirmPrint)
                setup.setOutputPDF(m_pdf);
            return m_confirmPrint;
        });
    }
    void TearDown() override
    {
        // Cleared before the base teardown so no later test reaches this fixture's captured this.
        fw::setPageSetupDialogHook(nullptr);
        fw::setPrinterDialogHook(nullptr);
        ProgramFixture::TearDown();
    }

    // Settings and catalogue must be on disk before startProgram reads them; the time scale is set
    // only after the startup checks are stopped.
    void start(const std::string& settings, const std::vector<SheetRecord>& records = {kQuill})
    {
        writeSettings(settings);
        writeCatalogue(sheetCatalogue(records));
        startProgram();
        stopStartupChecks();
        // the 2000 ms wait before the dialogs becomes 20 ms
        fw::Timer::setTimeScale(0.01);
    }

    // Pumps until both print windows are gone.
    bool waitForRunEnd()
    {
        // a bound, not a pause: a sanitizer build lays out a long sheet many times slower
        return pumpUntil([] { return !isLive<class printwind>() && !isLive<class loadprint>(); }, 60000);
    }

    // Runs pdftotext with layout kept and output to stdout. A timeout or non-zero exit gives an
    // empty list, so lookups return -1 and the assertions fail with the dump. Blank lines are
    // dropped, so indices count text lines only.
    std::vector<std::string> pdfLines() const
    {
        QProcess p;
        p.start("pdftotext", {"-layout", QString::fromStdString(m_pdf), "-"});
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return {};
        std::vector<std::string> lines;
        for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            if (l.trimmed().isEmpty())
                continue;
            // the text tool hands back typographic ligatures
            QString plain = l;
            // Without this, a search for "Poids du fichier" would miss a line whose "fi" came back
            // as one ligature character.
            plain.replace(QChar(0xFB01), "fi").replace(QChar(0xFB02), "fl");
            lines.push_back(plain.toStdString());
        }
        return lines;
    }

    // Reads the count after "Pages:" (six characters, hence mid(6)); returns -1 when pdfinfo
    // prints no such line, as for a missing file.
    int pdfPages() const
    {
        QProcess p;
        p.start("pdfinfo", {QString::fromStdString(m_pdf)});
        p.waitForFinished(20000);
        for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            if (l.startsWith("Pages:"))
                return l.mid(6).trimmed().toInt();
        }
        return -1;
    }

    struct Box {
        double x = -1, y = -1;
    };
    // Top-left corner, in points, of the first word equal to text.
    Box pdfWord(const std::string& text) const
    {
        QProcess p;
        // The -bbox output lists each word with its box in points; the pattern needs xMin and yMin
        // as the first two attributes, in that order.
        p.start("pdftotext", {"-bbox", QString::fromStdString(m_pdf), "-"});
        p.waitForFinished(20000);
        const QRegularExpression word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
        auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(3).toStdString() == text)
                return {m.captured(1).toDouble(), m.captured(2).toDouble()};
        }
        // Not found gives {-1, -1}, which the caller's ASSERT_GE on x catches.
        return {};
    }

    bool pdfExists() const { return QFile::exists(QString::fromStdString(m_pdf)); }

    std::string m_pdf;
    int m_pageSetups = 0;
    int m_printDialogs = 0;
    bool m_confirmPageSetup = true;
    bool m_confirmPrint = true;
    // Pointers to the setup each dialog received; comparing the two lists shows the print dialog
    // got the same objects, in the same order, as the page setup.
    std::vector<fw::PrinterSetup*> m_setups, m_setupsSeenByPrint;
};

// Index of the first line holding text, -1 when none; column through *at.
int lineOf(const std::vector<std::string>& lines, const std::string& text, std::size_t* at = nullptr)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The column is a byte offset into the UTF-8 line, so an accented letter before it counts
        // as two.
        const std::size_t pos = lines[i].find(text);
        if (pos != std::string::npos) {
            if (at)
                *at = pos;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Joins the lines for failure messages, so a failing check shows the whole page text.
std::string dump(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// The texts of one row of the sheet appear on one line, in this order from left to right.
void expectRow(const std::vector<std::string>& lines, const std::vector<std::string>& row)
{
    // Only the line holding the first text is searched; a one-text row checks nothing but
    // presence.
    std::size_t at = 0;
    const int line = lineOf(lines, row.front(), &at);
    ASSERT_GE(line, 0) << row.front() << "\n" << dump(lines);
    const std::string& text = lines[static_cast<std::size_t>(line)];
    for (std::size_t k = 1; k < row.size(); ++k) {
        // The search starts after the end of the previous text, so order and non-overlap are both
        // checked: "4/5" must begin after "Note :" ends.
        const std::size_t next = text.find(row[k], at + row[k - 1].size());
        EXPECT_NE(next, std::string::npos) << row[k] << " after " << row[k - 1] << " on: " << text;
        if (next == std::string::npos)
            return;
        at = next;
    }
}

// The heading band lies above the first dotted rule; with a wide system font the heading's end
// may run under the name, so the text tool can split them over two lines.
void expectHeading(const std::vector<std::string>& lines, const std::string& heading, const std::string& nameLine)
{
    // The first dotted rule bounds the heading band. With no rule, rule is -1, the band stays
    // empty and the checks below fail.
    const int rule = lineOf(lines, ".....");
    std::size_t headingAt = 0;
    // Only the first 16 characters, "Fiche Technique ", are matched, because the heading's tail
    // may wrap onto another line.
    const int h = lineOf(lines, heading.substr(0, 16), &headingAt);
    ASSERT_GE(h, 0) << dump(lines);
    EXPECT_LT(h, rule) << dump(lines);
    std::string band;
    for (int i = 0; i < rule; ++i)
        band += lines[static_cast<std::size_t>(i)] + "\n";
    std::size_t from = 0;
    // Splits the name line at its first space: "Quillmate 2.7b" gives "Quillmate", then "2.7b",
    // searched in that order across the band.
    for (const std::string& word : {nameLine.substr(0, nameLine.find(' ')), nameLine.substr(nameLine.find(' ') + 1)}) {
        const std::size_t at = band.find(word, from);
        EXPECT_NE(at, std::string::npos) << word << "\n" << dump(lines);
        if (at == std::string::npos)
            return;
        // right of the heading's start
        const std::size_t column = at - (band.rfind('\n', at) == std::string::npos ? 0 : band.rfind('\n', at) + 1);
        EXPECT_GT(column, headingAt + 10) << word << "\n" << dump(lines);
        from = at + word.size();
    }
}

} // namespace

TEST_F(SheetPrinting, CommandHidesTheSheetAndPrintsItAfterTheWait)
{
    start(kFrench);
    selectRecord("Quillmate");
    printTechnicalSheet();

    ASSERT_TRUE(isLive<class printwind>());
    ASSERT_TRUE(isLive<class loadprint>());
    EXPECT_FALSE(printwind()->Visible());
    EXPECT_TRUE(loadprint()->Visible());
    EXPECT_EQ(loadprint()->StaticText1->Text(), "Assemblage des éléments...");
    EXPECT_EQ(loadprint()->ProgressBar1->Maximum(), 0);
    // the dialogs wait for the sheet's timer
    EXPECT_EQ(m_pageSetups, 0);

    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(m_pageSetups, 1);
    EXPECT_EQ(m_printDialogs, 1);
    // The same setup objects, in the same order: the print dialog reuses what the page setup
    // filled.
    EXPECT_EQ(m_setupsSeenByPrint, m_setups);
    EXPECT_TRUE(m_messages.empty());
    ASSERT_TRUE(pdfExists());
    // A one-record sheet fits on exactly one page.
    EXPECT_EQ(pdfPages(), 1);

    const std::vector<std::string> lines = pdfLines();
    expectHeading(lines, "Fiche Technique Lunavelt :", "Quillmate 2.7b");
    expectRow(lines, {"Description :"});
    expectRow(lines, {"Ecrit des lettres a la plume."});
    expectRow(lines, {"Compatibilité :", "Mac OS X 10.4", "Architecture :", "Universal"});
    expectRow(lines, {"Poids du fichier :", "3,5 Mo", "Note :", "4/5", "Catégorie :", "Jeux"});
    expectRow(lines, {"Remarque(s) :"});
    expectRow(lines, {"Aucune remarque particuliere."});
    expectRow(lines, {"Tallowmarch Lunavelt"});

    // top to bottom as on the page
    const int order[] = {lineOf(lines, "Fiche Technique"),   lineOf(lines, "Description :"),
                         lineOf(lines, "Ecrit des lettres"), lineOf(lines, "Compatibilité :"),
                         lineOf(lines, "Poids du fichier"),  lineOf(lines, "Remarque(s) :"),
                         lineOf(lines, "Aucune remarque"),   lineOf(lines, "Tallowmarch Lunavelt")};
    // Each block must sit on a later text line than the one before it.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1], order[i]) << dump(lines);
    // the dotted rules lie between the blocks
    auto ruleBetween = [&lines](int from, int to) {
        for (int i = from + 1; i < to; ++i) {
            if (lines[static_cast<std::size_t>(i)].find("..........") != std::string::npos)
                return true;
        }
        return false;
    };
    // Rules are checked only between heading and description, description and compatibility row,
    // and size row and remarks.
    EXPECT_TRUE(ruleBetween(order[0], order[1])) << dump(lines);
    EXPECT_TRUE(ruleBetween(order[2], order[3])) << dump(lines);
    EXPECT_TRUE(ruleBetween(order[4], order[5])) << dump(lines);
    // one unit of the sheet is one point on paper
    const Box compat = pdfWord("Compatibilité"), archi = pdfWord("Architecture"), desc = pdfWord("Description"),
              footer = pdfWord("Tallowmarch");
    ASSERT_GE(compat.x, 0);
    // Differences rather than absolute positions are compared, so page margins cancel; 12, 293,
    // 55, 542 and 762 are the sheet's own coordinates for these texts, and the tolerances leave
    // room for word box offsets.
    EXPECT_NEAR(archi.x - compat.x, 293 - 12, 1.5);
    EXPECT_NEAR(compat.y - desc.y, 542 - 55, 4);
    EXPECT_NEAR(footer.y - compat.y, 762 - 542, 4);

    // the hidden language field lies outside the page
    EXPECT_EQ(lineOf(lines, "French"), -1);
}

TEST_F(SheetPrinting, EnglishCaptionsKeepTheFrenchCategory)
{
    start(kEnglish);
    selectRecord("Quillmate");
    printTechnicalSheet();
    EXPECT_EQ(loadprint()->StaticText1->Text(), "Assembling elements...");
    ASSERT_TRUE(waitForRunEnd());

    const std::vector<std::string> lines = pdfLines();
    expectHeading(lines, "Lunavelt's technical sheet :", "Quillmate 2.7b");
    expectRow(lines, {"Writes letters with a quill."});
    expectRow(lines, {"Compatibility :", "Mac OS X 10.4", "Platform :", "Universal"});
    expectRow(lines, {"File size :", "3,5 Mo", "Note :", "4/5", "Categorie :", "Jeux"});
    expectRow(lines, {"Notice(s) :"});
    // The English run prints only the English description.
    EXPECT_EQ(lineOf(lines, "Ecrit des lettres"), -1);
}

TEST_F(SheetPrinting, NoRecordShownPrintsThePlaceholders)
{
    start(kFrench);
    printTechnicalSheet();
    ASSERT_TRUE(waitForRunEnd());
    const std::vector<std::string> lines = pdfLines();
    expectHeading(lines, "Fiche Technique Lunavelt :", "Aucun Aucun");
    expectRow(lines, {"Compatibilité :", "Aucune", "Architecture :", "Aucune"});
    // Empty record: placeholders fill the fields and the mark reads 0/5.
    expectRow(lines, {"Poids du fichier :", "...", "Note :", "0/5", "Catégorie :"});
}

TEST_F(SheetPrinting, CancellingEitherDialogPrintsNothingAndEndsTheRun)
{
    struct Case {
        const char* what;
        bool pageSetup, print;
        int printDialogs;
    } cases[] = {{"page setup cancelled", false, true, 0}, {"print dialog cancelled", true, false, 1}};
    start(kFrench);
    selectRecord("Quillmate");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One program run serves both cases, so counters are reset before each command.
        m_pageSetups = m_printDialogs = 0;
        m_confirmPageSetup = c.pageSetup;
        m_confirmPrint = c.print;
        printTechnicalSheet();
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_EQ(m_pageSetups, 1);
        EXPECT_EQ(m_printDialogs, c.printDialogs);
        EXPECT_FALSE(pdfExists());
        EXPECT_TRUE(m_messages.empty());
    }
    // the next command starts afresh, with a new page setup
    m_confirmPageSetup = m_confirmPrint = true;
    // Cleared so that a size of 1 shows that exactly one new page setup ran for this command.
    m_setups.clear();
    printTechnicalSheet();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_TRUE(pdfExists());
    ASSERT_EQ(m_setups.size(), 1u);
}

TEST_F(SheetPrinting, ClosingTheWaitWindowFirstPrintsNothing)
{
    start(kFrench);
    printTechnicalSheet();
    // Closing the wait window takes the hidden sheet window down with it.
    loadprint()->Close();
    EXPECT_FALSE(isLive<class loadprint>());
    EXPECT_FALSE(isLive<class printwind>());
    pumpFor(100); // long enough for a sheet's timers: no page setup, no new sheet may come
    EXPECT_EQ(m_pageSetups, 0);
    EXPECT_FALSE(isLive<class printwind>()) << "closing must not open a new sheet";
    EXPECT_FALSE(pdfExists());
}

TEST_F(SheetPrinting, CommandDuringAWaitKeepsTheFirstSheetAndPrintsOnePage)
{
    start(kFrench,
          {kQuill,
           SheetRecord{"Otherpad", "PPC", "Bureautique", "Other.", "Autre.", "2", "Mac OS X 10.3", "Aucune", "1 Mo",
                       "0.9"}});
    selectRecord("Quillmate");
    printTechnicalSheet();
    // The window seen after the second command must be this same object.
    class printwind* first = printwind();
    selectRecord("Otherpad");
    printTechnicalSheet();
    EXPECT_EQ(printwind(), first);
    EXPECT_FALSE(printwind()->Visible());
    // The sheet still holds the first record's name and version, not Otherpad's.
    EXPECT_EQ(printwind()->StaticText2->Text(), "Quillmate 2.7b");
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(m_printDialogs, 1);
    EXPECT_EQ(pdfPages(), 1);
    const std::vector<std::string> lines = pdfLines();
    expectHeading(lines, "Fiche Technique Lunavelt :", "Quillmate 2.7b");
    EXPECT_EQ(lineOf(lines, "Otherpad"), -1);
}

TEST_F(SheetPrinting, LongDescriptionStaysOnOnePage)
{
    std::string longText;
    // Four hundred numbered sentences, far more than the description block holds; the end marker
    // must be cut off while the page count stays at one.
    for (int i = 0; i < 400; ++i)
        longText += "Ligne de description numero " + std::to_string(i) + ". ";
    SheetRecord r = kQuill;
    r.frenchDesc = longText + "FIN-DU-TEXTE";
    start(kFrench, {r});
    selectRecord("Quillmate");
    printTechnicalSheet();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(pdfPages(), 1);
    const std::vector<std::string> lines = pdfLines();
    EXPECT_EQ(lineOf(lines, "FIN-DU-TEXTE"), -1);
    // the block ends above the rows that follow it
    expectRow(lines, {"Compatibilité :", "Mac OS X 10.4"});
    // The first sentence still prints, above the compatibility row.
    EXPECT_LT(lineOf(lines, "Ligne de description numero 0."), lineOf(lines, "Compatibilité :"));
}

// A print to PDF killed while it wrote left its temporary file beside the PDF, in a folder no
// start looks through, for good.
TEST_F(SheetPrinting, WhatAKilledPrintToPdfLeftIsRemovedByTheNextStart)
{
    const QString folder = m_root.path() + "/prints elsewhere";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Set before the dialog opens, because the printer hook points the job at m_pdf.
    m_pdf = (folder + "/fiche.pdf").toStdString();
    const std::string record = prefsPath("TallowmarchLunaveltImpressions");
    const auto inFolder = [&folder] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    // what a kill leaves on disk, taken while the job writes
    QString temp;
    std::string noted;
    {
        fw::PrinterSetup setup;
        // Goes through the printer hook, which sends this job to m_pdf in the folder.
        std::unique_ptr<fw::PrintGraphics> g = fw::OpenPrinterDialog(setup);
        ASSERT_TRUE(g);
        g->DrawString("Quillmate", 20, 20);
        // While the job writes, the folder holds one entry, the temporary file; the PDF itself is
        // there only after finish.
        ASSERT_EQ(inFolder().size(), 1);
        temp = folder + "/" + inFolder()[0];
        noted = readFile(record);
        EXPECT_TRUE(g->finish());
    }
    EXPECT_EQ(inFolder(), QStringList{"fiche.pdf"});
    // The impressions record holds the temporary file's path followed by one NUL byte.
    EXPECT_EQ(noted, temp.toStdString() + '\0');
    // Rebuilds what a kill leaves: a truncated temporary file and the impressions record as noted
    // during the write.
    writeFile(temp.toStdString(), "%PDF-1.4 cut short");
    writeFile(record, noted);

    start(kFrench);
    // Startup must delete the temporary file, leave the finished PDF, and remove the record.
    EXPECT_EQ(inFolder(), QStringList{"fiche.pdf"});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(record)));
}
