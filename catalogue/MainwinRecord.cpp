// The shown record and the welcome panel.

#include "catalogue/Mainwin.h"
#include "catalogue/MainwinShared.h"

#include "app/Pictures.h"
#include "components/FadeTransition.h"

using namespace mainwin;
using String = fw::String;

bool Mainwin::Canvas10_MouseDown(int32_t, int32_t)
{
    // the window changes under a picture of itself, which then fades away
    auto fade = std::make_shared<FadeTransition>(this);
    RenduVisible();
    fade->Perform(1.0);
    return false;
}

void Mainwin::RenduVisible()
{
    for (fw::Control* c : std::initializer_list<fw::Control*>{
             NameText.get(), VersionText.get(), HTMLViewer1.get(), RemarqueText11.get(), FrDescText.get(),
             Separator3.get(), RemarqueText1.get(), RemarqueText.get(), Canvas6.get(), Canvas1.get(),
             Canvas2.get(), Canvas3.get(), Canvas5.get(), CatText2.get(), StaticText7.get(),
             StaticText8.get(), OSText.get(), StaticText9.get(), BinarText.get(), StaticText10.get(),
             test.get(), StaticText11.get(), MarkText.get(), StarSoft.get(), StaticText1.get()})
        c->setVisible(true);
    Canvas10->setVisible(false);
    for (fw::Control* c : std::initializer_list<fw::Control*>{ShowWebsiteBTN2.get(), ShowCaptureBTN2.get(),
                                                              DownloadBTN2.get(), ShowWebsiteBTN1.get(),
                                                              ShowCaptureBTN1.get(), DownloadBTN1.get()})
        c->setVisible(true);
    setBackdrop(fondgris());
    StarSoft->setVisible(true);
    HTMLViewer1->setVisible(true);
    Canvas17->setVisible(true);
    Canvas18->setVisible(false);
}
