// Weighted layout containers: a layout divides its rectangle, less its
// margins, among its children along one axis in proportion to their
// weights; a spacer only takes up its share. The view's list owns both and
// the children; a layout only refers to them.
#pragma once

#include <vector>

#include "ui/base_view.h"

class CLayoutResource : public IBaseResource {
public:
    // direction LAYOUT_VERTICAL or LAYOUT_HORIZONTAL (others place nothing).
    CLayoutResource(int direction, int id);

    bool Draw(HDC dc) override;  // the children draw themselves from the list
    // Places the children and then the background; false (nothing placed)
    // when they do not fit or the lists disagree.
    bool Place(int left, int top, int right, int bottom) override;

    void AddChild(IBaseResource* child, unsigned weight);

    int direction;
    LayoutMargins margins;            // design pixels
    unsigned spacing = 0;             // design pixels between children
    IBaseResource* background = nullptr;  // gets the whole rectangle, margins included
    std::vector<IBaseResource*> children;
    std::vector<unsigned> weights;
};

class CSpacerResource : public IBaseResource {
public:
    explicit CSpacerResource(int id);
    bool Draw(HDC dc) override;
    bool Place(int left, int top, int right, int bottom) override;
};
