/*
 * Answers picture editing's questions by forwarding them to the two option objects, the main frame
 * and theApp, and holds no state beyond the frame pointer. The option objects and the frame are
 * tested on every call, so while one is null its getters return a fixed default and its setters do
 * nothing.
 */
#include "Main/shell/frame/FramePictureEditHost.h"

#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/Options.h"

int CFramePictureEditHost::FixIndex() const { return theApp.appOptions ? theApp.appOptions->fixIndex : 0; }

void CFramePictureEditHost::SetFixIndex(int index)
{
    if (theApp.appOptions)
        theApp.appOptions->fixIndex = index;
}

int CFramePictureEditHost::CropSize() const { return theApp.appOptions ? theApp.appOptions->cropSize : 0; }

void CFramePictureEditHost::SetCropSize(int size)
{
    if (theApp.appOptions)
        theApp.appOptions->cropSize = size;
}

int CFramePictureEditHost::FixType() const { return theApp.options ? theApp.options->fixType : 0; }

// Falls back to 1 where the other getters fall back to 0, so without options the prompt counts as
// already shown.
int CFramePictureEditHost::FixDialogShown() const { return theApp.options ? theApp.options->fixPromptShown : 1; }

void CFramePictureEditHost::SaveFixTypeChoice(int fixType, int dialogShown)
{
    if (theApp.options)
        theApp.options->SaveFixTypeChoice(fixType, dialogShown);
}

int CFramePictureEditHost::CheckBackgroundBusy() { return m_frame ? m_frame->CheckBackgroundBusy() : 0; }

void CFramePictureEditHost::RefreshFieldNodes(int field, MediaId media) { theApp.SelectTagNode(field, -1, media); }

void CFramePictureEditHost::PlaceAfter(MediaId anchor, MediaId media) { theApp.PlaceAfter(anchor, media); }
