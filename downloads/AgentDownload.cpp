/*
 * Shows the download-finished notice as a frameless floating window. Event_Open picks the text
 * from the main window's language, makes the window transparent, sizes it to the measured text and
 * starts Timer1. Event_Paint draws a half-opaque black fill with the text image over it. When the
 * timer fires, Transition fades the window out and closes it.
 */
#include "downloads/AgentDownload.h"

#include "kit/Transparency.h"
#include "shell/MainwinState.h"

namespace {
constexpr double kTextSize = 20;
constexpr int kTextLeft = 30;
constexpr int kBaseline = 40;
} // namespace

void AgentDownload::Layout()
{
    setSize(367, 71);
    FrameKind = GlobalFloating;
    CloseButton = false;
    MinimizeButton = false;
    Resizable = false;
    Placement = 0;
    setTitle("");
}

void AgentDownload::CreateControls() { _CreateControls0(); }

void AgentDownload::_CreateControls0()
{
    Timer1 = std::make_unique<fw::Timer>();
    Timer1->setPeriod(1500);
    Timer1->setMode(0);
    Timer1->Action = [this] { Timer1_Action(); };
}

void AgentDownload::Event_Open()
{
    text = isEnglish(mainwinState()->checklangage->Text()) ? "Finished downloading." : "Téléchargement terminé.";
    kit::MakeTransparentMBS(*this);
    // the window's graphics, as far as measuring goes
    fw::PicturePtr surface = fw::NewPicture(1, 1);
    fw::Graphics& g = surface->graphics();
    g.TextSize = kTextSize;
    g.ForeColor = fw::RGB(0, 0, 0);
    // The text starts at kTextLeft (30), so adding 60 leaves 30 px on each side; for example, text
    // 200 px wide gives a window 260 px wide.
    setWidth(g.StringWidth(text) + 60);
    setLeft(20);
    setTop(40);
    Timer1->setMode(1);
}

void AgentDownload::Event_Paint(fw::Graphics&)
{
    const fw::PicturePtr image = fw::NewPicture(Width(), Height());
    const fw::PicturePtr mask = fw::NewPicture(Width(), Height());
    // Without both pictures nothing is painted this time.
    if (!image || !mask)
        return;
    fw::Graphics& m = mask->graphics();
    m.TextSize = kTextSize;
    m.ForeColor = fw::RGB(0, 0, 0);
    // Only the mask carries the text, at size 20 with its baseline at y 40; CGCreateImageMBS uses
    // it to cut the text out of image.
    m.DrawString(text, kTextLeft, kBaseline);
    // white where the mask carries the text, transparent elsewhere
    const kit::CGImagePtr picture = kit::CGCreateImageMBS(image, mask);
    const kit::CGWindowContextPtr context = kit::WindowCGContextMBS(*this);
    if (!context)
        return;
    const kit::CGRectMBS whole = kit::CGMakeRectMBS(0, 0, static_cast<float>(Width()), static_cast<float>(Height()));
    // Clearing first keeps the 0.5 alpha fill from stacking over what earlier paints left.
    context->ClearRect(whole);
    context->SetRGBFillColor(0, 0, 0, 0.5f);
    context->FillRect(whole);
    context->DrawPicture(picture, whole);
    context->Flush();
}

void AgentDownload::Timer1_Action() { Transition(); }

void AgentDownload::Transition()
{
    kit::CGSConnectionMBS connection;
    kit::CGSTransitionRequestMBS request;
    request.TransitionType = kit::CGSFade;
    request.HasBackGround = false;
    request.HasBackColor = false;
    request.Win = connection.CGSWindow(*this);
    const kit::CGSTransitionPtr transition = connection.NewTransition(request);
    Refresh();
    if (transition) {
        Refresh();
        transition->Invoke(1.0f);
        transition->Wait(0.0f);
        transition->Release();
    }
    // Closes even when no transition could be made, so the notice never stays up.
    Close();
}

class AgentDownload* AgentDownload() { return fw::implicitInstance<class AgentDownload>(); }
