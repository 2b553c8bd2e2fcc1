#pragma once

// The margin window: the right part of the main window below the top bar, parent of the right
// pane and, while it is open, of the storyboard pane below it with the splitter "StorySplit"
// between them. It keeps the width of its layout group "Margin2" free at its right edge, where the
// group's picture shows. UI thread only.

#include "Main/ui/controls/GraphPanel.h"

#include <memory>

class CStorySplitter;

class CMarginWnd : public CGraphPanel
{
public:
    // On the frame's layout file; the window stands where the file puts "Margin2" and "ListRect".
    explicit CMarginWnd(CSkinLayoutFile* file);
    ~CMarginWnd() override;

    // The pane that fills the margin (the right pane); set before the first WM_SIZE.
    void SetContent(CWnd* content) { m_content = content; }
    // Builds "StorySplit" from the storyboard pane's layout file: the content above, the storyboard
    // pane below at its layout height. The content's minimum height is the larger of the margin
    // layout's height and keptHeight + 170 (keptHeight: the right pane's list top).
    void OpenStorySplit(CWnd* storyboardPane, CSkinLayoutFile* storyboardFile, int storyboardHeight, int keptHeight);
    // Removes the splitter; the content takes the whole margin again. The storyboard pane itself
    // belongs to the frame, which destroys it first.
    void CloseStorySplit();
    CStorySplitter* StorySplitter() const { return m_storySplitter.get(); }
    int BorderWidth() const { return m_borderWidth; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void PlaceContent(int cx, int cy);

    std::unique_ptr<CStorySplitter> m_storySplitter;
    CWnd* m_content = nullptr;
    int m_borderWidth = 0;
};
