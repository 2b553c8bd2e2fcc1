/*
 * Fetches the text through theApp into a stack buffer, which outlives the blocking message box
 * call.
 */
#include "Main/shell/app/UIMessage.h"

#include "Main/shell/app/MediaApp.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/windows/Wnd.h"

int ShowUIMessage(CWnd* owner, UINT textId, UINT type)
{
    char text[260];
    return MessageBoxA(owner ? owner->GetSafeHwnd() : nullptr, theApp.LoadUIString(textId, text), "Tavelor", type);
}
