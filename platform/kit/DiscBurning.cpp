/*
 * Writes a folder to a disc recorder or to an ISO image file by running xorriso, with a modal
 * setup panel and a progress panel per burn. The setup panel scans for recorders with `xorriso
 * -devices`, parses the output into device entries, and on Burn stores either the chosen recorder
 * or an image path in a DRBurnMBS. runSetupPanel returns 1 only when that burn was confirmed.
 * beginProgressPanelForBurn hands the burn and a track to a BurnJob, which runs xorriso with the
 * arguments from xorrisoArguments and reads its merged output line by line to move a progress bar
 * and collect error lines. An image is written to a temporary file beside its target, noted
 * beforehand so removeUnfinishedImages can sweep leftovers, and renamed onto the target only after
 * a clean exit and an fsync.
 */
#include "kit/DiscBurning.h"

#include "framework/Lifetimes.h"
#include "framework/Streams.h"
#include "framework/System.h"
#include "framework/TemporaryFiles.h"
#include "framework/Window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {

// Explicit xorriso path from setXorrisoProgram; while empty, programPath looks for xorriso on PATH
// instead.
fw::String g_program;
// When set, runSetupPanel calls this with the built panel instead of running the dialog's own
// event loop.
std::function<void(DRBurnSetupPanelMBS&)> g_runHook;
// When set, startScan takes the device list from this synchronously instead of starting a scan
// process.
std::function<std::vector<DRDeviceMBS>()> g_devicesHook;
// When set, BurnJob::end passes each burn's outcome to it after hiding the progress panel.
std::function<void(const DRBurnOutcomeMBS&)> g_finishedHook;

// The panels speak the interface's language, as Qt's own dialogs do; the system's until the
// interface has chosen one.
QString tr2(const char* english, const char* french)
{
    return QString::fromUtf8(fw::interfaceInFrench() ? french : english);
}

QString qstr(const fw::String& s) { return QString::fromStdString(s); }
fw::String stdstr(const QString& q) { return q.toStdString(); }

// Opens the file only to fsync it. The result is true only if both fsync and close succeed. close
// is evaluated first so the descriptor is closed even when fsync failed, and O_CLOEXEC keeps it
// out of any child started meanwhile.
bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// xorriso ends with the program, even with one killed outright: else it goes on writing an
// image that nobody renames or removes, or a disc that nobody follows.
void endWithProgram(QProcess& process)
{
    // Taken in the parent before the fork, so the child can compare its parent against the real
    // program rather than against itself.
    const pid_t program = ::getpid();
    // The modifier runs in the child after the fork and before exec, so the death signal is tied
    // to the xorriso process itself.
    process.setChildProcessModifier([program] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // the program was gone before the line above: no signal would ever come
        if (::getppid() != program)
            ::_exit(127);
    });
}

// An empty result means no explicit path was set and none was found on PATH; every caller treats
// that as "not installed".
QString programPath()
{
    if (!g_program.empty())
        return qstr(g_program);
    return QStandardPaths::findExecutable("xorriso");
}

// One word of xorriso's output: runs of '...' and "..." glued together, as a shell would read them.
QString readWord(const QString& line, int& at)
{
    while (at < line.size() && line[at].isSpace())
        ++at;
    QString word;
    while (at < line.size() && !line[at].isSpace()) {
        const QChar c = line[at++];
        if (c == '\'' || c == '"') {
            const int end = line.indexOf(c, at);
            if (end < 0) {
                word += line.mid(at);
                at = line.size();
                break;
            }
            word += line.mid(at, end - at);
            at = end + 1;
        } else {
            word += c;
        }
    }
    return word;
}

// Lines like: 0  -dev '/dev/sr0' rwrw-- :  'HL-DT-ST' 'DVDRAM GH24NSD1'
std::vector<DRDeviceMBS> parseDevices(const QString& output)
{
    std::vector<DRDeviceMBS> devices;
    for (const QString& line : output.split('\n')) {
        // Lines without "-dev " are skipped, and so are headers and messages.
        const int dev = line.indexOf("-dev ");
        if (dev < 0)
            continue;
        // This points at the space after "-dev", which readWord skips. In the sample line the
        // address becomes /dev/sr0, then " : " is found and the next two quoted words become
        // vendor and product.
        int at = dev + 4;
        DRDeviceMBS d;
        d.address = stdstr(readWord(line, at));
        const int colon = line.indexOf(" : ", at);
        // Without " : " the entry keeps an empty vendor and product, and displayName then shows
        // the address alone.
        if (colon >= 0) {
            at = colon + 3;
            d.vendor = stdstr(readWord(line, at));
            d.product = stdstr(readWord(line, at));
        }
        // A "-dev" with nothing after it gives an empty address and is dropped.
        if (!d.address.empty())
            devices.push_back(d);
    }
    return devices;
}

} // namespace

void setXorrisoProgram(const fw::String& program) { g_program = program; }
// Returns the resolved path, which is empty when no xorriso can be found.
fw::String xorrisoProgram() { return stdstr(programPath()); }

// Returns null for an invalid item or for anything that is not a directory. Otherwise it stores
// the absolute path with "." and ".." segments and doubled separators removed.
DRFolderPtr DRFolderMBS::folderWithPath(const fw::FolderItem& folder)
{
    if (!folder.IsValid())
        return {};
    const QFileInfo info(qstr(folder.NativePath()));
    if (!info.isDir())
        return {};
    auto f = std::make_shared<DRFolderMBS>();
    // absolute, so xorriso never takes it for an option
    f->m_path = stdstr(QDir::cleanPath(info.absoluteFilePath()));
    return f;
}

fw::String DRFolderMBS::name() const { return stdstr(QFileInfo(qstr(m_path)).fileName()); }

// Returns null for a null folder or an empty one. Hidden and system entries count, so a folder
// holding only hidden files still gives a track.
DRTrackPtr DRTrackMBS::trackForRootFolder(const DRFolderPtr& folder)
{
    if (!folder)
        return {};
    // an unreadable folder lists as empty too
    const QDir dir(qstr(folder->path()));
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return {};
    auto t = std::make_shared<DRTrackMBS>();
    t->m_root = folder;
    return t;
}

// Cut to the 32 bytes an ISO 9660 volume identifier holds, by bytes rather than characters.
fw::String DRTrackMBS::volumeName() const { return fw::textTruncateBytes(m_root->name(), 32); }

fw::String DRDeviceMBS::displayName() const
{
    // simplified() trims, so empty vendor and product leave "" rather than " ". Example: vendor
    // "A", product "B", address /dev/sr1 gives "A B (/dev/sr1)". Both empty gives just "/dev/sr1".
    QString name = (qstr(vendor) + ' ' + qstr(product)).simplified();
    return stdstr(name.isEmpty() ? qstr(address) : name + " (" + qstr(address) + ')');
}

std::vector<fw::String> DRBurnMBS::xorrisoArguments(const DRTrackMBS& track, const fw::String& outdev) const
{
    // Each value is its own argument and follows an option that takes exactly one, so names with
    // spaces, quotes or leading dashes reach xorriso as they are.
    std::vector<fw::String> args{"-local_charset", "UTF-8", "-pacifier", "interval=0.5", "-outdev", outdev};
    // Closing and simulation apply to media only. An appendable burn maps to `-close off`, leaving
    // the disc open for later sessions.
    if (!toImageFile()) {
        args.insert(args.end(), {"-close", appendable ? "off" : "on"});
        if (testBurn)
            args.insert(args.end(), {"-dummy", "on"});
    }
    const fw::String volume = track.volumeName();
    // `-volid` is left out entirely when the folder name truncates to nothing.
    if (!volume.empty())
        args.insert(args.end(), {"-volid", volume});
    // The folder's contents become the root of the image, and `-commit` performs the write. The
    // order matters: the options above must precede `-commit` to apply to this session.
    args.insert(args.end(), {"-joliet", "on", "-map", track.rootFolder()->path(), "/", "-commit"});
    return args;
}

// Owns the setup dialog for one runSetupPanel call. The widget pointers point at children the
// dialog owns through its layouts. devices mirrors the menu's items only when non-empty, because
// otherwise a placeholder item sits at index 0.
struct DRBurnSetupPanelMBS::Panel {
    QDialog dialog;
    QRadioButton* deviceButton = nullptr;
    QComboBox* deviceMenu = nullptr;
    QLabel* deviceNote = nullptr;
    QRadioButton* imageButton = nullptr;
    QLineEdit* imagePath = nullptr;
    QPushButton* chooseButton = nullptr;
    QCheckBox* appendableBox = nullptr;
    QCheckBox* testBurnBox = nullptr;
    QPushButton* burnButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QProcess* scan = nullptr;
    std::vector<DRDeviceMBS> devices;
    // True from startScan until showDevices runs. The Burn handler refuses while it is set.
    bool scanning = false;
    // Set once the user clicks either mode button, so an empty scan result no longer switches the
    // panel to image mode.
    bool modeChosen = false;

    explicit Panel(QWidget* parent)
        : dialog(parent)
    { }
    // The scan process is a child of the dialog, and the dialog member is destroyed after this
    // body. Killing it here stops xorriso before its QProcess is deleted, waiting up to two
    // seconds.
    ~Panel()
    {
        if (scan && scan->state() != QProcess::NotRunning) {
            scan->kill();
            scan->waitForFinished(2000);
        }
    }

    void updateEnabled()
    {
        const bool toDevice = deviceButton->isChecked();
        // Disabled while scanning or when nothing was found, so a placeholder item can never be
        // picked.
        deviceMenu->setEnabled(toDevice && !devices.empty());
        imagePath->setEnabled(!toDevice);
        chooseButton->setEnabled(!toDevice);
        // an image file is always written whole and for real
        appendableBox->setEnabled(toDevice);
        testBurnBox->setEnabled(toDevice);
    }

    // Runs once per scan, from the hook, a missing program, the process ending, or a failed start.
    // Clearing the menu removes the "Looking for" placeholder.
    void showDevices(std::vector<DRDeviceMBS> found)
    {
        scanning = false;
        devices = std::move(found);
        deviceMenu->clear();
        for (const DRDeviceMBS& d : devices)
            deviceMenu->addItem(qstr(d.displayName()));
        if (devices.empty()) {
            deviceMenu->addItem(tr2("No disc recorder", "Aucun graveur"));
            deviceNote->setText(tr2(
                "No disc recorder was found on this computer. You can write a disc image file instead.",
                "Aucun graveur n'a été trouvé sur cet ordinateur. Vous pouvez écrire une image disque à la place."));
            deviceNote->show();
            fitHeight();
            // Image mode is forced only if the user has not yet chosen a mode themselves.
            if (!modeChosen)
                imageButton->setChecked(true);
        } else {
            deviceNote->hide();
        }
        updateEnabled();
    }

    // The panel was sized before the notice had its text: grown to the height its wrapped lines
    // take at the panel's width, the notice is not squeezed into one line's height.
    void fitHeight()
    {
        // activate() makes the layout take in the notice's new text before the height is measured.
        // A result of zero or less means the layout gives no height for a width, and the size is
        // left as it is.
        QLayout* layout = dialog.layout();
        layout->activate();
        const int needed = layout->totalHeightForWidth(dialog.width());
        if (needed <= 0)
            return;
        dialog.setMinimumHeight(needed);
        if (dialog.height() < needed)
            dialog.resize(dialog.width(), needed);
    }

    // The placeholder is added first because the hook and the missing-program path call
    // showDevices synchronously, and that call clears it.
    void startScan()
    {
        scanning = true;
        deviceMenu->addItem(tr2("Looking for disc recorders…", "Recherche des graveurs…"));
        deviceNote->hide();
        if (g_devicesHook) {
            showDevices(g_devicesHook());
            return;
        }
        const QString program = programPath();
        if (program.isEmpty()) {
            showDevices({});
            return;
        }
        // Parented to the dialog so it goes with the panel. The Panel destructor kills it first if
        // it is still running.
        scan = new QProcess(&dialog);
        scan->setProcessChannelMode(QProcess::MergedChannels);
        endWithProgram(*scan);
        // The dialog is the context object, so neither slot can run once the dialog, and with it
        // `this`, is gone.
        QObject::connect(scan, &QProcess::finished, &dialog,
                         [this] { showDevices(parseDevices(QString::fromUtf8(scan->readAll()))); });
        QObject::connect(scan, &QProcess::errorOccurred, &dialog, [this](QProcess::ProcessError e) {
            // Other errors are still followed by finished, which parses whatever output arrived. A
            // failed start is not followed by finished, so it is handled here.
            if (e == QProcess::FailedToStart)
                showDevices({});
        });
        scan->start(program, {"-devices"});
        // While the scan runs, devices is empty, so this keeps the menu disabled.
        updateEnabled();
    }
};

DRBurnSetupPanelMBS::DRBurnSetupPanelMBS() = default;
DRBurnSetupPanelMBS::~DRBurnSetupPanelMBS() = default;

void DRBurnSetupPanelMBS::setCanSelectAppendableMedia(bool can) { m_canAppend = can; }
void DRBurnSetupPanelMBS::setCanSelectTestBurn(bool can) { m_canTest = can; }
void DRBurnSetupPanelMBS::setRunHook(std::function<void(DRBurnSetupPanelMBS&)> hook) { g_runHook = std::move(hook); }
void DRBurnSetupPanelMBS::setDevicesHook(std::function<std::vector<DRDeviceMBS>()> hook)
{
    g_devicesHook = std::move(hook);
}

// Non-null only while runSetupPanel is running, for instance inside the run hook, because the
// panel is reset before that call returns.
QDialog* DRBurnSetupPanelMBS::dialog() const { return m_panel ? &m_panel->dialog : nullptr; }

// Each call builds a fresh panel and clears any earlier result, so burn information from a
// previous run never leaks into this one.
int32_t DRBurnSetupPanelMBS::runSetupPanel()
{
    m_burn.reset();
    m_panel = std::make_unique<Panel>(fw::dialogOwner());
    Panel& p = *m_panel;
    QDialog& d = p.dialog;
    d.setWindowTitle(tr2("Burn", "Graver"));
    d.setModal(true);

    auto* layout = new QVBoxLayout(&d);
    auto* heading = new QLabel(tr2("Burn the disc with:", "Graver le disque avec :"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    // Object names let code that holds dialog() find each widget with findChild.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    p.deviceButton =
        static_cast<QRadioButton*>(named(new QRadioButton(tr2("Disc recorder:", "Graveur :")), "deviceButton"));
    p.deviceMenu = static_cast<QComboBox*>(named(new QComboBox, "deviceMenu"));
    p.deviceMenu->setMinimumWidth(280);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(p.deviceButton);
    deviceRow->addWidget(p.deviceMenu, 1);
    layout->addLayout(deviceRow);
    p.deviceNote = static_cast<QLabel*>(named(new QLabel, "deviceNote"));
    p.deviceNote->setWordWrap(true);
    p.deviceNote->setStyleSheet("color: #a03020;");
    p.deviceNote->setContentsMargins(24, 0, 0, 0);
    layout->addWidget(p.deviceNote);

    p.imageButton =
        static_cast<QRadioButton*>(named(new QRadioButton(tr2("Disc image file:", "Image disque :")), "imageButton"));
    p.imagePath = static_cast<QLineEdit*>(named(new QLineEdit, "imagePath"));
    // filled by the file chooser, which asks before replacing a file
    p.imagePath->setReadOnly(true);
    p.imagePath->setPlaceholderText(tr2("No file chosen", "Aucun fichier choisi"));
    p.chooseButton = static_cast<QPushButton*>(named(new QPushButton(tr2("Choose…", "Choisir…")), "chooseButton"));
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(p.imageButton);
    imageRow->addWidget(p.imagePath, 1);
    imageRow->addWidget(p.chooseButton);
    layout->addLayout(imageRow);

    p.appendableBox = static_cast<QCheckBox*>(
        named(new QCheckBox(tr2("Leave the disc appendable (more sessions can be added later)",
                                "Laisser le disque ouvert (d'autres sessions pourront y être ajoutées)")),
              "appendableBox"));
    p.testBurnBox = static_cast<QCheckBox*>(
        named(new QCheckBox(tr2("Test burn (simulate: nothing is written to the disc)",
                                "Gravure d'essai (simulation : rien n'est écrit sur le disque)")),
              "testBurnBox"));
    // Hidden boxes are also ignored when Burn is pressed, since m_canAppend and m_canTest gate
    // their values there.
    p.appendableBox->setVisible(m_canAppend);
    p.testBurnBox->setVisible(m_canTest);
    layout->addSpacing(6);
    layout->addWidget(p.appendableBox);
    layout->addWidget(p.testBurnBox);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    p.cancelButton = static_cast<QPushButton*>(named(new QPushButton(tr2("Cancel", "Annuler")), "cancelButton"));
    p.burnButton = static_cast<QPushButton*>(named(new QPushButton(tr2("Burn", "Graver")), "burnButton"));
    p.burnButton->setDefault(true);
    buttons->addWidget(p.cancelButton);
    buttons->addWidget(p.burnButton);
    layout->addLayout(buttons);
    // At least 520 pixels wide. The height is the layout's hint before any device notice appears,
    // which is why fitHeight exists.
    d.resize(std::max(520, d.sizeHint().width()), d.sizeHint().height());

    p.deviceButton->setChecked(true);
    // Captures the panel by reference. That is valid because the connection's context is the
    // dialog, which lives inside the panel.
    auto chosen = [&p] {
        p.modeChosen = true;
        p.updateEnabled();
    };
    QObject::connect(p.deviceButton, &QRadioButton::clicked, &d, chosen);
    QObject::connect(p.imageButton, &QRadioButton::clicked, &d, chosen);
    QObject::connect(p.imagePath, &QLineEdit::textChanged, &d, [&p] {
        p.imageButton->setChecked(true);
        p.updateEnabled();
    });
    QObject::connect(p.cancelButton, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(p.chooseButton, &QPushButton::clicked, &d, [&p] {
        // the user's desktop; with no home, no folder is proposed
        const fw::FolderItem desktop = fw::SpecialFolder::Desktop();
        // Reopens at the current choice. Otherwise it proposes Disc.iso on the desktop, or no
        // start at all when there is no desktop folder.
        QString start = p.imagePath->text();
        if (start.isEmpty() && desktop.IsValid())
            start = QString::fromStdString(desktop.Child("Disc.iso").NativePath());
        const QString file = QFileDialog::getSaveFileName(
            &p.dialog, tr2("Save the disc image", "Enregistrer l'image disque"), start,
            tr2("Disc images (*.iso);;All files (*)", "Images disque (*.iso);;Tous les fichiers (*)"));
        if (!file.isEmpty())
            p.imagePath->setText(file);
    });
    // Each failed check shows a message and returns without accepting, so the panel stays open for
    // another try. m_burn is set only once every check has passed.
    QObject::connect(p.burnButton, &QPushButton::clicked, &d, [this, &p] {
        auto burn = std::make_shared<DRBurnMBS>();
        if (p.deviceButton->isChecked()) {
            const int at = p.deviceMenu->currentIndex();
            // Checked before the index, because during a scan index 0 is the "Looking for"
            // placeholder.
            if (p.scanning) {
                fw::MsgBox(
                    stdstr(tr2("The disc recorders are still being looked for. Please try again in a moment.",
                               "La recherche des graveurs n'est pas terminée. Veuillez réessayer dans un instant.")));
                return;
            }
            // With no devices, the menu still holds the "No disc recorder" item at index 0, so the
            // bounds are checked against devices, not the menu.
            if (p.devices.empty() || at < 0 || at >= static_cast<int>(p.devices.size())) {
                fw::MsgBox(stdstr(tr2("No disc recorder was found on this computer.\rConnect one and try again, or "
                                      "write a disc image file.",
                                      "Aucun graveur n'a été trouvé sur cet ordinateur.\rBranchez-en un et réessayez, "
                                      "ou écrivez une image disque.")));
                return;
            }
            burn->recorder = p.devices[at];
            burn->appendable = m_canAppend && p.appendableBox->isChecked();
            burn->testBurn = m_canTest && p.testBurnBox->isChecked();
        } else {
            const QString path = p.imagePath->text();
            const QFileInfo info(path);
            if (path.isEmpty()) {
                fw::MsgBox(
                    stdstr(tr2("Choose where to save the disc image.", "Choisissez où enregistrer l'image disque.")));
                return;
            }
            // Rejects a relative path, a folder that does not exist, and a path naming a
            // directory.
            if (!info.isAbsolute() || !info.absoluteDir().exists() || info.isDir()) {
                fw::MsgBox(stdstr(tr2("The disc image cannot be saved as:\r",
                                      "L'image disque ne peut pas être enregistrée sous :\r") +
                                  path));
                return;
            }
            burn->imageFile = stdstr(QDir::cleanPath(info.absoluteFilePath()));
        }
        m_burn = burn;
        p.dialog.accept();
    });

    // The scan starts before the dialog runs. Its results arrive through exec's event loop, or
    // through the hook's own loop.
    p.startScan();
    p.updateEnabled();

    if (g_runHook)
        g_runHook(*this);
    else
        d.exec();
    // Needs both an Accepted result and a burn, because code holding dialog() could call accept
    // without going through the Burn handler.
    const bool confirmed = d.result() == QDialog::Accepted && m_burn;
    // The result is read before this reset, which destroys the dialog and kills any scan still
    // running.
    m_panel.reset();
    if (!confirmed)
        m_burn.reset();
    return confirmed ? 1 : 0;
}

namespace {

// Does not call QDialog::reject, so Escape and the close box never hide the panel. Only
// BurnJob::end hides it.
class ProgressDialog : public QDialog {
public:
    std::function<void()> onStop;

protected:
    // the close box and Escape ask to stop the burn; the panel closes once it has ended
    void reject() override
    {
        if (onStop)
            onStop();
    }
};

struct BurnJob;
// Every live BurnJob, in creation order. Jobs that have ended stay listed until their deferred
// destruction removes them.
std::vector<BurnJob*> g_jobs;

// The temporary images being written, named before they exist.
fw::TemporaryFilesRecord& imagesRecord()
{
    // Created on first use and kept for the program's life. Its records live in the folder that
    // unfinishedImagesRecord names.
    static fw::TemporaryFilesRecord record(&unfinishedImagesRecord);
    return record;
}

// One burn, from start to its deferred destruction. The call order is build, then start. finished,
// fail and requestStop all converge on end, and the `ended` guard makes end take effect once.
struct BurnJob {
    DRBurnPtr burn;
    DRTrackPtr track;
    ProgressDialog dialog;
    QLabel* title = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* status = nullptr;
    QPushButton* stop = nullptr;
    QProcess process;
    QString tempImage; // the image being written, beside its target
    // Held by this process for the whole burn, on a descriptor xorriso does not inherit: it opens
    // the path itself, and dies with the program, whose hold then goes.
    fw::HeldTemporaryFile heldImage;
    // Output received after the last newline, kept until the rest of its line arrives.
    QString pending;
    // Messages from xorriso's SORRY, FAILURE, FATAL and ABORT lines, in order of arrival.
    QStringList problems;
    // Only rises, through setPercent, and is reported in the outcome.
    int percent = 0;
    bool stopped = false;
    bool ended = false;

    BurnJob(DRBurnPtr b, DRTrackPtr t)
        : burn(std::move(b))
        , track(std::move(t))
    {
        g_jobs.push_back(this);
    }
    ~BurnJob()
    {
        g_jobs.erase(std::remove(g_jobs.begin(), g_jobs.end(), this), g_jobs.end());
        // Disconnected first so that killing xorriso here cannot call finished or fail on a job
        // that is being destroyed.
        QObject::disconnect(&process, nullptr, nullptr, nullptr);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
        // the application ended before the burn did (a quit): what was written of the image
        // goes with it, as after a stop
        discardTempImage();
    }

    // What was written of an unfinished image goes; a finished one was renamed and is kept.
    void discardTempImage()
    {
        // Clearing the path makes repeated calls harmless. Releasing the hold only after the
        // removal keeps the file held until it is gone.
        if (!tempImage.isEmpty()) {
            QFile::remove(tempImage);
            tempImage.clear();
            heldImage.release();
        }
    }

    // Made anew beside the target, under the name of fw::temporarySiblingName, and noted before
    // it exists, so that a kill at any moment leaves nothing a later start cannot find.
    QString makeTempImage(const QFileInfo& target, QString& error)
    {
        // The mode 0600 keeps the partial image private. finished widens it to 0644 just before
        // the rename.
        if (heldImage.make(stdstr(target.absolutePath()), stdstr(target.fileName()), 0600, &imagesRecord()))
            return qstr(heldImage.path());
        // The message comes from errno as the failed make left it.
        error = qt_error_string(errno);
        return {};
    }

    void build()
    {
        dialog.setWindowTitle(burn->testBurn && !burn->toImageFile() ? tr2("Test burn", "Gravure d'essai")
                                                                     : tr2("Burn", "Gravure"));
        auto* layout = new QVBoxLayout(&dialog);
        const QString what = qstr(track->rootFolder()->name());
        const QString where = burn->toImageFile() ? tr2("to the disc image “%1”", "dans l'image disque « %1 »")
                                                        .arg(QFileInfo(qstr(burn->imageFile)).fileName())
                                                  : tr2("with %1", "avec %1").arg(qstr(burn->recorder.displayName()));
        title = new QLabel(tr2("Burning “%1”\n%2", "Gravure de « %1 »\n%2").arg(what, where));
        title->setObjectName("burnTitle");
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
        bar = new QProgressBar;
        bar->setObjectName("burnProgress");
        bar->setRange(0, 0); // busy until xorriso reports how far it is
        layout->addWidget(bar);
        status = new QLabel(tr2("Preparing…", "Préparation…"));
        status->setObjectName("burnStatus");
        layout->addWidget(status);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        stop = new QPushButton(tr2("Stop", "Arrêter"));
        stop->setObjectName("stopButton");
        row->addWidget(stop);
        layout->addLayout(row);
        dialog.resize(440, 150);
        // no parent (the burn outlives any window), but shown in front of the window it was
        // started from, where the user can see it and press Stop
        fw::keepInFrontOf(&dialog, fw::dialogOwner(&dialog));
        dialog.onStop = [this] { requestStop(); };
        QObject::connect(stop, &QPushButton::clicked, &dialog, [this] { requestStop(); });
    }

    // Asks xorriso to end with SIGTERM and sends SIGKILL three seconds later if it is still
    // running. Either way its finished signal reaches finished(), which ends the job as stopped.
    void requestStop()
    {
        if (ended || stopped)
            return;
        stopped = true;
        status->setText(tr2("Stopping…", "Arrêt…"));
        stop->setEnabled(false);
        process.terminate();
        QTimer::singleShot(3000, &dialog, [this] {
            if (process.state() != QProcess::NotRunning)
                process.kill();
        });
    }

    void read()
    {
        // Carriage returns become newlines so that progress updates which overwrite one line
        // become separate lines. Example: "Writing: 4s 5.0%\rWriting: 5s 6.2%\r" gives two lines
        // and leaves pending empty.
        pending += QString::fromUtf8(process.readAll());
        pending.replace('\r', '\n');
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            line(pending.left(nl));
            pending.remove(0, nl + 1);
        }
    }

    void line(const QString& text)
    {
        // Example: "Writing: 12s 37.5%" captures 37.5, and the percentage becomes 37 after
        // truncation.
        static const QRegularExpression writing(R"(Writing:\s+(\d+)s\s+(\d+(?:\.\d+)?)%)");
        // Example: "xorriso : FAILURE : Cannot open" captures "Cannot open". The final \S drops
        // trailing spaces.
        static const QRegularExpression problem(R"(:\s*(SORRY|FAILURE|FATAL|ABORT)\s*:\s*(.*\S))");
        if (const auto m = writing.match(text); m.hasMatch()) {
            setPercent(static_cast<int>(m.captured(2).toDouble()));
            status->setText(burn->testBurn && !burn->toImageFile()
                                ? tr2("Simulating the writing…", "Simulation de l'écriture…")
                                : tr2("Writing…", "Écriture…"));
        } else if (text.contains("files added")) {
            status->setText(tr2("Preparing the files…", "Préparation des fichiers…"));
        } else if (text.contains("completed successfully")) {
            setPercent(100);
            status->setText(tr2("Finishing…", "Finalisation…"));
        } else if (const auto m = problem.match(text); m.hasMatch()) {
            problems << m.captured(2);
        }
    }

    void setPercent(int value)
    {
        // Never moves back and never passes 100. With percent at 40, a value of 35 stays 40 and a
        // value of 120 becomes 100.
        percent = std::clamp(value, percent, 100);
        // The first report switches the bar from its busy state, range 0 to 0, to a real
        // percentage.
        if (bar->maximum() == 0)
            bar->setRange(0, 100);
        bar->setValue(percent);
    }

    // Returns false only after fail has already ended the job and shown why. A true result means
    // the process was launched, not that it will run, because a failed launch arrives later
    // through errorOccurred.
    bool start()
    {
        const QString program = programPath();
        if (program.isEmpty())
            return fail(tr2("The burn cannot start: xorriso, which writes the discs, is not installed.",
                            "La gravure ne peut pas commencer : xorriso, qui écrit les disques, n'est pas installé."));
        QString outdev;
        if (burn->toImageFile()) {
            const QFileInfo target(qstr(burn->imageFile));
            if (burn->imageFile.empty() || target.isDir())
                return fail(tr2("The disc image cannot be saved as:\r",
                                "L'image disque ne peut pas être enregistrée sous :\r") +
                            qstr(burn->imageFile));
            QString error;
            tempImage = makeTempImage(target, error);
            if (tempImage.isEmpty())
                return fail(tr2("The disc image cannot be written in the folder “%1”:\r%2",
                                "L'image disque ne peut pas être écrite dans le dossier « %1 » :\r%2")
                                .arg(target.absolutePath(), error));
            // The "stdio:" prefix makes xorriso treat the target as a plain file instead of a
            // drive.
            outdev = "stdio:" + tempImage;
        } else {
            outdev = qstr(burn->recorder.address);
        }
        QStringList args;
        for (const fw::String& a : burn->xorrisoArguments(*track, stdstr(outdev)))
            args << qstr(a);

        process.setProcessChannelMode(QProcess::MergedChannels);
        endWithProgram(process);
        QObject::connect(&process, &QProcess::readyRead, &dialog, [this] { read(); });
        // Output still buffered is read, and a last line without a newline is parsed too, before
        // the outcome is decided. A crash is reported as code -1.
        QObject::connect(&process, &QProcess::finished, &dialog, [this](int code, QProcess::ExitStatus how) {
            read();
            if (!pending.isEmpty())
                line(pending);
            finished(how == QProcess::NormalExit ? code : -1);
        });
        QObject::connect(&process, &QProcess::errorOccurred, &dialog, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                fail(tr2("The burn cannot start: xorriso could not be run.",
                         "La gravure ne peut pas commencer : xorriso n'a pas pu être lancé."));
        });
        process.start(program, args);
        dialog.show();
        return true;
    }

    void finished(int code)
    {
        // fail may have ended the job already, for instance after a failed start.
        if (ended)
            return;
        if (stopped)
            return end(false, {});
        if (code != 0) {
            // Uses the last three problem lines when there are any. Example: five collected
            // messages show only the fourth and fifth with the third. With no problem lines, the
            // text depends on whether xorriso crashed (-1) or exited with a code.
            QString why = problems.isEmpty()
                ? (code < 0
                       ? tr2("xorriso stopped unexpectedly.", "xorriso s'est arrêté inopinément.")
                       : tr2("xorriso ended with the code %1.", "xorriso s'est terminé avec le code %1.").arg(code))
                : problems.mid(std::max<qsizetype>(0, problems.size() - 3)).join('\r');
            return void(fail(tr2("The burn did not complete.", "La gravure n'a pas abouti.") + '\r' + why));
        }
        if (!tempImage.isEmpty()) {
            namespace fs = std::filesystem;
            std::error_code error;
            const fs::path temp(tempImage.toStdString());
            // A permissions failure is not reported. rename overwrites the same error_code and
            // clears it on success, so only a rename failure is reported.
            fs::permissions(
                temp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                error);
            // xorriso's image must be on disk before the rename makes it the file
            if (!syncFile(tempImage))
                return void(fail(tr2("The disc image could not be written whole:\r",
                                     "L'image disque n'a pas pu être écrite entière :\r") +
                                 qstr(burn->imageFile)));
            // On the same folder the rename replaces any existing target in one step, so the
            // target is never half written.
            fs::rename(temp, fs::path(burn->imageFile), error);
            if (error)
                return void(fail(tr2("The disc image was written but could not be saved as:\r",
                                     "L'image disque a été écrite mais n'a pas pu être enregistrée sous :\r") +
                                 qstr(burn->imageFile) + '\r' + QString::fromStdString(error.message())));
            // Cleared so that end's discardTempImage leaves alone the name that has just been
            // renamed onto the target.
            tempImage.clear();
            heldImage.release();
        }
        setPercent(100);
        end(true, {});
    }

    // false, so start() can return it
    bool fail(const QString& message)
    {
        if (!ended) {
            QString text = message;
            if (burn->toImageFile())
                text += '\r' + tr2("No disc image was saved.", "Aucune image disque n'a été enregistrée.");
            end(false, text);
        }
        return false;
    }

    void end(bool ok, const QString& message)
    {
        // Set before anything else, so stop requests and process signals that arrive while the
        // message shows return at once.
        ended = true;
        discardTempImage();
        if (!message.isEmpty())
            fw::MsgBox(stdstr(message));
        // From here on the close box and Escape do nothing for this panel.
        dialog.onStop = nullptr;
        dialog.hide();
        if (g_finishedHook) {
            DRBurnOutcomeMBS outcome;
            outcome.succeeded = ok;
            outcome.stopped = stopped;
            outcome.percent = percent;
            outcome.message = stdstr(message);
            g_finishedHook(outcome);
        }
        // never from inside the process's own signal
        fw::Kept::endLater(this);
    }
};

} // namespace

// Folder under the preferences where the record of unfinished images is kept.
fw::FolderItem unfinishedImagesRecord()
{
    return fw::SpecialFolder::Preferences().Child("TallowmarchLunaveltGravures");
}

// Sweeps the images the record lists from earlier runs and returns the sweep's result.
int removeUnfinishedImages() { return imagesRecord().sweep(); }

DRBurnProgressPanelMBS::DRBurnProgressPanelMBS() = default;
DRBurnProgressPanelMBS::~DRBurnProgressPanelMBS() = default;

// Null arguments are ignored. The value start returns is not needed here, because any failure has
// already been shown and has ended the job.
void DRBurnProgressPanelMBS::beginProgressPanelForBurn(const DRBurnPtr& burn, const DRTrackPtr& track)
{
    if (!burn || !track)
        return;
    // the burn outlives the call: the application ends it, once it has ended or at the latest
    // when the application does
    BurnJob* job = fw::Kept::adopt(std::make_unique<BurnJob>(burn, track));
    job->build();
    job->start();
}

void DRBurnProgressPanelMBS::setFinishedHook(std::function<void(const DRBurnOutcomeMBS&)> hook)
{
    g_finishedHook = std::move(hook);
}

int DRBurnProgressPanelMBS::runningBurns()
{
    // Counts only jobs that have not ended, since ended ones wait in g_jobs for deferred
    // destruction.
    return static_cast<int>(std::count_if(g_jobs.begin(), g_jobs.end(), [](BurnJob* j) { return !j->ended; }));
}

QDialog* DRBurnProgressPanelMBS::currentPanel()
{
    // Returns the most recently started job still running, or null when none is.
    for (auto it = g_jobs.rbegin(); it != g_jobs.rend(); ++it)
        if (!(*it)->ended)
            return &(*it)->dialog;
    return nullptr;
}

} // namespace kit
