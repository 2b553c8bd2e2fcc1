#pragma once

// The output workspace's settings panels of batch output (skin layout "BatchSettings") and of
// e-mail (skin layout "EmailSettings"): each a list of the picture sizes 1024x768, 800x600 and
// 640x480 at the layout's rectangle "SizeListRect" on the pane's face, the e-mail's with a check
// box each. A batch skin without the rectangle is a skin error; an e-mail skin without it
// leaves the panel without a list. UI thread only.

#include "Main/ui/controls/GraphPanel.h"

#include <memory>
#include <string>
#include <vector>

class CGraphList;

class CSizeSettingsPane : public CGraphPanel
{
public:
    ~CSizeSettingsPane() override;

    using CGraphPanel::Create;
    BOOL Create(CWnd* parent, const RECT& rect);
    // Null when the skin has no place for it.
    CGraphList* SizeList() const { return m_list.get(); }

protected:
    CSizeSettingsPane(const char* layoutName, const SkinControlDesc* controls, bool listRequired,
                      std::vector<std::string> rows, bool checkBoxes);
    int OnCreate() override;
    void OnDestroy() override;

private:
    std::unique_ptr<CGraphList> m_list;
    bool m_listRequired;
    std::vector<std::string> m_rows;
    bool m_checkBoxes;
};

class CBatchSettingsPane : public CSizeSettingsPane
{
public:
    CBatchSettingsPane();
};

class CEmailSettingsPane : public CSizeSettingsPane
{
public:
    CEmailSettingsPane();
};
