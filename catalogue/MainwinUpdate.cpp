// The catalogue update: the version check at launch and on request, the download
// into the catalogue file, the status light and the reload.

#include "catalogue/Mainwin.h"
#include "catalogue/MainwinShared.h"

#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/MessageDialog.h"
#include "framework/System.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

#include <algorithm>

using namespace mainwin;
using String = fw::String;

namespace {

const char* const kVersionPath = "/Download/Updates/TallowmarchLunavelt/versionbasef.txt";
const char* const kCataloguePath = "/Download/Updates/TallowmarchLunavelt/Freeware.xml";

} // namespace

namespace {

// The update speaks French in both interface languages, its own failure texts too, so that one
// dialog never mixes the two.
const char* const kConnectionError =
    "Tallowmarch Lunavelt a détecté une erreur lors de la connexion au service Update Tallowmarch. "
    "Veuillez vérifier vos configurations et essayez encore.";
const char* const kDownloading = "Une mise à jour de la base de données est en cours de téléchargement.";
const char* const kLatest = "Vous avez la toute dernière mise à jour de la base de données.";
const char* const kDownloadFailed =
    "Le téléchargement de la mise à jour de la base de données a échoué. La base de données actuelle est conservée.";
const char* const kStopDownload = "Arrêter le téléchargement";

// The light after a failed update: red, drawn here as the bundle has no picture for it.
fw::PicturePtr failedLight()
{
    static fw::PicturePtr light;
    if (!light) {
        light = fw::NewPicture(13, 13);
        if (light) {
            fw::Graphics& g = light->graphics();
            g.ForeColor = fw::RGB(255, 255, 255);
            g.FillRect(0, 0, 13, 13);
            g.ForeColor = fw::RGB(210, 30, 30);
            g.FillOval(1, 1, 11, 11);
            // a new mask leaves the whole square opaque: only the oval is to show
            fw::Graphics& m = light->Mask()->graphics();
            m.ForeColor = fw::RGB(255, 255, 255);
            m.FillRect(0, 0, 13, 13);
            m.ForeColor = fw::RGB(0, 0, 0);
            m.FillOval(1, 1, 11, 11);
        }
    }
    return light;
}

// The same positions ParseBDD reads: a file that passes loads whole, without a fault, into
// at least one record and a date the next check can compare.
bool isCatalogue(const fw::FolderItem& file) { return checkCatalogue(file).isReplacement(); }

} // namespace

namespace {

String catalogueDate(const fw::FolderItem& file)
{
    String date;
    catalogue::Catalogue::check(file.IsValid() ? file.NativePath() : String(), &date);
    return date;
}

} // namespace

// The user's copy, kept where the bundle cannot be written, stands in for the bundled one
// once it is the newer by its date.
fw::FolderItem Mainwin::catalogueFile()
{
    const fw::FolderItem bundled = bundledCatalogueFile();
    const fw::FolderItem user = userCatalogueFile();
    if (!user.IsValid() || !user.Exists() || !checkCatalogue(user).isCatalogue())
        return bundled;
    if (bundled.IsValid() && bundled.Exists() && fw::textCompare(catalogueDate(user), catalogueDate(bundled)) <= 0)
        return bundled;
    return user;
}

void Mainwin::bindUpdateHandlers()
{
    // the old file stays until a whole 2xx body that reads as a catalogue replaces it
    TCPSocket1->SetSafeReplace(true);
    TCPSocket1->SetReplaceCheck(&isCatalogue);
    TCPSocket1->ReceiveProgress = [this](int32_t received, int32_t total, const String& data) {
        TCPSocket1_ReceiveProgress(received, total, data);
    };
    TCPSocket1->DownloadComplete = [this](const String& url, int32_t status, const fw::InternetHeaders& headers,
                                          const fw::FolderItem& file) {
        TCPSocket1_DownloadComplete(url, status, headers, file);
    };
    TCPSocket1->Error = [this](int32_t code) { TCPSocket1_Error(code); };
    Timer1->Action = [this] { Timer1_Action(); };
    checkupdate->Action = [this] { checkupdate_Action(); };
}

bool Mainwin::catalogueUpdateRunning() const { return TCPSocket1->IsConnected() || m_reloadPending || m_reinstalling; }

bool Mainwin::catalogueCheckRunning() const { return m_versionQuery->IsConnected(); }

String Mainwin::interfaceLanguage() const
{
    // the start-up windows open before this one has read its settings
    if (!checklangage->Text().empty())
        return checklangage->Text();
    return savedLanguage();
}

// The window goes on answering while the server does not. False when the query failed, timed
// out or did not answer 2xx: its body then says nothing about the server's catalogue.
void Mainwin::queryCatalogueVersion(std::function<void(bool answered, const String& version)> then)
{
    m_versionQuery->Query(ServerSettings::webURL(kVersionPath), m_updateTimeout,
                          [this, guard = fw::WindowGuard(this), then = std::move(then)](const String& body) {
                              // the window may have been closed while the server kept it waiting
                              if (!guard.open())
                                  return;
                              then(m_versionQuery->LastQueryComplete(), body);
                          });
}

void Mainwin::checkupdate_Action()
{
    if (!fw::textEquals(EditField1->Text(), "update"))
        return;
    if (catalogueUpdateRunning() || catalogueCheckRunning())
        return;
    if (!fw::System::Network::IsConnected()) {
        fw::MsgBox(kConnectionError);
        return;
    }
    queryCatalogueVersion([this](bool answered, const String& version) { launchCheckAnswered(answered, version); });
}

void Mainwin::launchCheckAnswered(bool answered, const String& version)
{
    if (!answered) {
        // the light is how this check speaks: it must not say "current", nor "downloading"
        Canvas9->setBackdrop(failedLight());
        return;
    }
    if (fw::textCompare(version, StaticText6->Text()) > 0) {
        Download();
        // a download that could not even start has reported itself
        if (catalogueUpdateRunning())
            Canvas9->setBackdrop(connexionbaseNonMask());
    } else {
        Canvas9->setBackdrop(connexionbaseOuiMask());
    }
}

bool Mainwin::_RechercherlesmisesàjoursRechercherunemiseàjourpourlabasededonnées_Action()
{
    // one download at a time into the one catalogue file
    if (catalogueUpdateRunning()) {
        Canvas9->setBackdrop(connexionbaseNonMask());
        offerToStopDownload();
        return false;
    }
    // the check already under way answers for both
    if (catalogueCheckRunning())
        return false;
    if (!fw::System::Network::IsConnected()) {
        fw::MsgBox(kConnectionError);
        return false;
    }
    queryCatalogueVersion([this](bool answered, const String& version) { menuCheckAnswered(answered, version); });
    return false;
}

void Mainwin::menuCheckAnswered(bool answered, const String& version)
{
    if (!answered) {
        Canvas9->setBackdrop(failedLight());
        fw::MsgBox(kConnectionError);
        return;
    }
    if (fw::textCompare(version, StaticText6->Text()) > 0) {
        Download();
        if (catalogueUpdateRunning()) {
            Canvas9->setBackdrop(connexionbaseNonMask());
            announceDownload();
        }
    } else {
        Canvas9->setBackdrop(connexionbaseOuiMask());
        fw::MsgBox(kLatest);
    }
}

// A download that crawls would otherwise hold the one catalogue file until its deadline.
void Mainwin::offerToStopDownload()
{
    // only this window's own download; the re-installation has its own button
    if (!TCPSocket1->IsConnected()) {
        announceDownload();
        return;
    }
    fw::MessageDialog dialog;
    dialog.Message = kDownloading;
    dialog.ActionButton.Caption = "OK";
    dialog.CancelButton.Visible = false;
    dialog.AlternateActionButton.Visible = true;
    dialog.AlternateActionButton.Caption = kStopDownload;
    m_announcing = true;
    const fw::WindowGuard guard(this);
    fw::MessageDialogButton* pressed = dialog.ShowModal();
    if (!guard.open())
        return;
    m_announcing = false;
    if (m_failureWaiting) {
        // it ended meanwhile: the failure is the last word
        m_failureWaiting = false;
        fw::MsgBox(kDownloadFailed);
        return;
    }
    if (pressed != &dialog.AlternateActionButton || !TCPSocket1->IsConnected())
        return;
    // the old catalogue stays, on disk and in memory; the light says it was not brought up to date
    TCPSocket1->Disconnect();
    Canvas9->setBackdrop(failedLight());
    ProgressBar1->setVisible(false);
    StaticText14->setVisible(false);
    StaticText6->setVisible(true);
}

// The download goes on under the modal notice: a failure that comes meanwhile is told after
// it, so the last word is always the failure.
void Mainwin::announceDownload()
{
    m_announcing = true;
    const fw::WindowGuard guard(this);
    fw::MsgBox(kDownloading);
    // a window closed meanwhile still tells the failure that waited
    if (!guard.exists())
        return;
    m_announcing = false;
    if (m_failureWaiting) {
        m_failureWaiting = false;
        fw::MsgBox(kDownloadFailed);
    }
}

void Mainwin::Download()
{
    if (catalogueUpdateRunning())
        return;
    const fw::FolderItem file = catalogueTarget();
    if (!file.IsValid()) {
        catalogueDownloadFailed();
        return;
    }
    TCPSocket1->SetTimeout(m_updateTimeout);
    limitCatalogueDownload(*TCPSocket1);
    TCPSocket1->Get(ServerSettings::webURL(kCataloguePath), file);
}

void Mainwin::TCPSocket1_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const String&)
{
    if (totalBytes > 0) {
        ProgressBar1->setMaximum(100);
        const int64_t percent = int64_t{100} * bytesReceived / totalBytes;
        ProgressBar1->setValue(static_cast<int>(std::clamp<int64_t>(percent, 0, 100)));
    } else {
        // no length announced: an indeterminate bar instead of a percentage
        ProgressBar1->setMaximum(0);
    }
    ProgressBar1->setVisible(true);
    StaticText14->setVisible(true);
    StaticText6->setVisible(false);
}

// The socket reports completion only for a whole 2xx catalogue, already in place.
void Mainwin::TCPSocket1_DownloadComplete(const String&, int32_t, const fw::InternetHeaders&, const fw::FolderItem&)
{
    m_reloadPending = true;
    Timer1->setMode(1);
}

void Mainwin::TCPSocket1_Error(int32_t) { catalogueDownloadFailed(); }

// The file on disk and the records in memory are the old ones still: the light shows the
// failure, and the user is told.
void Mainwin::catalogueDownloadFailed()
{
    Canvas9->setBackdrop(failedLight());
    ProgressBar1->setVisible(false);
    StaticText14->setVisible(false);
    StaticText6->setVisible(true);
    if (m_announcing) {
        m_failureWaiting = true;
        return;
    }
    fw::MsgBox(kDownloadFailed);
}

void Mainwin::Timer1_Action()
{
    m_reloadPending = false;
    const fw::FolderItem file = catalogueFile();
    if (file.IsValid())
        ParseBDD(file);
    Canvas9->setBackdrop(connexionbaseOuiMask());
    StaticText6->setVisible(true);
    ProgressBar1->setVisible(false);
    StaticText14->setVisible(false);
}
