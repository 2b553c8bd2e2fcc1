#pragma once

// The window layer's part of the language modules (Platform/base/LanguageTexts.h holds the texts):
// the dialog templates of their "[Dialog <number>]" sections (see DialogTemplate.h), the menu
// templates of their "[Menu <number>]" sections (see MenuTemplate.h), and the module dialogs take
// their templates from.

#include "Platform/base/LanguageTexts.h"

struct SDialogTemplate;
struct SMenuTemplate;

// Makes every module loaded from now on read its dialog and menu templates, so that a malformed
// one refuses the module. The window layer's start (InitUiApplication, EnsureUiApplication) calls
// it; code that loads a module with templates before that calls it first. UI thread only.
void InstallTemplateReader();

// The dialog template of that number, null when the module has none. It lives as long as the module.
const SDialogTemplate* FindDialogTemplate(HLANGMODULE module, UINT id);

// The menu template of that number, null when the module has none. It lives as long as the module.
const SMenuTemplate* FindMenuTemplate(HLANGMODULE module, UINT id);

// The module dialogs take their templates from (the framework's resource handle); null at first.
// UI thread only. The previous handle is answered so that the caller can put it back.
HLANGMODULE AfxGetResourceHandle();
HLANGMODULE AfxSetResourceHandle(HLANGMODULE module);
