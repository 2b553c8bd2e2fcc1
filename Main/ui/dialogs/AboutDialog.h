#pragma once

// The About box: a borderless picture ("About.jp" of the UI folder) with the version drawn on it,
// closed by a click anywhere. Its template (2100) belongs to the program, not to the language
// module: show it with GetProgramResourceModule() as the resource handle. Shown modally by the
// About command and modelessly, as a splash window, at start-up.

#include "Main/ui/dialogs/BaseDialog.h"

#include <memory>

class CImageBase;

constexpr UINT IDD_ABOUT = 2100;
constexpr UINT kVersionTextId = 11052;
extern const char* const kProgramVersion;

// The program's own resources: the About box's template. Lives for the whole run.
HLANGMODULE GetProgramResourceModule();

class CAboutDialog : public CBaseDialog
{
public:
    CAboutDialog();
    ~CAboutDialog() override;
    CImageBase* Picture() const { return m_picture.get(); }

protected:
    BOOL OnInitDialog() override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, POINT point) override;

private:
    std::unique_ptr<CImageBase> m_picture;
};
