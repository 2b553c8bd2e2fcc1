#pragma once

// The storyboard's context menu (menu 4110 of the language module), each number named once here.
// Its four popups offer some commands twice, each with a number of its own: the editor's menu over a
// clip (popup 1) and off the clips (0), the strip's over a clip (3) and off the clips (2). The view
// carries each out through one row of its command table (StoryboardViewCommands.cpp), whose build
// fails when two rows share a number.

#include "Platform/base/WinTypes.h"

constexpr UINT kStoryboardMenu = 4110;

enum eStoryboardCommand : UINT
{
    // The editor's menu over a clip; Paste and Copy also in the strip's
    kStoryPaste = 14000,
    kStoryEmpty = 14001,
    kStoryRemoveTransitions = 14002,
    kStoryRemovePictureEffects = 14003,
    // Remove All Captions: a name with "Caption" in it would be taken for a text's number.
    kStoryUncaption = 14004,
    kStoryRemoveMusic = 14005,
    kStoryApplyTransitionAlbum = 14006,
    kStoryApplyEffectAlbum = 14007,
    kStoryFillMusic = 14008,
    kStoryCopy = 14009,
    kStoryDelete = 14010,
    kStoryProperties = 14011,
    // The editor's menu off the clips
    kStoryEditorEmpty = 14012,
    kStoryEditorRemoveTransitions = 14013,
    kStoryEditorRemovePictureEffects = 14014,
    kStoryEditorUncaption = 14015,
    kStoryEditorRemoveMusic = 14016,
    kStoryEditorApplyTransitionAlbum = 14017,
    kStoryEditorApplyEffectAlbum = 14018,
    kStoryEditorFillMusic = 14019,
    // The strip's menus: off the clips, then over a clip
    kStoryStripEmpty = 14020,
    kStoryStripDelete = 14021,
    kStoryStripClipEmpty = 14022,
};
