#pragma once

// What the media tree tells the browser's tree view, and asks of it. The browser registers its
// implementation when it creates the tree view; until then the tree calls the null one, which
// names nothing and ignores every notice. The tree relies on nothing the calls do. Called on the
// thread that changes the tree.

#include <string>

class CMediaTreeNode;

class IMediaTreeCallbacks
{
public:
    virtual ~IMediaTreeCallbacks() = default;

    // The node's label for path texts: true with `text` set, false when the view names nothing
    // (the tree then takes the tag table's text).
    virtual bool GetNodeText(const CMediaTreeNode& node, std::string& text) = 0;
    // 1 after the tree was reset or regrouped, 0 after the visibility of nodes changed.
    virtual void OnTreeRefresh(int reset) = 0;
    // The children of the view item were reordered.
    virtual void OnChildrenSorted(int viewItem) = 0;
    // A node that showed nothing before now has a visible media, or was made for one.
    virtual void OnNodeShown(int nodeIndex) = 0;
};

class CNullMediaTreeCallbacks final : public IMediaTreeCallbacks
{
public:
    bool GetNodeText(const CMediaTreeNode&, std::string&) override { return false; }
    void OnTreeRefresh(int) override {}
    void OnChildrenSorted(int) override {}
    void OnNodeShown(int) override {}
};
